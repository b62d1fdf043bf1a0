// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/DataSet.h"

#include "store/FieldFormats.h"
#include "store/SchemaScript.h"
#include "store/SqlConnection.h"
#include "store/StoreExceptions.h"
#include "store/TextDigest.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlRecord>
#include <QVarLengthArray>

#include <cmath>
#include <limits>
#include <utility>

namespace {

// An invalid QVariant is the rows' NULL. Two NULLs count as equal, but NULL never equals a value,
// so NULL against 0 or "" counts as a difference.
bool sameStored(const QVariant &a, const QVariant &b) {
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    return a == b;
}

// Both an invalid variant and a null-typed one count as no value, so normalise maps either to the
// invalid QVariant the rows use for NULL.
bool isNullValue(const QVariant &value) {
    return !value.isValid() || value.isNull();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// DataField

DataField::DataField(DataSet *dataSet, const QString &objectName, const QString &fieldName, FieldType type,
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

void DataField::setDisplayLabel(const QString &label) {
    if (_displayLabel == label)
        return;
    _displayLabel = label;
    emit displayLabelChanged();
}

// Turns a public value into the stored form; any failed conversion throws ConvertError before the
// row is touched. Integers are range-checked: 40000 fails for SmallInt but passes for Integer. A
// DateTime accepts a QDateTime, a QDate (taken at midnight), an SQL date text or a number, and
// stores it as a double count of days.
QVariant DataField::normalise(const QVariant &value) const {
    if (isNullValue(value))
        return QVariant();
    bool ok = true;
    switch (_type) {
    case FieldType::Integer:
    case FieldType::SmallInt: {
        const qlonglong number = value.toLongLong(&ok);
        const qlonglong low = _type == FieldType::SmallInt ? -32768 : std::numeric_limits<int>::min();
        const qlonglong high = _type == FieldType::SmallInt ? 32767 : std::numeric_limits<int>::max();
        if (!ok || number < low || number > high)
            throw ConvertError(QStringLiteral("'%1' ist kein gültiger Wert für das Feld '%2'")
                                   .arg(value.toString(), _fieldName));
        return QVariant(static_cast<int>(number));
    }
    case FieldType::Float: {
        const double number = value.toDouble(&ok);
        if (!ok)
            throw ConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(value.toString()));
        return QVariant(number);
    }
    case FieldType::DateTime: {
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            // An invalid QDateTime or QDate becomes NULL rather than an error.
            return dt.isValid() ? QVariant(daysFromDateTime(dt)) : QVariant();
        }
        if (value.typeId() == QMetaType::QDate) {
            const QDate date = value.toDate();
            return date.isValid() ? QVariant(daysFromDateAndTime(date, QTime(0, 0))) : QVariant();
        }
        if (value.typeId() == QMetaType::QString) {
            const auto days = parseSqlDateTime(value.toString());
            if (!days)
                throw ConvertError(
                    QStringLiteral("'%1' ist kein gültiges Datum und Uhrzeit").arg(value.toString()));
            return QVariant(*days);
        }
        // Any other variant type is taken to be a day count already.
        const double days = value.toDouble(&ok);
        if (!ok)
            throw ConvertError(
                QStringLiteral("'%1' ist kein gültiges Datum und Uhrzeit").arg(value.toString()));
        return QVariant(days);
    }
    case FieldType::String:
    case FieldType::Memo: {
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

// A DateTime is held as a day count and handed out as a QDateTime. Other types pass through as
// stored, and NULL stays invalid.
QVariant DataField::toPublic(const QVariant &stored) const {
    if (!stored.isValid())
        return QVariant();
    if (_type == FieldType::DateTime)
        return dateTimeFromDays(stored.toDouble());
    return stored;
}

// NULL shows as an empty text. A Float is formatted with the field's display format, and a
// DateTime goes through the day count to a QDateTime and then to text.
QString fieldDisplayText(FieldType type, const QString &displayFormat, const QVariant &stored) {
    if (!stored.isValid())
        return QString();
    switch (type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
        return QString::number(stored.toInt());
    case FieldType::Float:
        return formatFloatDisplay(stored.toDouble(), displayFormat);
    case FieldType::DateTime:
        return dateTimeToStr(dateTimeFromDays(stored.toDouble()));
    case FieldType::String:
    case FieldType::Memo:
        return stored.toString();
    }
    return stored.toString();
}

QString DataField::displayTextOf(const QVariant &stored) const {
    return fieldDisplayText(_type, _displayFormat, stored);
}

// Reads from the data set's current row, or from the row being calculated while in the CalcFields
// state; with no current row the value is NULL.
QVariant DataField::value() const {
    return toPublic(_dataSet->value(_index));
}

// normalise throws before setFieldValue runs, so a bad value leaves the row unchanged.
void DataField::setValue(const QVariant &value) {
    _dataSet->setFieldValue(this, normalise(value));
}

// Only the Edit state keeps a copy of the row as loaded; in Insert or Browse there is no old text.
QString DataField::oldDisplayText() const {
    if (_dataSet->state() != DataSetState::Edit)
        return QString();
    return displayTextOf(_dataSet->_editBackup.at(_index));
}

bool DataField::isNull() const {
    return !_dataSet->value(_index).isValid();
}

double DataField::asFloat() const {
    const QVariant stored = _dataSet->value(_index);
    return stored.isValid() ? stored.toDouble() : 0.0;
}

// Float and DateTime values are rounded half away from zero: 2.5 gives 3 and -2.5 gives -3. NULL
// gives 0.
int DataField::asInteger() const {
    const QVariant stored = _dataSet->value(_index);
    if (!stored.isValid())
        return 0;
    if (_type == FieldType::Float || _type == FieldType::DateTime)
        return static_cast<int>(std::llround(stored.toDouble()));
    return stored.toInt();
}

QString DataField::asString() const {
    return displayTextOf(_dataSet->value(_index));
}

OleDateTime DataField::asDateTime() const {
    const QVariant stored = _dataSet->value(_index);
    return stored.isValid() ? stored.toDouble() : 0.0;
}

// This path skips normalise and stores the day count directly, which is why it is limited to
// DateTime fields.
void DataField::setAsDateTime(OleDateTime value) {
    if (_type != FieldType::DateTime)
        throw ConvertError(QStringLiteral("Das Feld '%1' hat keinen Datumswert").arg(_fieldName));
    _dataSet->setFieldValue(this, QVariant(value));
}

QString DataField::displayText() const {
    return displayTextOf(_dataSet->value(_index));
}

// ---------------------------------------------------------------------------------------------
// QueryParameters

void QueryParameters::parse(const QString &commandText) {
    // Rewrites each ":name" to "?" in order and records the name with a NULL value. Text inside '
    // or " is copied unchanged, and "::" is not a parameter. For example, "a = :id AND c::text =
    // :id AND b = 'x:y'" gives two slots named "id" and the text "a = ? AND c::text = ? AND b =
    // 'x:y'".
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
        // A colon next to another colon belongs to "::", as in "c::text", and is copied as text.
        const bool castBefore = i > 0 && commandText[i - 1] == QLatin1Char(':');
        const bool castAfter = i + 1 < commandText.size() && commandText[i + 1] == QLatin1Char(':');
        if (c == QLatin1Char(':') && !castBefore && !castAfter) {
            int end = i + 1;
            while (end < commandText.size() &&
                   (commandText[end].isLetterOrNumber() || commandText[end] == QLatin1Char('_')))
                ++end;
            // A ":" followed by no letter, digit or "_" has no name and is copied as text.
            if (end > i + 1) {
                _names << commandText.mid(i + 1, end - i - 1);
                _values << QVariant();
                _positionalText += QLatin1Char('?');
                // Moves i to the last character of the name, so the loop's ++i resumes just after
                // it.
                i = end - 1;
                continue;
            }
        }
        _positionalText += c;
    }
}

void QueryParameters::setValue(int slot, const QVariant &value) {
    if (slot < 0 || slot >= count())
        throw ListError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(slot));
    // Setting by the slot's name means every slot sharing that name gets the value.
    setParameter(_names.at(slot), value);
}

void QueryParameters::setParameter(const QString &name, const QVariant &value) {
    // Names match without case, and every matching slot is set, not only the first. An unknown
    // name throws.
    bool found = false;
    for (int i = 0; i < count(); ++i) {
        if (_names.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            _values[i] = value;
            found = true;
        }
    }
    if (!found)
        throw DatabaseError(QStringLiteral("Parameter '%1' nicht gefunden").arg(name));
}

// ---------------------------------------------------------------------------------------------
// DataSet

DataSet::DataSet(const QString &objectName, QObject *parent)
    : QObject(parent) {
    setObjectName(objectName);
}

DataSet::~DataSet() = default;

void DataSet::setConnection(SqlConnection *connection) {
    // The links to the previous connection are removed first, so closing a replaced connection no
    // longer clears this data set.
    if (_connection)
        disconnect(_connection, nullptr, this, nullptr);
    _connection = connection;
    if (_connection) {
        // The connection going away ends the result; pending changes cannot be written any more.
        connect(_connection, &SqlConnection::aboutToClose, this, [this] {
            // The rows are dropped without post or cancel because the connection can no longer
            // write. Busy stays held while the signals go out.
            if (!active())
                return;
            const Busy busy(_busy);
            emit rowsAboutToBeReplaced();
            _pending.reset();
            _rows.clear();
            _current = -1;
            _editBackup.clear();
            _modified = false;
            _state = DataSetState::Inactive;
            emit rowsReplaced();
            emit stateChanged();
            emit closed();
        });
    }
}

void DataSet::setCommandText(const QString &text) {
    _commandText = text;
    // Parsing rebuilds the slots with NULL values, so parameter values must be set after the text.
    _parameters.parse(text);
}

void DataSet::setDriverCommandText(const QString &driverName, const QString &text) {
    QueryParameters variant;
    variant.parse(text);
    // The variant is kept only when its parameter names match the main text's, one by one and in
    // the same order. Otherwise the call throws and the earlier variant stays.
    bool same = variant.count() == _parameters.count();
    for (int i = 0; same && i < variant.count(); ++i)
        same = variant.name(i) == _parameters.name(i);
    if (!same)
        throw DatabaseError(
            QStringLiteral("%1: die Variante für %2 hat andere Parameter.").arg(objectName(), driverName));
    _variantDriver = driverName;
    _variantParameters = variant;
}

void DataSet::setUpdateTable(const QString &table, const QString &keyField) {
    _updateTable = table;
    _keyField = keyField;
}

void DataSet::setLazyFetch(bool lazy, int batchSize) {
    _lazy = lazy;
    // The batch size is kept at least 1, so each fetchMore reads at least one row.
    _batchSize = qMax(1, batchSize);
}

DataField *DataSet::addField(const QString &fieldName, FieldType type, int size, bool calculated) {
    auto *field = new DataField(this, objectName() + fieldName, fieldName, type, size, calculated);
    // The index is the field's position in _fields and also its cell in every RowValues; rows read
    // later are sized from _fields.size().
    field->_index = static_cast<int>(_fields.size());
    _fields.push_back(field);
    return field;
}

DataField *DataSet::findField(const QString &fieldName) const {
    // Names match without case, and the first match wins.
    for (DataField *field : _fields)
        if (field->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return field;
    return nullptr;
}

DataField *DataSet::fieldByName(const QString &fieldName) const {
    DataField *field = findField(fieldName);
    if (!field)
        throw DatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden.").arg(objectName(), fieldName));
    return field;
}

QString DataSet::messagePrefix() const {
    return objectName();
}

void DataSet::setState(DataSetState state) {
    if (_state == state)
        return;
    _state = state;
    emit stateChanged();
}

void DataSet::checkActive() const {
    if (!active())
        throw DatabaseError(
            QStringLiteral("%1: Operation bei geschlossener Datenmenge nicht möglich.").arg(objectName()));
}

// NULL is bound as a null QString variant. A DateTime is bound as SQL date text made from its day
// count rather than as a double.
QVariant DataSet::bindValue(const DataField *field, const QVariant &stored) const {
    if (!stored.isValid())
        return QVariant(QMetaType(QMetaType::QString));
    if (field->dataType() == FieldType::DateTime)
        return sqlDateTimeText(stored.toDouble());
    return stored;
}

QVector<int> DataSet::mapColumns(const QSqlRecord &record) const {
    // Every column starts at -1. Calculated fields never get a column. Any other field takes the
    // first result column whose name matches without case. A missing column throws unless the
    // field is optional and the driver has no kept schema; then the field stays at -1 and is
    // marked as not in the table.
    QVector<int> columns(static_cast<int>(_fields.size()), -1);
    // A database whose schema Quarvel keeps has every column after its upgrade.
    const bool lacksSchemaManagement = _connection && !hasSchemaFor(_connection->driverName());
    for (DataField *field : _fields) {
        if (field->calculated())
            continue;
        for (int column = 0; column < record.count(); ++column) {
            if (record.fieldName(column).compare(field->fieldName(), Qt::CaseInsensitive) == 0) {
                columns[field->index()] = column;
                break;
            }
        }
        field->_inTable = columns[field->index()] >= 0;
        if (!field->_inTable && !(field->optionalColumn() && lacksSchemaManagement))
            throw DatabaseError(
                QStringLiteral("%1: Feld '%2' nicht gefunden.").arg(objectName(), field->fieldName()));
    }
    return columns;
}

void DataSet::readRow(QSqlQuery &query, const QVector<int> &columns, Row &row) {
    // The builder is reused for every row, and each row takes the next sequence number. Calculated
    // fields and fields without a column stay NULL.
    RowValues::Builder &target = _rowBuilder;
    target.start(static_cast<int>(_fields.size()));
    row.seq = _nextSeq++;
    for (const DataField *field : _fields)
        if (!field->calculated() && columns.at(field->index()) >= 0)
            storeRead(target, field, query.value(columns.at(field->index())));
    row.values = target.take();
}

void DataSet::storeRead(RowValues::Builder &target, const DataField *field, const QVariant &raw) {
    const int index = field->index();
    // A database NULL leaves the cell unset. A DateTime given as text that does not parse also
    // stays NULL instead of failing the read; a QDateTime is converted, and anything else is taken
    // as a day count.
    if (raw.isNull())
        return;
    switch (field->dataType()) {
    case FieldType::Integer:
    case FieldType::SmallInt:
        target.setInt(index, raw.toInt());
        break;
    case FieldType::Float:
        target.setDouble(index, raw.toDouble());
        break;
    case FieldType::DateTime:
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
    case FieldType::String:
    case FieldType::Memo:
        target.setText(index, raw.toString());
        break;
    }
}

void DataSet::calculate(int row) {
    calculate(_rows[static_cast<size_t>(row)]);
}

void DataSet::calculate(Row &row) {
    if (!onCalcFields)
        return;
    // The calculated cells are cleared first, so a handler that sets nothing leaves them NULL.
    for (const DataField *field : _fields)
        if (field->calculated())
            row.values.set(field->index(), QVariant());
    const DataSetState before = _state;
    _stateBeforeCalc = before;
    _calcValues = &row.values;
    // While the handler runs, value() and setFieldValue() work on this row through _calcValues,
    // even if it is not the current row. The earlier state comes back on both return and throw.
    _state = DataSetState::CalcFields;
    try {
        onCalcFields(this);
    } catch (...) {
        _state = before;
        _stateBeforeCalc = DataSetState::Inactive;
        _calcValues = nullptr;
        throw;
    }
    _state = before;
    _stateBeforeCalc = DataSetState::Inactive;
    _calcValues = nullptr;
}

void DataSet::calculate(std::vector<Row> &rows) {
    // The pass counter rises once per batch, not once per row.
    ++_calcPass;
    for (Row &row : rows)
        calculate(row);
}

void DataSet::open() {
    // Opening an active data set does nothing. The connection is opened if needed and checked
    // before any reading.
    if (active())
        return;
    if (!_connection)
        throw DatabaseError(QStringLiteral("%1: keine Datenbankverbindung.").arg(objectName()));
    const Busy busy(_busy);
    if (!_connection->connected())
        _connection->open();
    _connection->restoreIfLost();
    _connection->checkDatabaseFile();

    const QString driver = _connection->driverName();
    // Windowed reading applies only when it is switched on, a key field is set and the driver is
    // SQLite or PostgreSQL. Otherwise the rows are read all at once or in lazy batches.
    _windowActive = _windowed && !_keyField.isEmpty() &&
                    (driver == QLatin1String("QSQLITE") || driver == QLatin1String("QPSQL"));
    if (_windowActive) {
        // Read and computed first: a failure leaves the dataset closed and nothing announced.
        std::vector<Row> rows = readRows(nullptr, true, _windowBatch);
        calculate(rows);
        emit rowsAboutToBeReplaced();
        _rows = std::move(rows);
        _modified = false;
        _editBackup.clear();
        _state = DataSetState::Browse;
        _atStart = true;
        // A first window shorter than _windowBatch means no rows follow it.
        _atEnd = recordCount() < _windowBatch;
        knowPositions(0);
        _current = _rows.empty() ? -1 : 0;
        emit rowsReplaced();
        emit opened();
        emit stateChanged();
        emit currentRowChanged(_current);
        return;
    }

    const auto start = [&](std::unique_ptr<QSqlQuery> &query) {
        // Lazy reading uses the reader connection and the rest uses the main one. The binds follow
        // the "?" order. Errors are returned rather than thrown, so startQuery decides what to do
        // with them.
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

    // The column map is taken once from the result and reused for every later batch.
    _columnOfField = mapColumns(query->record());

    knowPositions(0);
    if (_lazy) {
        // Opened empty; the rows come in a batch at a time.
        emit rowsAboutToBeReplaced();
        _modified = false;
        _editBackup.clear();
        _state = DataSetState::Browse;
        _pending = std::move(query);
        emit rowsReplaced();
        emit opened();
        // fetchMore reads the first batch, and appendRows makes its first row current.
        fetchMore();
    } else {
        std::vector<Row> rows;
        // All rows are read and calculated before any signal, so a failing read or calculation
        // leaves the data set closed and nothing announced.
        while (query->next()) {
            rows.emplace_back();
            readRow(*query, _columnOfField, rows.back());
        }
        query.reset();
        calculate(rows);
        emit rowsAboutToBeReplaced();
        _rows = std::move(rows);
        _modified = false;
        _editBackup.clear();
        _state = DataSetState::Browse;
        if (_sortField >= 0)
            sortHeldRows();
        _current = _rows.empty() ? -1 : 0;
        emit rowsReplaced();
        emit opened();
    }
    if (_current < 0 && !_rows.empty())
        _current = 0;
    emit stateChanged();
    emit currentRowChanged(_current);
}

void DataSet::fetchMore() {
    // Reads at most _batchSize rows. At the end of the result, or on an error, the query is
    // finished and released, so later calls return at once.
    const Busy busy(_busy);
    if (windowed()) {
        fetchAfter();
        return;
    }
    if (!_pending)
        return;
    std::vector<Row> rows;
    QSqlError error;
    for (int i = 0; i < _batchSize; ++i) {
        if (!_pending->next()) {
            // next() returns false both at the end and on a failure; only lastError tells the two
            // apart.
            error = _pending->lastError();
            finishPending();
            break;
        }
        rows.emplace_back();
        readRow(*_pending, _columnOfField, rows.back());
    }
    // The rows read before a failure are kept.
    appendRows(std::move(rows));
    if (error.isValid())
        throw DatabaseError(objectName(), error);
}

void DataSet::appendRows(std::vector<Row> rows) {
    if (rows.empty())
        return;
    // The rows are calculated before the insert signals, so views first see them with their
    // computed values. For example, 50 rows added to an empty set give first 0, last 49 and
    // current row 0.
    calculate(rows);
    const int first = recordCount();
    const int last = first + static_cast<int>(rows.size()) - 1;
    emit rowsAboutToBeInserted(first, last);
    _rows.insert(_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    const bool hadCurrent = _current >= 0;
    if (!hadCurrent)
        _current = 0;
    emit rowsInserted(first, last);
    if (!hadCurrent)
        emit currentRowChanged(_current);
}

void DataSet::fetchAll() {
    const Busy busy(_busy);
    // Batches are read until the lazy query is released, then window pages until the end is
    // reached.
    while (_pending)
        fetchMore();
    while (windowed() && !_atEnd)
        fetchAfter();
}

void DataSet::finishPending() {
    if (!_pending)
        return;
    _pending->finish();
    _pending.reset();
}

void DataSet::close() {
    if (!active())
        return;
    const Busy busy(_busy);
    // A modified edit is posted before the rows are dropped. If that post fails, the exception
    // leaves the data set open with the edit in place.
    checkBrowseMode();
    finishPending();
    emit rowsAboutToBeReplaced();
    _rows.clear();
    _current = -1;
    _editBackup.clear();
    _modified = false;
    _state = DataSetState::Inactive;
    emit rowsReplaced();
    emit stateChanged();
    emit closed();
}

void DataSet::setActive(bool active) {
    if (active)
        open();
    else
        close();
}

void DataSet::checkBrowseMode() {
    // A modified Edit or Insert is posted; an unmodified one is cancelled.
    if (_state == DataSetState::Edit || _state == DataSetState::Insert) {
        if (_modified)
            post();
        else
            cancel();
    }
}

void DataSet::moveTo(int row) {
    // Further batches or window pages are read until the target row exists, and a negative target
    // reads earlier pages, each moving the target up by the rows added in front. A target still
    // out of range, or equal to the current row, changes nothing. Otherwise a pending edit is
    // posted or cancelled before the move.
    checkActive();
    const Busy busy(_busy);
    while (row >= recordCount() && _pending)
        fetchMore();
    while (row >= recordCount() && windowed() && !_atEnd)
        row -= fetchAfter();
    while (row < 0 && hasRowsBefore()) {
        const int added = fetchPrior();
        if (added == 0)
            break;
        row += added;
    }
    if (row < 0 || row >= recordCount() || row == _current)
        return;
    checkBrowseMode();
    _current = row;
    emit currentRowChanged(_current);
}

void DataSet::next() {
    const Busy busy(_busy);
    // At the last loaded row a lazy batch is read first, so moving on can reach the next row.
    if (_current + 1 >= recordCount() && _pending)
        fetchMore();
    moveTo(_current + 1);
}

void DataSet::first() {
    checkActive();
    const Busy busy(_busy);
    // A window that has rows before it reads the first page anew instead of moving to row 0 of the
    // current window.
    if (hasRowsBefore()) {
        checkBrowseMode();
        std::vector<Row> rows = readRows(nullptr, true, _windowBatch);
        const bool atEnd = static_cast<int>(rows.size()) < _windowBatch;
        replaceWindow(std::move(rows), 0, true, atEnd);
        return;
    }
    moveTo(0);
}

void DataSet::last() {
    checkActive();
    const Busy busy(_busy);
    if (windowed() && !_atEnd) {
        checkBrowseMode();
        // The last page is read in descending order and then reversed. A page shorter than a batch
        // means nothing precedes it.
        std::vector<Row> rows = readRows(nullptr, false, _windowBatch);
        const bool atStart = static_cast<int>(rows.size()) < _windowBatch;
        std::reverse(rows.begin(), rows.end());
        const int last = static_cast<int>(rows.size()) - 1;
        replaceWindow(std::move(rows), last, atStart, true);
        return;
    }
    fetchAll();
    moveTo(recordCount() - 1);
}

bool DataSet::locate(const QString &fieldName, const QVariant &value) {
    checkActive();
    const Busy busy(_busy);
    const DataField *field = fieldByName(fieldName);
    // The value is normalised first, so "5" finds the integer 5. Without a window every row is
    // read and the first match becomes current.
    const QVariant wanted = field->normalise(value);
    if (windowed())
        return locateInWindow(field, wanted);
    fetchAll();
    for (int row = 0; row < recordCount(); ++row) {
        if (sameStored(_rows[static_cast<size_t>(row)].values.at(field->index()), wanted)) {
            moveTo(row);
            return true;
        }
    }
    return false;
}

QVariant DataSet::value(int fieldIndex) const {
    // While calculating, reads go to the row under calculation. Without a current row the result
    // is NULL.
    if (_state == DataSetState::CalcFields)
        return _calcValues->at(fieldIndex);
    if (_current < 0 || _current >= recordCount())
        return QVariant();
    return _rows[static_cast<size_t>(_current)].values.at(fieldIndex);
}

QVariant DataSet::storedValue(int row, int fieldIndex) const {
    if (row < 0 || row >= recordCount())
        return QVariant();
    return _rows[static_cast<size_t>(row)].values.at(fieldIndex);
}

QString DataSet::displayText(int row, int fieldIndex) const {
    return _fields.at(static_cast<size_t>(fieldIndex))->displayTextOf(storedValue(row, fieldIndex));
}

void DataSet::setFieldValue(DataField *field, const QVariant &stored) {
    // During calculation only calculated fields may be set, and the value goes to the row under
    // calculation.
    if (_state == DataSetState::CalcFields) {
        if (!field->calculated())
            throw DatabaseError(QStringLiteral("%1: Feld '%2' kann beim Berechnen nicht geändert werden.")
                                    .arg(objectName(), field->fieldName()));
        _calcValues->set(field->index(), stored);
        return;
    }
    if (_state != DataSetState::Edit && _state != DataSetState::Insert)
        throw DatabaseError(
            QStringLiteral("%1: Datenmenge nicht im Bearbeitungs- oder Einfügemodus.").arg(objectName()));
    if (field->readOnly() && !field->calculated())
        throw DatabaseError(QStringLiteral("Feld '%1' kann nicht geändert werden.").arg(field->fieldName()));
    // A column the table lacks holds nothing: the row shows what the database keeps.
    if (!field->calculated() && !field->inTable())
        return;
    RowValues &values = _rows[static_cast<size_t>(_current)].values;
    // Setting an equal value does nothing: no signal is sent and the row is not marked modified.
    if (values.same(field->index(), stored))
        return;
    // What the change's signals set off waits until the value is in.
    const Busy busy(_busy);
    values.set(field->index(), stored);
    // A calculated field changes only the display and never marks the row modified, so it never
    // triggers a post.
    if (field->calculated()) {
        emit calculatedFieldsChanged(_current, _current);
        emit calculatedFieldChanged(field->index(), _current, _current);
        return;
    }
    _modified = true;
    emit rowChanged(_current);
}

bool DataSet::modified() const {
    return _modified;
}

QList<DataField *> DataSet::changedFields() const {
    QList<DataField *> changed;
    if (_state != DataSetState::Edit && _state != DataSetState::Insert)
        return changed;
    const Row &row = _rows[static_cast<size_t>(_current)];
    for (DataField *field : _fields) {
        // In Insert the baseline is NULL, so every non-calculated field that holds a value counts
        // as changed.
        const QVariant before = _state == DataSetState::Edit ? _editBackup.at(field->index()) : QVariant();
        if (!field->calculated() && !sameStored(row.values.at(field->index()), before))
            changed << field;
    }
    return changed;
}

void DataSet::edit() {
    checkActive();
    // Edit and Insert both return at once, so a second edit() keeps the first backup.
    if (_state == DataSetState::Edit || _state == DataSetState::Insert)
        return;
    if (_rows.empty())
        throw DatabaseError(
            QStringLiteral("%1: Bearbeiten nicht möglich, die Datenmenge ist leer.").arg(objectName()));
    // The backup is the base of the optimistic check and of cancel.
    _editBackup = _rows[static_cast<size_t>(_current)].values;
    _modified = false;
    setState(DataSetState::Edit);
}

void DataSet::insert() {
    checkActive();
    const Busy busy(_busy);
    checkBrowseMode();
    Row row;
    // The new row is appended at the end, not at the current position, with every cell NULL.
    row.values = RowValues(static_cast<int>(_fields.size()));
    row.isNew = true;
    row.seq = _nextSeq++;
    const int added = recordCount();
    emit rowsAboutToBeInserted(added, added);
    _rows.push_back(std::move(row));
    _current = added;
    _modified = false;
    _editBackup.clear();
    _state = DataSetState::Insert;
    emit rowsInserted(added, added);
    emit stateChanged();
    emit currentRowChanged(_current);
}

void DataSet::cancel() {
    const Busy busy(_busy);
    // The companion write is dropped in every state.
    _postCompanion = {};
    if (_state == DataSetState::Edit) {
        _rows[static_cast<size_t>(_current)].values = _editBackup;
        _editBackup.clear();
        _modified = false;
        setState(DataSetState::Browse);
        emit rowChanged(_current);
    } else if (_state == DataSetState::Insert) {
        const int removed = _current;
        emit rowsAboutToBeRemoved(removed, removed);
        _rows.erase(_rows.begin() + removed);
        // The row that took the removed one's place becomes current, or the new last row; an empty
        // set gives -1.
        _current = qMin(removed, recordCount() - 1);
        _modified = false;
        _state = DataSetState::Browse;
        emit rowsRemoved(removed, removed);
        emit stateChanged();
        emit currentRowChanged(_current);
    }
}

void DataSet::post() {
    checkActive();
    const Busy busy(_busy);
    // The companion is taken out before the write, so it runs at most once even if the write
    // throws.
    const std::function<void(QSqlDatabase)> companion = std::exchange(_postCompanion, {});
    if (_state == DataSetState::Edit)
        postEdit(companion);
    else if (_state == DataSetState::Insert)
        postInsert();
    else
        throw DatabaseError(
            QStringLiteral("%1: Datenmenge nicht im Bearbeitungs- oder Einfügemodus.").arg(objectName()));
}

void DataSet::execWrite(QSqlQuery &query, const QString &sql, const QVariantList &binds,
                        const QString &what) const {
    if (!query.prepare(sql))
        throw DatabaseError(what, query.lastError());
    for (const QVariant &bind : binds)
        query.addBindValue(bind);
    if (!query.exec())
        throw DatabaseError(what, query.lastError());
}

QString DataSet::where(const RowValues &original, QVariantList &binds) const {
    // Builds the optimistic check: the key equals its loaded value, and so does every stored
    // column, with a NULL compared by IS NULL. Binds are appended in the order of their "?" marks,
    // after any binds already in the list.
    const DataField *key = fieldByName(_keyField);
    QString clause = _keyField + QStringLiteral(" = ?");
    binds << bindValue(key, original.at(key->index()));
    const bool odbc = _connection->driverName() == QLatin1String("QODBC");
    for (const DataField *field : _fields) {
        if (field->calculated() || field == key || !field->inTable())
            continue;
        // Access cannot compare memo columns.
        if (odbc && field->dataType() == FieldType::Memo)
            continue;
        // A long text is compared by the digest the database computes of it, so a post does not
        // carry (or even copy) a note of megabytes that it leaves unchanged.
        const QStringView text = original.textAt(field->index());
        // A text longer than kTextDigestFromCharacters is compared by digest only when the
        // connection gives a digest expression. If it returns nothing, the full value is compared.
        const QString digest = text.size() > kTextDigestFromCharacters
                                   ? _connection->textDigestExpression(field->fieldName())
                                   : QString();
        if (!digest.isEmpty()) {
            clause += QStringLiteral(" AND %1 = ?").arg(digest);
            binds << textDigest(text);
            continue;
        }
        const QVariant value = original.at(field->index());
        if (!value.isValid()) {
            clause += QStringLiteral(" AND %1 IS NULL").arg(field->fieldName());
        } else {
            clause += QStringLiteral(" AND %1 = ?").arg(field->fieldName());
            binds << bindValue(field, value);
        }
    }
    return clause;
}

static bool supportsReturning(const QString &driver) {
    return driver == QLatin1String("QSQLITE") || driver == QLatin1String("QPSQL");
}

void DataSet::inTransaction(const std::function<void()> &work, const QString &what) {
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
    // Restoring a lost connection replaces the handle, so db is taken again.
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
    // Whatever comes of it, the reason and source of this write are spent.
    const struct NoteSpent {
        SqlConnection *connection;
        ~NoteSpent() { connection->auditedWriteEnded(); }
    } noteSpent{_connection};
    if (error.isValid())
        throwChecked(DatabaseError(what, error));
    try {
        // The audit rows the triggers write belong to the same transaction as the change.
        _connection->auditedWriteBegun(what);
        work();
        _connection->auditedWriteEnding(what);
    } catch (const DatabaseError &failure) {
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
        throwChecked(DatabaseError(what, error));
    }
}

void DataSet::throwChecked(const DatabaseError &error) const {
    // A plain failure while the connection is found lost is rethrown as ConnectionLost, with the
    // plain text first and the driver's message in brackets. Changed and Duplicate keep their own
    // meaning, and a ConnectionLost error still has checkLost called.
    const DatabaseFault fault = error.fault();
    if (fault != DatabaseFault::Changed && fault != DatabaseFault::Duplicate &&
        fault != DatabaseFault::ConnectionLost && _connection->checkLost()) {
        const QString plain = DatabaseError::faultText(DatabaseFault::ConnectionLost);
        throw DatabaseError(plain.isEmpty()
                                ? error.message()
                                : plain + QStringLiteral("\n(") + error.message() + QLatin1Char(')'),
                            DatabaseFault::ConnectionLost);
    }
    if (fault == DatabaseFault::ConnectionLost)
        _connection->checkLost();
    throw error;
}

void DataSet::setNextPostCompanion(std::function<void(QSqlDatabase)> write) {
    // The companion runs in the same transaction as the next post, after its update matched. A
    // post without changes runs it alone, and cancel drops it.
    _postCompanion = std::move(write);
}

void DataSet::postEdit(const std::function<void(QSqlDatabase)> &companion) {
    Row &row = _rows[static_cast<size_t>(_current)];
    QList<const DataField *> changed;
    // Only cells that differ from the backup go into SET. With two changed fields the statement
    // reads "UPDATE t SET a = ?, b = ? WHERE key = ? AND ...", binding a and b before the WHERE
    // values.
    for (const DataField *field : _fields)
        if (!field->calculated() && field->inTable() && !row.values.sameCell(field->index(), _editBackup))
            changed << field;

    if (!changed.isEmpty()) {
        _connection->checkDatabaseFile();
        QVariantList binds;
        QString sql = QStringLiteral("UPDATE %1 SET ").arg(_updateTable);
        for (int i = 0; i < changed.size(); ++i) {
            sql += (i ? QStringLiteral(", ") : QString()) + changed[i]->fieldName() + QStringLiteral(" = ?");
            binds << bindValue(changed[i], row.values.at(changed[i]->index()));
        }
        sql += QStringLiteral(" WHERE ") + where(_editBackup, binds);
        const bool returning = supportsReturning(_connection->driverName());
        // Only what was written comes back: the other columns hold what the check above compared.
        if (returning) {
            QStringList columns;
            for (const DataField *field : changed)
                columns << field->fieldName();
            sql += QStringLiteral(" RETURNING ") + columns.join(QStringLiteral(", "));
        }

        bool updated = false;
        Row stored;
        const QString what = DatabaseError::saveFailedText();
        inTransaction(
            [&] {
                QSqlQuery query(_connection->database());
                execWrite(query, sql, binds, what);
                if (returning) {
                    if (query.next()) {
                        updated = true;
                        _rowBuilder.start(static_cast<int>(_fields.size()));
                        for (int i = 0; i < changed.size(); ++i)
                            storeRead(_rowBuilder, changed[i], query.value(i));
                        stored.values = _rowBuilder.take();
                    } else if (query.lastError().isValid()) {
                        throw DatabaseError(what, query.lastError());
                    }
                } else {
                    // Without RETURNING the affected-row count decides. Zero means the row no
                    // longer matches what was loaded.
                    updated = query.numRowsAffected() > 0;
                }
                query.finish();
                if (!updated) {
                    const QVariant id = _editBackup.at(fieldByName(_keyField)->index());
                    throw DatabaseError(
                        QStringLiteral("Der Datensatz %1 wurde seit dem Laden an einem anderen Arbeitsplatz "
                                       "geändert oder gelöscht; die Änderung wurde nicht gespeichert. Bitte "
                                       "die Liste neu "
                                       "laden.")
                            .arg(id.toString()),
                        DatabaseFault::Changed);
                }
                if (companion)
                    companion(_connection->database());
            },
            what);
        // What the database holds now is the base of the next optimistic check.
        if (returning)
            for (const DataField *field : changed)
                row.values.set(field->index(), stored.values.at(field->index()));
    } else if (companion) {
        inTransaction([&] { companion(_connection->database()); }, DatabaseError::saveFailedText());
    }
    _editBackup.clear();
    _modified = false;
    setState(DataSetState::Browse);
    if (!changed.isEmpty())
        emit rowChanged(_current);
    // Every row is recalculated; the empty range argument of -1 adds no extra row.
    recalculateAll();
}

void DataSet::postInsert() {
    _connection->checkDatabaseFile();
    Row &row = _rows[static_cast<size_t>(_current)];
    const DataField *key = fieldByName(_keyField);
    QStringList columns;
    QVariantList binds;
    // The key and NULL cells are left out, so the database fills in their defaults. If nothing is
    // left, DEFAULT VALUES is used.
    for (const DataField *field : _fields) {
        if (field->calculated() || field == key || !field->inTable() ||
            !row.values.at(field->index()).isValid())
            continue;
        columns << field->fieldName();
        binds << bindValue(field, row.values.at(field->index()));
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
    const QString what = DatabaseError::saveFailedText();
    Row stored;
    QVariant id;
    inTransaction(
        [&] {
            QSqlQuery query(_connection->database());
            execWrite(query, sql, binds, what);
            if (returning) {
                if (!query.next())
                    throw DatabaseError(what, query.lastError());
                // With RETURNING the full stored row replaces the local cells, so database
                // defaults show at once.
                readRow(query, mapColumns(query.record()), stored);
            } else {
                id = query.lastInsertId();
                // Access names the key it gave as @@IDENTITY; an SQLite file reached through
                // ODBC as last_insert_rowid().
                for (const char *ask : {"SELECT @@IDENTITY", "SELECT last_insert_rowid()"}) {
                    if (id.isValid() && !id.isNull())
                        break;
                    QSqlQuery identity(_connection->database());
                    if (identity.exec(QString::fromLatin1(ask)) && identity.next())
                        id = identity.value(0);
                }
            }
            query.finish();
        },
        what);
    if (returning) {
        for (const DataField *field : _fields)
            if (!field->calculated())
                row.values.set(field->index(), stored.values.at(field->index()));
    } else {
        // Without RETURNING only the key is filled in, as an int. If no id was found, the key
        // stays NULL.
        row.values.set(key->index(), id.isValid() && !id.isNull() ? QVariant(id.toInt()) : QVariant());
    }
    row.isNew = false;
    _modified = false;
    setState(DataSetState::Browse);
    emit rowChanged(_current);
    recalculateAll();
}

void DataSet::deleteRow() {
    checkActive();
    const Busy busy(_busy);
    // A row being inserted is only discarded. An edit is cancelled first, so the WHERE clause uses
    // the values as loaded.
    if (_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (_state == DataSetState::Edit)
        cancel();
    if (_rows.empty())
        throw DatabaseError(
            QStringLiteral("%1: Löschen nicht möglich, die Datenmenge ist leer.").arg(objectName()));
    _connection->checkDatabaseFile();
    QVariantList binds;
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE ").arg(_updateTable) +
                        where(_rows[static_cast<size_t>(_current)].values, binds);
    const QString what = QStringLiteral("Löschen nicht möglich");
    inTransaction(
        [&] {
            QSqlQuery query(_connection->database());
            execWrite(query, sql, binds, what);
            const int affected = query.numRowsAffected();
            query.finish();
            // No deleted row means the loaded values no longer match. The error leaves the row in
            // the list.
            if (affected == 0)
                throw DatabaseError(
                    QStringLiteral(
                        "Der Datensatz wurde seit dem Laden an einem anderen Arbeitsplatz geändert "
                        "oder gelöscht; er wurde nicht gelöscht. Bitte die Liste neu laden."),
                    DatabaseFault::Changed);
        },
        what);
    const int removed = _current;
    emit rowsAboutToBeRemoved(removed, removed);
    _rows.erase(_rows.begin() + removed);
    // The row that took the deleted one's place becomes current, or the new last row; an empty set
    // gives -1.
    _current = qMin(removed, recordCount() - 1);
    emit rowsRemoved(removed, removed);
    // A window that the last of its rows left reads on, so rows that are there show.
    if (_rows.empty() && windowed()) {
        if (!_atEnd)
            fetchAfter();
        else if (!_atStart)
            fetchPrior();
        _current = _rows.empty() ? -1 : 0;
    }
    emit currentRowChanged(_current);
}

void DataSet::recalculateAll() {
    recalculateRange(0, recordCount() - 1, -1);
}

void DataSet::recalculateRows(int first, int last) {
    first = std::max(first, 0);
    // The range is clipped to the loaded rows. The current row is recalculated as well, even when
    // it lies outside the range.
    last = std::min(last, recordCount() - 1);
    recalculateRange(first, last, _current);
}

// Each recalculated row is compared with its values from before. Signals name only the rows and
// fields that changed: one span over all calculated fields, then one span per field. For example,
// a remaining time changing in rows 3 and 7 gives the span 3 to 7.
void DataSet::recalculateRange(int fromRow, int toRow, int also) {
    const Busy busy(_busy);
    ++_calcPass;
    if (onCalcFields) {
        // The timer recomputes the rows on screen each second; the grid paints again only what
        // changed.
        QVarLengthArray<int, 8> calculated;
        for (const DataField *field : _fields)
            if (field->calculated())
                calculated.append(field->index());
        QVarLengthArray<QVariant, 8> before(calculated.size());
        // Per calculated field the first and last row whose value changed; the next step of a
        // dish changes seldom, its remaining time every second.
        QVarLengthArray<int, 8> firstOf(calculated.size());
        QVarLengthArray<int, 8> lastOf(calculated.size());
        std::fill(firstOf.begin(), firstOf.end(), -1);
        std::fill(lastOf.begin(), lastOf.end(), -1);
        int first = -1;
        int last = -1;
        const auto recalculate = [&](int row) {
            const RowValues &values = _rows[static_cast<size_t>(row)].values;
            for (int i = 0; i < calculated.size(); ++i)
                before[i] = values.at(calculated[i]);
            calculate(row);
            for (int i = 0; i < calculated.size(); ++i) {
                if (_rows[static_cast<size_t>(row)].values.same(calculated[i], before[i]))
                    continue;
                firstOf[i] = firstOf[i] < 0 ? row : std::min(firstOf[i], row);
                lastOf[i] = std::max(lastOf[i], row);
                first = first < 0 ? row : std::min(first, row);
                last = std::max(last, row);
            }
        };
        for (int row = fromRow; row <= toRow; ++row)
            recalculate(row);
        if (also >= 0 && also < recordCount() && (also < fromRow || also > toRow))
            recalculate(also);
        if (first >= 0)
            emit calculatedFieldsChanged(first, last);
        for (int i = 0; i < calculated.size(); ++i)
            if (firstOf[i] >= 0)
                emit calculatedFieldChanged(calculated[i], firstOf[i], lastOf[i]);
        // Sorted by a calculated field (the remaining time), the rows keep their order as the
        // values count on.
        if (first >= 0 && _sortField >= 0 && !windowed() && _state == DataSetState::Browse &&
            _fields.at(static_cast<size_t>(_sortField))->calculated()) {
            refreshSortKeys();
            if (!heldRowsInOrder())
                resortHeldRows();
        }
    }
}
