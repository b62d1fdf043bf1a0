#include "store/DataSet.h"

#include "store/FieldFormats.h"
#include "store/SqlConnection.h"
#include "store/StoreExceptions.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlRecord>
#include <QVarLengthArray>

#include <cmath>
#include <limits>

namespace {

bool sameStored(const QVariant &a, const QVariant &b) {
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    return a == b;
}

bool isNullValue(const QVariant &value) {
    return !value.isValid() || value.isNull();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TField

TField::TField(TDataSet *dataSet, const QString &objectName, const QString &fieldName, TFieldType type,
               int size, bool calculated)
    : QObject(dataSet)
    , _dataSet(dataSet)
    , _fieldName(fieldName)
    , _type(type)
    , _size(size)
    , _calculated(calculated)
    , _displayLabel(fieldName) {
    setObjectName(objectName);
}

void TField::setDisplayLabel(const QString &label) {
    if (_displayLabel == label)
        return;
    _displayLabel = label;
    emit displayLabelChanged();
}

QVariant TField::normalise(const QVariant &value) const {
    if (isNullValue(value))
        return QVariant();
    bool ok = true;
    switch (_type) {
    case TFieldType::Integer:
    case TFieldType::SmallInt: {
        const qlonglong number = value.toLongLong(&ok);
        const qlonglong low = _type == TFieldType::SmallInt ? -32768 : std::numeric_limits<int>::min();
        const qlonglong high = _type == TFieldType::SmallInt ? 32767 : std::numeric_limits<int>::max();
        if (!ok || number < low || number > high)
            throw EConvertError(QStringLiteral("'%1' ist kein gültiger Wert für das Feld '%2'")
                                    .arg(value.toString(), _fieldName));
        return QVariant(static_cast<int>(number));
    }
    case TFieldType::Float: {
        const double number = value.toDouble(&ok);
        if (!ok)
            throw EConvertError(
                QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(value.toString()));
        return QVariant(number);
    }
    case TFieldType::DateTime: {
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            return dt.isValid() ? QVariant(daysFromDateTime(dt)) : QVariant();
        }
        if (value.typeId() == QMetaType::QDate) {
            const QDate date = value.toDate();
            return date.isValid() ? QVariant(daysFromDateAndTime(date, QTime(0, 0))) : QVariant();
        }
        if (value.typeId() == QMetaType::QString) {
            const auto days = parseSqlDateTime(value.toString());
            if (!days)
                throw EConvertError(
                    QStringLiteral("'%1' ist kein gültiges Datum und Uhrzeit").arg(value.toString()));
            return QVariant(*days);
        }
        const double days = value.toDouble(&ok);
        if (!ok)
            throw EConvertError(
                QStringLiteral("'%1' ist kein gültiges Datum und Uhrzeit").arg(value.toString()));
        return QVariant(days);
    }
    case TFieldType::String:
    case TFieldType::Memo: {
        QString text = value.toString();
        // Only the calculated texts are cut to their size; stored texts that are too long are
        // refused by the database, never shortened silently.
        if (_calculated && _size > 0 && text.size() > _size)
            text.truncate(_size);
        return QVariant(text);
    }
    }
    return value;
}

QVariant TField::toPublic(const QVariant &stored) const {
    if (!stored.isValid())
        return QVariant();
    if (_type == TFieldType::DateTime)
        return dateTimeFromDays(stored.toDouble());
    return stored;
}

QString fieldDisplayText(TFieldType type, const QString &displayFormat, const QVariant &stored) {
    if (!stored.isValid())
        return QString();
    switch (type) {
    case TFieldType::Integer:
    case TFieldType::SmallInt:
        return QString::number(stored.toInt());
    case TFieldType::Float:
        return formatFloatDisplay(stored.toDouble(), displayFormat);
    case TFieldType::DateTime:
        return dateTimeToStr(dateTimeFromDays(stored.toDouble()));
    case TFieldType::String:
    case TFieldType::Memo:
        return stored.toString();
    }
    return stored.toString();
}

QString TField::displayTextOf(const QVariant &stored) const {
    return fieldDisplayText(_type, _displayFormat, stored);
}

QVariant TField::Value() const {
    return toPublic(_dataSet->value(_index));
}

void TField::setValue(const QVariant &value) {
    _dataSet->setFieldValue(this, normalise(value));
}

QString TField::OldDisplayText() const {
    if (_dataSet->State() != TDataSetState::Edit)
        return QString();
    return displayTextOf(_dataSet->_editBackup.at(_index));
}

bool TField::IsNull() const {
    return !_dataSet->value(_index).isValid();
}

double TField::AsFloat() const {
    const QVariant stored = _dataSet->value(_index);
    return stored.isValid() ? stored.toDouble() : 0.0;
}

int TField::AsInteger() const {
    const QVariant stored = _dataSet->value(_index);
    if (!stored.isValid())
        return 0;
    if (_type == TFieldType::Float || _type == TFieldType::DateTime)
        return static_cast<int>(std::llround(stored.toDouble()));
    return stored.toInt();
}

QString TField::AsString() const {
    return displayTextOf(_dataSet->value(_index));
}

TDateTime TField::AsDateTime() const {
    const QVariant stored = _dataSet->value(_index);
    return stored.isValid() ? stored.toDouble() : 0.0;
}

void TField::setAsDateTime(TDateTime value) {
    if (_type != TFieldType::DateTime)
        throw EConvertError(QStringLiteral("Das Feld '%1' hat keinen Datumswert").arg(_fieldName));
    _dataSet->setFieldValue(this, QVariant(value));
}

QString TField::DisplayText() const {
    return displayTextOf(_dataSet->value(_index));
}

// ---------------------------------------------------------------------------------------------
// TParameters

void TParameters::parse(const QString &commandText) {
    _names.clear();
    _values.clear();
    _positionalText.clear();
    QChar quote;
    for (int i = 0; i < commandText.size(); ++i) {
        const QChar c = commandText[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            _positionalText += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            _positionalText += c;
            continue;
        }
        const bool castBefore = i > 0 && commandText[i - 1] == QLatin1Char(':');
        const bool castAfter = i + 1 < commandText.size() && commandText[i + 1] == QLatin1Char(':');
        if (c == QLatin1Char(':') && !castBefore && !castAfter) {
            int end = i + 1;
            while (end < commandText.size() &&
                   (commandText[end].isLetterOrNumber() || commandText[end] == QLatin1Char('_')))
                ++end;
            if (end > i + 1) {
                _names << commandText.mid(i + 1, end - i - 1);
                _values << QVariant();
                _positionalText += QLatin1Char('?');
                i = end - 1;
                continue;
            }
        }
        _positionalText += c;
    }
}

void TParameters::setValue(int slot, const QVariant &value) {
    if (slot < 0 || slot >= Count())
        throw EListError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(slot));
    ParamByName(_names.at(slot), value);
}

void TParameters::ParamByName(const QString &name, const QVariant &value) {
    bool found = false;
    for (int i = 0; i < Count(); ++i) {
        if (_names.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            _values[i] = value;
            found = true;
        }
    }
    if (!found)
        throw EDatabaseError(QStringLiteral("Parameter '%1' nicht gefunden").arg(name));
}

// ---------------------------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet(const QString &objectName, QObject *parent)
    : QObject(parent) {
    setObjectName(objectName);
}

TDataSet::~TDataSet() = default;

void TDataSet::setConnection(TSqlConnection *connection) {
    if (_connection)
        disconnect(_connection, nullptr, this, nullptr);
    _connection = connection;
    if (_connection) {
        // The connection going away ends the result; pending changes cannot be written any more.
        connect(_connection, &TSqlConnection::aboutToClose, this, [this] {
            if (!Active())
                return;
            _pending.reset();
            _rows.clear();
            _current = -1;
            _editBackup.clear();
            _modified = false;
            setState(TDataSetState::Inactive);
            emit closed();
        });
    }
}

void TDataSet::setCommandText(const QString &text) {
    _commandText = text;
    _parameters.parse(text);
}

void TDataSet::setDriverCommandText(const QString &driverName, const QString &text) {
    TParameters variant;
    variant.parse(text);
    bool same = variant.Count() == _parameters.Count();
    for (int i = 0; same && i < variant.Count(); ++i)
        same = variant.name(i) == _parameters.name(i);
    if (!same)
        throw EDatabaseError(
            QStringLiteral("%1: die Variante für %2 hat andere Parameter.").arg(objectName(), driverName));
    _variantDriver = driverName;
    _variantParameters = variant;
}

void TDataSet::setUpdateTable(const QString &table, const QString &keyField) {
    _updateTable = table;
    _keyField = keyField;
}

void TDataSet::setLazyFetch(bool lazy, int batchSize) {
    _lazy = lazy;
    _batchSize = qMax(1, batchSize);
}

TField *TDataSet::addField(const QString &fieldName, TFieldType type, int size, bool calculated) {
    auto *field = new TField(this, objectName() + fieldName, fieldName, type, size, calculated);
    field->_index = static_cast<int>(_fields.size());
    _fields.push_back(field);
    return field;
}

TField *TDataSet::FindField(const QString &fieldName) const {
    for (TField *field : _fields)
        if (field->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return field;
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &fieldName) const {
    TField *field = FindField(fieldName);
    if (!field)
        throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden.").arg(objectName(), fieldName));
    return field;
}

QString TDataSet::messagePrefix() const {
    return objectName();
}

void TDataSet::setState(TDataSetState state) {
    if (_state == state)
        return;
    _state = state;
    emit stateChanged();
}

void TDataSet::checkActive() const {
    if (!Active())
        throw EDatabaseError(
            QStringLiteral("%1: Operation bei geschlossener Datenmenge nicht möglich.").arg(objectName()));
}

QVariant TDataSet::bindValue(const TField *field, const QVariant &stored) const {
    if (!stored.isValid())
        return QVariant(QMetaType(QMetaType::QString));
    if (field->DataType() == TFieldType::DateTime)
        return sqlDateTimeText(stored.toDouble());
    return stored;
}

QVector<int> TDataSet::mapColumns(const QSqlRecord &record) const {
    QVector<int> columns(static_cast<int>(_fields.size()), -1);
    for (const TField *field : _fields) {
        if (field->Calculated())
            continue;
        for (int column = 0; column < record.count(); ++column) {
            if (record.fieldName(column).compare(field->FieldName(), Qt::CaseInsensitive) == 0) {
                columns[field->Index()] = column;
                break;
            }
        }
        if (columns[field->Index()] < 0)
            throw EDatabaseError(
                QStringLiteral("%1: Feld '%2' nicht gefunden.").arg(objectName(), field->FieldName()));
    }
    return columns;
}

void TDataSet::readRow(QSqlQuery &query, const QVector<int> &columns, Row &row) {
    TRowValues::Builder &target = _rowBuilder;
    target.start(static_cast<int>(_fields.size()));
    row.seq = _nextSeq++;
    for (const TField *field : _fields)
        if (!field->Calculated())
            storeRead(target, field, query.value(columns.at(field->Index())));
    row.values = target.take();
}

void TDataSet::storeRead(TRowValues::Builder &target, const TField *field, const QVariant &raw) {
    const int index = field->Index();
    if (raw.isNull())
        return;
    switch (field->DataType()) {
    case TFieldType::Integer:
    case TFieldType::SmallInt:
        target.setInt(index, raw.toInt());
        break;
    case TFieldType::Float:
        target.setDouble(index, raw.toDouble());
        break;
    case TFieldType::DateTime:
        if (raw.typeId() == QMetaType::QString || raw.typeId() == QMetaType::QByteArray) {
            if (const auto days = parseSqlDateTime(raw.toString()))
                target.setDouble(index, *days);
        } else if (raw.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = raw.toDateTime();
            target.setDouble(index, daysFromDateAndTime(dt.date(), dt.time()));
        } else {
            target.setDouble(index, raw.toDouble());
        }
        break;
    case TFieldType::String:
    case TFieldType::Memo:
        target.setText(index, raw.toString());
        break;
    }
}

void TDataSet::calculate(int row) {
    if (!OnCalcFields)
        return;
    Row &r = _rows[static_cast<size_t>(row)];
    for (const TField *field : _fields)
        if (field->Calculated())
            r.values.set(field->Index(), QVariant());
    const TDataSetState before = _state;
    _stateBeforeCalc = before;
    _calcRow = row;
    _state = TDataSetState::CalcFields;
    try {
        OnCalcFields(this);
    } catch (...) {
        _state = before;
        _stateBeforeCalc = TDataSetState::Inactive;
        _calcRow = -1;
        throw;
    }
    _state = before;
    _stateBeforeCalc = TDataSetState::Inactive;
    _calcRow = -1;
}

void TDataSet::Open() {
    if (Active())
        return;
    if (!_connection)
        throw EDatabaseError(QStringLiteral("%1: keine Datenbankverbindung.").arg(objectName()));
    if (!_connection->Connected())
        _connection->Open();
    _connection->restoreIfLost();
    _connection->checkDatabaseFile();

    const QString driver = _connection->driverName();
    _windowActive = _windowed && !_keyField.isEmpty() &&
                    (driver == QLatin1String("QSQLITE") || driver == QLatin1String("QPSQL"));
    if (_windowActive) {
        _rows.clear();
        _current = -1;
        _modified = false;
        _editBackup.clear();
        _state = TDataSetState::Browse;
        try {
            _rows = readRows(nullptr, true, _windowBatch);
        } catch (...) {
            _rows.clear();
            _state = TDataSetState::Inactive;
            throw;
        }
        _atStart = true;
        _atEnd = RecordCount() < _windowBatch;
        ++_calcPass;
        for (int row = 0; row < RecordCount(); ++row)
            calculate(row);
        emit opened();
        _current = _rows.empty() ? -1 : 0;
        emit stateChanged();
        emit currentRowChanged(_current);
        return;
    }

    const auto start = [&](std::unique_ptr<QSqlQuery> &query) {
        query = std::make_unique<QSqlQuery>(_lazy ? _connection->readerDatabase() : _connection->database());
        query->setForwardOnly(true);
        if (!query->prepare(commandPositionalText()))
            return query->lastError();
        for (const QVariant &value : commandBinds())
            query->addBindValue(value);
        if (!query->exec())
            return query->lastError();
        return QSqlError();
    };
    std::unique_ptr<QSqlQuery> query = startQuery(start);

    _columnOfField = mapColumns(query->record());

    _rows.clear();
    _current = -1;
    _modified = false;
    _editBackup.clear();
    _state = TDataSetState::Browse;
    if (_lazy) {
        _pending = std::move(query);
        emit opened();
        fetchMore();
    } else {
        while (query->next()) {
            _rows.emplace_back();
            readRow(*query, _columnOfField, _rows.back());
        }
        query.reset();
        ++_calcPass;
        for (int row = 0; row < RecordCount(); ++row)
            calculate(row);
        if (_sortField >= 0)
            sortHeldRows();
        emit opened();
    }
    _current = _rows.empty() ? -1 : 0;
    emit stateChanged();
    emit currentRowChanged(_current);
}

void TDataSet::fetchMore() {
    if (Windowed()) {
        fetchAfter();
        return;
    }
    if (!_pending)
        return;
    const int first = RecordCount();
    for (int i = 0; i < _batchSize; ++i) {
        if (!_pending->next()) {
            if (_pending->lastError().isValid()) {
                const QSqlError error = _pending->lastError();
                finishPending();
                throw EDatabaseError(objectName(), error);
            }
            finishPending();
            break;
        }
        _rows.emplace_back();
        readRow(*_pending, _columnOfField, _rows.back());
    }
    const int last = RecordCount() - 1;
    if (last >= first) {
        ++_calcPass;
        for (int row = first; row <= last; ++row)
            calculate(row);
        emit rowsAppended(first, last);
        if (_current < 0) {
            _current = 0;
            emit currentRowChanged(_current);
        }
    }
}

void TDataSet::fetchAll() {
    while (_pending)
        fetchMore();
    while (Windowed() && !_atEnd)
        fetchAfter();
}

void TDataSet::finishPending() {
    if (!_pending)
        return;
    _pending->finish();
    _pending.reset();
}

void TDataSet::Close() {
    if (!Active())
        return;
    checkBrowseMode();
    finishPending();
    _rows.clear();
    _current = -1;
    _editBackup.clear();
    _modified = false;
    setState(TDataSetState::Inactive);
    emit closed();
}

void TDataSet::setActive(bool active) {
    if (active)
        Open();
    else
        Close();
}

void TDataSet::checkBrowseMode() {
    if (_state == TDataSetState::Edit || _state == TDataSetState::Insert) {
        if (_modified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::moveTo(int row) {
    checkActive();
    while (row >= RecordCount() && _pending)
        fetchMore();
    while (row >= RecordCount() && Windowed() && !_atEnd)
        row -= fetchAfter();
    while (row < 0 && hasRowsBefore()) {
        const int added = fetchPrior();
        if (added == 0)
            break;
        row += added;
    }
    if (row < 0 || row >= RecordCount() || row == _current)
        return;
    checkBrowseMode();
    _current = row;
    emit currentRowChanged(_current);
}

void TDataSet::Next() {
    if (_current + 1 >= RecordCount() && _pending)
        fetchMore();
    moveTo(_current + 1);
}

void TDataSet::First() {
    checkActive();
    if (hasRowsBefore()) {
        checkBrowseMode();
        std::vector<Row> rows = readRows(nullptr, true, _windowBatch);
        const bool atEnd = static_cast<int>(rows.size()) < _windowBatch;
        replaceWindow(std::move(rows), 0, true, atEnd);
        return;
    }
    moveTo(0);
}

void TDataSet::Last() {
    checkActive();
    if (Windowed() && !_atEnd) {
        checkBrowseMode();
        std::vector<Row> rows = readRows(nullptr, false, _windowBatch);
        const bool atStart = static_cast<int>(rows.size()) < _windowBatch;
        std::reverse(rows.begin(), rows.end());
        const int last = static_cast<int>(rows.size()) - 1;
        replaceWindow(std::move(rows), last, atStart, true);
        return;
    }
    fetchAll();
    moveTo(RecordCount() - 1);
}

bool TDataSet::Locate(const QString &fieldName, const QVariant &value) {
    checkActive();
    const TField *field = FieldByName(fieldName);
    const QVariant wanted = field->normalise(value);
    if (Windowed())
        return locateInWindow(field, wanted);
    fetchAll();
    for (int row = 0; row < RecordCount(); ++row) {
        if (sameStored(_rows[static_cast<size_t>(row)].values.at(field->Index()), wanted)) {
            moveTo(row);
            return true;
        }
    }
    return false;
}

int TDataSet::activeRow() const {
    return _state == TDataSetState::CalcFields ? _calcRow : _current;
}

QVariant TDataSet::value(int fieldIndex) const {
    const int row = activeRow();
    if (row < 0 || row >= RecordCount())
        return QVariant();
    return _rows[static_cast<size_t>(row)].values.at(fieldIndex);
}

QVariant TDataSet::storedValue(int row, int fieldIndex) const {
    if (row < 0 || row >= RecordCount())
        return QVariant();
    return _rows[static_cast<size_t>(row)].values.at(fieldIndex);
}

QString TDataSet::displayText(int row, int fieldIndex) const {
    return _fields.at(static_cast<size_t>(fieldIndex))->displayTextOf(storedValue(row, fieldIndex));
}

void TDataSet::setFieldValue(TField *field, const QVariant &stored) {
    if (_state == TDataSetState::CalcFields) {
        if (!field->Calculated())
            throw EDatabaseError(QStringLiteral("%1: Feld '%2' kann beim Berechnen nicht geändert werden.")
                                     .arg(objectName(), field->FieldName()));
        _rows[static_cast<size_t>(_calcRow)].values.set(field->Index(), stored);
        return;
    }
    if (_state != TDataSetState::Edit && _state != TDataSetState::Insert)
        throw EDatabaseError(
            QStringLiteral("%1: Datenmenge nicht im Bearbeitungs- oder Einfügemodus.").arg(objectName()));
    if (field->ReadOnly() && !field->Calculated())
        throw EDatabaseError(QStringLiteral("Feld '%1' kann nicht geändert werden.").arg(field->FieldName()));
    TRowValues &values = _rows[static_cast<size_t>(_current)].values;
    if (values.same(field->Index(), stored))
        return;
    values.set(field->Index(), stored);
    if (field->Calculated()) {
        emit calculatedFieldsChanged(_current, _current);
        emit calculatedFieldChanged(field->Index(), _current, _current);
        return;
    }
    _modified = true;
    emit rowChanged(_current);
}

bool TDataSet::Modified() const {
    return _modified;
}

QList<TField *> TDataSet::changedFields() const {
    QList<TField *> changed;
    if (_state != TDataSetState::Edit && _state != TDataSetState::Insert)
        return changed;
    const Row &row = _rows[static_cast<size_t>(_current)];
    for (TField *field : _fields) {
        const QVariant before = _state == TDataSetState::Edit ? _editBackup.at(field->Index()) : QVariant();
        if (!field->Calculated() && !sameStored(row.values.at(field->Index()), before))
            changed << field;
    }
    return changed;
}

void TDataSet::Edit() {
    checkActive();
    if (_state == TDataSetState::Edit || _state == TDataSetState::Insert)
        return;
    if (_rows.empty())
        throw EDatabaseError(
            QStringLiteral("%1: Bearbeiten nicht möglich, die Datenmenge ist leer.").arg(objectName()));
    _editBackup = _rows[static_cast<size_t>(_current)].values;
    _modified = false;
    setState(TDataSetState::Edit);
}

void TDataSet::Insert() {
    checkActive();
    checkBrowseMode();
    Row row;
    row.values = TRowValues(static_cast<int>(_fields.size()));
    row.isNew = true;
    row.seq = _nextSeq++;
    _rows.push_back(std::move(row));
    _current = RecordCount() - 1;
    _modified = false;
    _editBackup.clear();
    setState(TDataSetState::Insert);
    emit rowInserted(_current);
    emit currentRowChanged(_current);
}

void TDataSet::Cancel() {
    if (_state == TDataSetState::Edit) {
        _rows[static_cast<size_t>(_current)].values = _editBackup;
        _editBackup.clear();
        _modified = false;
        setState(TDataSetState::Browse);
        emit rowChanged(_current);
    } else if (_state == TDataSetState::Insert) {
        const int removed = _current;
        _rows.erase(_rows.begin() + removed);
        _current = qMin(removed, RecordCount() - 1);
        _modified = false;
        setState(TDataSetState::Browse);
        emit rowRemoved(removed);
        emit currentRowChanged(_current);
    }
}

void TDataSet::Post() {
    checkActive();
    if (_state == TDataSetState::Edit)
        postEdit();
    else if (_state == TDataSetState::Insert)
        postInsert();
    else
        throw EDatabaseError(
            QStringLiteral("%1: Datenmenge nicht im Bearbeitungs- oder Einfügemodus.").arg(objectName()));
}

void TDataSet::execWrite(QSqlQuery &query, const QString &sql, const QVariantList &binds,
                         const QString &what) const {
    if (!query.prepare(sql))
        throw EDatabaseError(what, query.lastError());
    for (const QVariant &bind : binds)
        query.addBindValue(bind);
    if (!query.exec())
        throw EDatabaseError(what, query.lastError());
}

QString TDataSet::where(const Row &original, QVariantList &binds) const {
    const TField *key = FieldByName(_keyField);
    QString clause = _keyField + QStringLiteral(" = ?");
    binds << bindValue(key, original.values.at(key->Index()));
    const bool odbc = _connection->driverName() == QLatin1String("QODBC");
    for (const TField *field : _fields) {
        if (field->Calculated() || field == key)
            continue;
        // Access cannot compare memo columns.
        if (odbc && field->DataType() == TFieldType::Memo)
            continue;
        const QVariant value = original.values.at(field->Index());
        if (!value.isValid()) {
            clause += QStringLiteral(" AND %1 IS NULL").arg(field->FieldName());
        } else {
            clause += QStringLiteral(" AND %1 = ?").arg(field->FieldName());
            binds << bindValue(field, value);
        }
    }
    return clause;
}

static bool supportsReturning(const QString &driver) {
    return driver == QLatin1String("QSQLITE") || driver == QLatin1String("QPSQL");
}

void TDataSet::inTransaction(const std::function<void()> &work, const QString &what) {
    QSqlDatabase db = _connection->database();
    // SQLite's and PostgreSQL's own statements keep the database's error code, which the
    // driver's commit drops (a full disk must read as such); other drivers switch their
    // auto-commit mode, so they go through the driver.
    const bool ownStatements = supportsReturning(_connection->driverName());
    const auto run = [&db](const char *statement) {
        QSqlQuery query(db);
        if (query.exec(QString::fromLatin1(statement)))
            return QSqlError();
        return query.lastError();
    };
    const auto rollback = [&] {
        if (ownStatements)
            run("ROLLBACK");
        else
            db.rollback();
    };
    if (_connection->restoreIfLost())
        db = _connection->database();
    const auto begin = [&] {
        if (ownStatements)
            return run("BEGIN");
        return db.transaction() ? QSqlError() : db.lastError();
    };
    QSqlError error = begin();
    // A server connection that broke since the last statement (the server restarted) is opened
    // again and the transaction begun once more: nothing was written yet.
    if (error.isValid() && _connection->checkLost()) {
        _connection->restoreIfLost();
        db = _connection->database();
        error = begin();
    }
    if (error.isValid())
        throwChecked(EDatabaseError(what, error));
    try {
        work();
    } catch (const EDatabaseError &failure) {
        rollback();
        throwChecked(failure);
    } catch (...) {
        rollback();
        throw;
    }
    // A commit that fails (a full disk, a lost server) stores nothing, so it must not pass for
    // success: the caller sees the error and the row keeps what the database holds.
    if (ownStatements)
        error = run("COMMIT");
    else if (!db.commit())
        error = db.lastError();
    if (error.isValid()) {
        rollback();
        throwChecked(EDatabaseError(what, error));
    }
}

void TDataSet::throwChecked(const EDatabaseError &error) const {
    const TDatabaseFault fault = error.fault();
    if (fault != TDatabaseFault::Changed && fault != TDatabaseFault::Duplicate &&
        fault != TDatabaseFault::ConnectionLost && _connection->checkLost()) {
        const QString plain = EDatabaseError::faultText(TDatabaseFault::ConnectionLost);
        throw EDatabaseError(plain.isEmpty()
                                 ? error.message()
                                 : plain + QStringLiteral("\n(") + error.message() + QLatin1Char(')'),
                             TDatabaseFault::ConnectionLost);
    }
    if (fault == TDatabaseFault::ConnectionLost)
        _connection->checkLost();
    throw error;
}

void TDataSet::postEdit() {
    Row &row = _rows[static_cast<size_t>(_current)];
    QList<const TField *> changed;
    for (const TField *field : _fields)
        if (!field->Calculated() &&
            !sameStored(row.values.at(field->Index()), _editBackup.at(field->Index())))
            changed << field;

    if (!changed.isEmpty()) {
        _connection->checkDatabaseFile();
        QVariantList binds;
        QString sql = QStringLiteral("UPDATE %1 SET ").arg(_updateTable);
        for (int i = 0; i < changed.size(); ++i) {
            sql += (i ? QStringLiteral(", ") : QString()) + changed[i]->FieldName() + QStringLiteral(" = ?");
            binds << bindValue(changed[i], row.values.at(changed[i]->Index()));
        }
        Row original;
        original.values = _editBackup;
        sql += QStringLiteral(" WHERE ") + where(original, binds);
        const bool returning = supportsReturning(_connection->driverName());
        if (returning)
            sql += QStringLiteral(" RETURNING *");

        bool updated = false;
        Row stored;
        const QString what = EDatabaseError::saveFailedText();
        inTransaction(
            [&] {
                QSqlQuery query(_connection->database());
                execWrite(query, sql, binds, what);
                if (returning) {
                    if (query.next()) {
                        updated = true;
                        readRow(query, mapColumns(query.record()), stored);
                    } else if (query.lastError().isValid()) {
                        throw EDatabaseError(what, query.lastError());
                    }
                } else {
                    updated = query.numRowsAffected() > 0;
                }
                query.finish();
                if (!updated) {
                    const QVariant id = _editBackup.at(FieldByName(_keyField)->Index());
                    throw EDatabaseError(
                        QStringLiteral("Der Datensatz %1 wurde seit dem Laden an einem anderen Arbeitsplatz "
                                       "geändert oder gelöscht; die Änderung wurde nicht gespeichert. Bitte "
                                       "die Liste neu "
                                       "laden.")
                            .arg(id.toString()),
                        TDatabaseFault::Changed);
                }
            },
            what);
        // What the database holds now is the base of the next optimistic check.
        if (returning)
            for (const TField *field : _fields)
                if (!field->Calculated())
                    row.values.set(field->Index(), stored.values.at(field->Index()));
    }
    _editBackup.clear();
    _modified = false;
    setState(TDataSetState::Browse);
    if (!changed.isEmpty())
        emit rowChanged(_current);
    recalculateAll();
}

void TDataSet::postInsert() {
    _connection->checkDatabaseFile();
    Row &row = _rows[static_cast<size_t>(_current)];
    const TField *key = FieldByName(_keyField);
    QStringList columns;
    QVariantList binds;
    for (const TField *field : _fields) {
        if (field->Calculated() || field == key || !row.values.at(field->Index()).isValid())
            continue;
        columns << field->FieldName();
        binds << bindValue(field, row.values.at(field->Index()));
    }
    QString sql = QStringLiteral("INSERT INTO %1 ").arg(_updateTable);
    if (columns.isEmpty()) {
        sql += QStringLiteral("DEFAULT VALUES");
    } else {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        sql += QStringLiteral("(%1) VALUES (%2)")
                   .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }
    const bool returning = supportsReturning(_connection->driverName());
    if (returning)
        sql += QStringLiteral(" RETURNING *");
    const QString what = EDatabaseError::saveFailedText();
    Row stored;
    QVariant id;
    inTransaction(
        [&] {
            QSqlQuery query(_connection->database());
            execWrite(query, sql, binds, what);
            if (returning) {
                if (!query.next())
                    throw EDatabaseError(what, query.lastError());
                readRow(query, mapColumns(query.record()), stored);
            } else {
                id = query.lastInsertId();
                if (!id.isValid()) {
                    QSqlQuery identity(_connection->database());
                    if (identity.exec(QStringLiteral("SELECT @@IDENTITY")) && identity.next())
                        id = identity.value(0);
                }
            }
            query.finish();
        },
        what);
    if (returning) {
        for (const TField *field : _fields)
            if (!field->Calculated())
                row.values.set(field->Index(), stored.values.at(field->Index()));
    } else {
        row.values.set(key->Index(), id.isValid() ? QVariant(id.toInt()) : QVariant());
    }
    row.isNew = false;
    _modified = false;
    setState(TDataSetState::Browse);
    emit rowChanged(_current);
    recalculateAll();
}

void TDataSet::Delete() {
    checkActive();
    if (_state == TDataSetState::Insert) {
        Cancel();
        return;
    }
    if (_state == TDataSetState::Edit)
        Cancel();
    if (_rows.empty())
        throw EDatabaseError(
            QStringLiteral("%1: Löschen nicht möglich, die Datenmenge ist leer.").arg(objectName()));
    _connection->checkDatabaseFile();
    QVariantList binds;
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE ").arg(_updateTable) +
                        where(_rows[static_cast<size_t>(_current)], binds);
    const QString what = QStringLiteral("Löschen nicht möglich");
    inTransaction(
        [&] {
            QSqlQuery query(_connection->database());
            execWrite(query, sql, binds, what);
            const int affected = query.numRowsAffected();
            query.finish();
            if (affected == 0)
                throw EDatabaseError(
                    QStringLiteral(
                        "Der Datensatz wurde seit dem Laden an einem anderen Arbeitsplatz geändert "
                        "oder gelöscht; er wurde nicht gelöscht. Bitte die Liste neu laden."),
                    TDatabaseFault::Changed);
        },
        what);
    const int removed = _current;
    _rows.erase(_rows.begin() + removed);
    _current = qMin(removed, RecordCount() - 1);
    emit rowRemoved(removed);
    // A window that the last of its rows left reads on, so rows that are there show.
    if (_rows.empty() && Windowed()) {
        if (!_atEnd)
            fetchAfter();
        else if (!_atStart)
            fetchPrior();
        _current = _rows.empty() ? -1 : 0;
    }
    emit currentRowChanged(_current);
}

void TDataSet::recalculateAll() {
    ++_calcPass;
    if (OnCalcFields) {
        // The timer recomputes every row each second; the grid paints again only what changed.
        QVarLengthArray<int, 8> calculated;
        for (const TField *field : _fields)
            if (field->Calculated())
                calculated.append(field->Index());
        QVarLengthArray<QVariant, 8> before(calculated.size());
        // Per calculated field the first and last row whose value changed; the next step of a
        // dish changes seldom, its remaining time every second.
        QVarLengthArray<int, 8> firstOf(calculated.size());
        QVarLengthArray<int, 8> lastOf(calculated.size());
        std::fill(firstOf.begin(), firstOf.end(), -1);
        int first = -1;
        int last = -1;
        for (int row = 0; row < RecordCount(); ++row) {
            const TRowValues &values = _rows[static_cast<size_t>(row)].values;
            for (int i = 0; i < calculated.size(); ++i)
                before[i] = values.at(calculated[i]);
            calculate(row);
            for (int i = 0; i < calculated.size(); ++i) {
                if (_rows[static_cast<size_t>(row)].values.same(calculated[i], before[i]))
                    continue;
                firstOf[i] = firstOf[i] < 0 ? row : firstOf[i];
                lastOf[i] = row;
                first = first < 0 ? row : first;
                last = row;
            }
        }
        if (first >= 0)
            emit calculatedFieldsChanged(first, last);
        for (int i = 0; i < calculated.size(); ++i)
            if (firstOf[i] >= 0)
                emit calculatedFieldChanged(calculated[i], firstOf[i], lastOf[i]);
        // Sorted by a calculated field (the remaining time), the rows keep their order as the
        // values count on.
        if (first >= 0 && _sortField >= 0 && !Windowed() && _state == TDataSetState::Browse &&
            _fields.at(static_cast<size_t>(_sortField))->Calculated()) {
            refreshSortKeys();
            if (!heldRowsInOrder())
                resortHeldRows();
        }
    }
}
