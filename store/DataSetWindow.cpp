// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed reading of a dataset: a bounded window of rows in the order shown, re-read by key
// ranges, and the sort order that the database or the held rows follow.
#include "store/DataSet.h"
#include "store/FieldFormats.h"
#include "store/SqlConnection.h"
#include "store/StoreExceptions.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>

namespace {

// Picks the statement path in runSelect: unprepared with literals on PostgreSQL, prepared with
// binds on other drivers.
bool isPostgres(const SqlConnection *connection) {
    return connection->driverName() == QLatin1String("QPSQL");
}

// The statement with each "?" outside quotes replaced by its value as a literal that the driver
// quotes and escapes.
QString withLiterals(const QString &sql, const QVariantList &binds, const QSqlDriver *driver) {
    // Text in single or double quotes is copied unchanged until the same quote character closes
    // it, so a "?" there is kept. A "?" beyond the number of binds is also kept. Example: "a = ?
    // AND b = '?'" with [5] gives "a = 5 AND b = '?'".
    QString text;
    text.reserve(sql.size() + binds.size() * 16);
    QChar quote;
    int next = 0;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            text += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            text += c;
            continue;
        }
        if (c == QLatin1Char('?') && next < binds.size()) {
            const QVariant &value = binds.at(next++);
            // The field is typed by the value's own type, so the driver formats it as a number, a
            // quoted text and so on.
            QSqlField field(QString(), value.metaType());
            field.setValue(value);
            text += driver->formatValue(field);
            continue;
        }
        text += c;
    }
    return text;
}

// Order of two stored values of one field: null first, then by value.
int compareStored(const QVariant &a, const QVariant &b) {
    // An invalid value sorts before any valid one, and two invalid values are equal. If either
    // value is a string, both are compared as strings; otherwise both are compared as doubles.
    if (!a.isValid() || !b.isValid())
        return a.isValid() ? 1 : (b.isValid() ? -1 : 0);
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString().compare(b.toString());
    const double x = a.toDouble();
    const double y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Sort keys: a key that is no number comes first, like a null value.
int compareKeys(double a, double b) {
    // Example: compareKeys(NaN, 1.0) is -1 and compareKeys(NaN, NaN) is 0, so NaN keys group at
    // the start like nulls.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) ? (std::isnan(b) ? 0 : -1) : 1;
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

// A batch size below 1 becomes 1. Example: windowRows 100 with batchRows 60 gives a window of 120
// rows.
void DataSet::setWindowed(int windowRows, int batchRows, const QString &orderField) {
    _windowed = true;
    _orderField = orderField;
    _windowBatch = qMax(1, batchRows);
    // The window holds at least two batches, so reading one never drops what was just read.
    _windowRows = qMax(windowRows, 2 * _windowBatch);
}

QString DataSet::sortField() const {
    return _sortField < 0 ? QString() : _fields.at(static_cast<size_t>(_sortField))->fieldName();
}

// Date and date-time parameters are bound as the stored date-time text; a date counts as midnight.
// This way they compare with the column as stored values do. Other values pass unchanged.
QVariantList DataSet::commandBinds() const {
    QVariantList binds;
    for (int i = 0; i < _parameters.count(); ++i) {
        QVariant value = _parameters.value(i);
        if (value.typeId() == QMetaType::QDateTime)
            value = sqlDateTimeText(daysFromDateTime(value.toDateTime()));
        else if (value.typeId() == QMetaType::QDate)
            value = sqlDateTimeText(daysFromDateAndTime(value.toDate(), QTime(0, 0)));
        binds << value;
    }
    return binds;
}

// The anchored texts are used only on the variant driver and only when they were set: after-text
// for anchored > 0, before-text for anchored < 0. Otherwise the variant or base text is used for
// the driver.
QString DataSet::commandPositionalText(int anchored) const {
    const bool variant = !_variantDriver.isEmpty() && _connection->driverName() == _variantDriver;
    if (variant && anchored > 0 && !_afterAnchorText.isEmpty())
        return _afterAnchorText;
    if (variant && anchored < 0 && !_beforeAnchorText.isEmpty())
        return _beforeAnchorText;
    return variant ? _variantParameters.positionalText() : _parameters.positionalText();
}

// Both texts must have the same parameter names in the same order as the base command. The binds
// from commandBinds then fill them alike; otherwise this throws before storing anything.
void DataSet::setDriverAnchorTexts(const QString &afterText, const QString &beforeText) {
    for (const QString &text : {afterText, beforeText}) {
        QueryParameters variant;
        variant.parse(text);
        bool same = variant.count() == _parameters.count();
        for (int i = 0; same && i < variant.count(); ++i)
            same = variant.name(i) == _parameters.name(i);
        if (!same)
            throw DatabaseError(QStringLiteral("%1: die Variante für %2 hat andere Parameter.")
                                    .arg(objectName(), _variantDriver));
    }
    QueryParameters after;
    after.parse(afterText);
    QueryParameters before;
    before.parse(beforeText);
    _afterAnchorText = after.positionalText();
    _beforeAnchorText = before.positionalText();
}

// The start lambda builds a fresh forward-only query on each call, so a retry in startQuery begins
// from nothing.
std::unique_ptr<QSqlQuery> DataSet::runSelect(const QString &sql, const QVariantList &binds) {
    _connection->restoreIfLost();
    _connection->checkDatabaseFile();
    const auto start = [&](std::unique_ptr<QSqlQuery> &query) {
        QSqlDatabase db = _connection->database();
        query = std::make_unique<QSqlQuery>(db);
        query->setForwardOnly(true);
        if (isPostgres(_connection)) {
            // A statement prepared on the server is worked through to its end before the first
            // row comes back; run unprepared, the values go in as literals the driver escapes.
            if (!query->exec(withLiterals(sql, binds, db.driver())))
                return query->lastError();
            return QSqlError();
        }
        // Other drivers prepare the statement and bind the values positionally, in list order.
        if (!query->prepare(sql))
            return query->lastError();
        for (const QVariant &value : binds)
            query->addBindValue(value);
        if (!query->exec())
            return query->lastError();
        return QSqlError();
    };
    return startQuery(start);
}

// Retries once, and only when the connection reports itself lost. Any remaining error drops the
// query and goes through throwChecked, so callers never get a failed query.
std::unique_ptr<QSqlQuery> DataSet::startQuery(const QueryStart &start) {
    std::unique_ptr<QSqlQuery> query;
    QSqlError error = start(query);
    // Reading again is harmless: a server that restarted meanwhile is reached once more.
    if (error.isValid() && _connection->checkLost()) {
        query.reset();
        _connection->restoreIfLost();
        error = start(query);
    }
    if (error.isValid()) {
        query.reset();
        throwChecked(DatabaseError(objectName(), error));
    }
    return query;
}

// Collects all rows. Each one is moved into the vector because readQuery reuses the same Row for
// the next row.
std::vector<DataSet::Row> DataSet::readQuery(const QString &sql, const QVariantList &binds) {
    std::vector<Row> rows;
    readQuery(sql, binds, [&rows](Row &row) {
        rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

// Tries the direct SQLite read first; only -2 from it leads to the QSqlQuery path. That path has
// the same return values: -1 when stopped, otherwise the count.
int DataSet::readQuery(const QString &sql, const QVariantList &binds,
                       const std::function<bool(Row &)> &take) {
    const int read = readSqlite(sql, binds, take);
    if (read != -2)
        return read;
    std::unique_ptr<QSqlQuery> query = runSelect(sql, binds);
    const QVector<int> columns = mapColumns(query->record());
    int count = 0;
    Row row;
    while (query->next()) {
        readRow(*query, columns, row);
        ++count;
        if (!take(row))
            return -1;
    }
    // next() also returns false on an error, so the error is checked after the loop to tell it
    // apart from the end of the result.
    if (query->lastError().isValid())
        throwChecked(DatabaseError(objectName(), query->lastError()));
    return count;
}

// The key is always the last sort term, which makes the order total. Example with sort field Name
// and key ID, descending: "CASE WHEN Name IS NULL THEN 0 ELSE 1 END DESC, Name DESC, ID DESC".
QString DataSet::orderClause(bool ascending, bool datasetOrder) const {
    const QString key = fieldByName(_keyField)->fieldName();
    const QString direction = ascending ? QString() : QStringLiteral(" DESC");
    if (_sortField < 0 || datasetOrder) {
        if (_orderField.isEmpty())
            return key + direction;
        // The index of the order field keeps its rows in key order within equal values.
        return QStringLiteral("%1%2, %3%2").arg(fieldByName(_orderField)->fieldName(), direction, key);
    }
    // Null first in both databases, whose own rules for null differ.
    const QString column = _fields.at(static_cast<size_t>(_sortField))->fieldName();
    return QStringLiteral("CASE WHEN %1 IS NULL THEN 0 ELSE 1 END%2, %1%2, %3%2").arg(column, direction, key);
}

// Selects the rows strictly beyond the anchor in the same (has a value, value, key) order as
// orderClause. Binds are appended in the order their "?" appear in the text.
QString DataSet::keysetCondition(const Row &anchor, bool greater, bool datasetOrder,
                                 QVariantList &binds) const {
    const DataField *key = fieldByName(_keyField);
    const QString keyTest = key->fieldName() + (greater ? QStringLiteral(" > ?") : QStringLiteral(" < ?"));
    const QVariant keyValue = bindValue(key, anchor.values.at(key->index()));
    if (_sortField < 0 || datasetOrder) {
        if (_orderField.isEmpty()) {
            binds << keyValue;
            return keyTest;
        }
        // Written so that the database walks the order field's index from the anchor on.
        const DataField *field = fieldByName(_orderField);
        const QVariant bound = bindValue(field, anchor.values.at(field->index()));
        // Three binds for the three placeholders: the order value twice, then the key.
        binds << bound << bound << keyValue;
        return greater ? QStringLiteral("(%1 >= ? AND (%1 > ? OR %2))").arg(field->fieldName(), keyTest)
                       : QStringLiteral("(%1 <= ? AND (%1 < ? OR %2))").arg(field->fieldName(), keyTest);
    }
    const DataField *field = _fields.at(static_cast<size_t>(_sortField));
    const QString column = field->fieldName();
    const QVariant value = anchor.values.at(field->index());
    // Rows are ordered by (has a value, value, key).
    if (!value.isValid()) {
        binds << keyValue;
        return greater ? QStringLiteral("(%1 IS NOT NULL OR %2)").arg(column, keyTest)
                       : QStringLiteral("(%1 IS NULL AND %2)").arg(column, keyTest);
    }
    const QVariant bound = bindValue(field, value);
    binds << bound << bound << keyValue;
    // Going down also takes every null, since nulls sort below all values.
    return greater ? QStringLiteral("(%1 > ? OR (%1 = ? AND %2))").arg(column, keyTest)
                   : QStringLiteral("(%1 IS NULL OR %1 < ? OR (%1 = ? AND %2))").arg(column, keyTest);
}

// Binds start from the command's own binds because the command's "?" come first in the text, and
// the keyset binds follow. Example: sorted descending and reading forward gives greater = false,
// so the rows are read below the anchor with a descending ORDER BY.
QString DataSet::rowsQuery(const Row *anchor, bool forward, int limit, bool datasetOrder,
                           QVariantList &binds) const {
    const bool shownAscending = _sortField < 0 || datasetOrder || _sortOrder == Qt::AscendingOrder;
    // Forward in the order shown is upward in the (value, key) order when that order ascends.
    const bool greater = forward == shownAscending;
    binds = commandBinds();
    // In the dataset's own order the walk along the order field's index starts at the anchor.
    const int anchored = anchor && (_sortField < 0 || datasetOrder) ? (greater ? 1 : -1) : 0;
    QString sql = QStringLiteral("SELECT * FROM (%1) q").arg(commandPositionalText(anchored));
    if (anchor)
        sql += QStringLiteral(" WHERE ") + keysetCondition(*anchor, greater, datasetOrder, binds);
    // The limit goes into the text as a number, not as a bind.
    sql += QStringLiteral(" ORDER BY %1 LIMIT %2").arg(orderClause(greater, datasetOrder)).arg(limit);
    return sql;
}

std::vector<DataSet::Row> DataSet::readRows(const Row *anchor, bool forward, int limit, bool datasetOrder) {
    QVariantList binds;
    const QString sql = rowsQuery(anchor, forward, limit, datasetOrder, binds);
    return readQuery(sql, binds);
}

// Calculated fields are filled before the views are told. Positions are known (starting at 0) only
// when the window begins at the start of the result. The current row is clamped into the new rows,
// or -1 when there are none.
void DataSet::replaceWindow(std::vector<Row> rows, int current, bool atStart, bool atEnd) {
    calculate(rows);
    emit rowsAboutToBeReplaced();
    _rows = std::move(rows);
    _atStart = atStart;
    _atEnd = atEnd;
    if (atStart)
        knowPositions(0);
    else
        forgetPositions();
    _current = _rows.empty() ? -1 : qBound(0, current, recordCount() - 1);
    emit rowsReplaced();
    emit currentRowChanged(_current);
}

// Example: a batch of 60 reads 30 rows on each side of the anchor. The rows before it come nearest
// first and are reversed. A side shorter than half means the result ends there. The anchor is
// taken as held, not read again, and becomes current.
void DataSet::loadAround(const Row &anchor) {
    checkBrowseMode();
    const int half = qMax(1, _windowBatch / 2);
    std::vector<Row> before = readRows(&anchor, false, half);
    std::vector<Row> after = readRows(&anchor, true, half);
    const bool atStart = static_cast<int>(before.size()) < half;
    const bool atEnd = static_cast<int>(after.size()) < half;
    std::vector<Row> rows;
    rows.reserve(before.size() + 1 + after.size());
    rows.insert(rows.end(), std::make_move_iterator(before.rbegin()), std::make_move_iterator(before.rend()));
    rows.push_back(anchor);
    rows.back().isNew = false;
    rows.insert(rows.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
    const int current = static_cast<int>(before.size());
    replaceWindow(std::move(rows), current, atStart, atEnd);
}

// The last stored row anchors the read; rows not yet stored are skipped. A batch shorter than full
// marks the end. Returns how many rows were dropped from the front to keep the window's size.
int DataSet::fetchAfter() {
    if (!windowed() || _atEnd)
        return 0;
    // A row inserted and not yet stored has no key to read on from.
    const Row *anchor = nullptr;
    for (auto it = _rows.rbegin(); it != _rows.rend() && !anchor; ++it)
        if (!it->isNew)
            anchor = &*it;
    std::vector<Row> rows = readRows(anchor, true, _windowBatch);
    _atEnd = static_cast<int>(rows.size()) < _windowBatch;
    appendRows(std::move(rows));
    return trimFront();
}

int DataSet::fetchPrior() {
    if (!hasRowsBefore())
        return 0;
    const Busy busy(_busy);
    const Row *anchor = nullptr;
    for (auto it = _rows.begin(); it != _rows.end() && !anchor; ++it)
        if (!it->isNew)
            anchor = &*it;
    // Read downward from the first stored row, so the rows come nearest first and are reversed
    // before insertion.
    std::vector<Row> rows = readRows(anchor, false, _windowBatch);
    _atStart = static_cast<int>(rows.size()) < _windowBatch;
    const int count = static_cast<int>(rows.size());
    // Nothing is inserted, but reaching the start makes the positions known from 0.
    if (count == 0) {
        if (_atStart)
            knowPositions(0);
        return 0;
    }
    std::reverse(rows.begin(), rows.end());
    calculate(rows);
    emit rowsAboutToBeInserted(0, count - 1);
    _rows.insert(_rows.begin(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    // Shifting by the inserted count keeps the same row current.
    if (_current >= 0)
        _current += count;
    if (_atStart)
        knowPositions(0);
    else
        shiftPositions(-count);
    emit rowsInserted(0, count - 1);
    emit currentRowChanged(_current);
    trimBack();
    return count;
}

bool DataSet::editing() const {
    return _state == DataSetState::Edit || _state == DataSetState::Insert;
}

// Example: a window of 120 holding 150 rows, with row 10 being edited: the excess is min(30, 10) =
// 10 rows.
int DataSet::trimFront() {
    int excess = recordCount() - _windowRows;
    // A row being edited stays, and the rows after it: the window is that much larger until the
    // change is saved or dropped.
    if (editing() && _current >= 0)
        excess = qMin(excess, _current);
    if (excess <= 0)
        return 0;
    emit rowsAboutToBeRemoved(0, excess - 1);
    _rows.erase(_rows.begin(), _rows.begin() + excess);
    // Rows were dropped, so the result now has rows before the window.
    _atStart = false;
    if (_current >= 0)
        _current = qMax(0, _current - excess);
    // The first held row now lies `excess` rows further into the result.
    shiftPositions(excess);
    emit rowsRemoved(0, excess - 1);
    emit currentRowChanged(_current);
    return excess;
}

// Example: 150 rows in a window of 120, with row 140 being edited: the excess is min(30, 9) = 9,
// so the edited row stays.
void DataSet::trimBack() {
    const int count = recordCount();
    int excess = count - _windowRows;
    if (editing() && _current >= 0)
        excess = qMin(excess, count - 1 - _current);
    if (excess <= 0)
        return;
    emit rowsAboutToBeRemoved(count - excess, count - 1);
    _rows.erase(_rows.end() - excess, _rows.end());
    _atEnd = false;
    if (_current >= recordCount())
        _current = recordCount() - 1;
    emit rowsRemoved(count - excess, count - 1);
    emit currentRowChanged(_current);
}

// --- positions in the whole result ---

qint64 DataSet::resultPosition(int row) const {
    // Returns -1 for a row outside the window, or while the window's first position is still
    // unknown.
    if (row < 0 || row >= recordCount())
        return -1;
    if (!windowed())
        return row;
    return _firstPosition < 0 ? -1 : _firstPosition + row;
}

// A first position of -1 means unknown. Any counting under way is reset.
void DataSet::knowPositions(qint64 firstPosition) {
    _firstPosition = firstPosition;
    _windowShift = 0;
    _countStarted = false;
    _counted = 0;
    _positionAnchor = Row();
    _countedUpTo = Row();
}

// The first stored row becomes the anchor for counting. The shift is minus its index in the
// window: with k new rows before it and N result rows before it, row 0 comes out at N - k. With no
// stored row, positions start at 0.
void DataSet::forgetPositions() {
    const auto anchor = std::find_if(_rows.begin(), _rows.end(), [](const Row &row) { return !row.isNew; });
    if (anchor == _rows.end()) {
        knowPositions(0);
        return;
    }
    knowPositions(-1);
    // The rows before the first held one are counted; rows held before it (none but new ones)
    // are added.
    _positionAnchor = *anchor;
    _windowShift = -static_cast<qint64>(anchor - _rows.begin());
}

// While positions are unknown, the shift accumulates and is added once counting ends. Example:
// trimming 30 rows from the front during a count adds 30.
void DataSet::shiftPositions(qint64 rows) {
    if (_firstPosition >= 0)
        _firstPosition += rows;
    else
        _windowShift += rows;
}

// `after` false means the rows shown before the anchor, whatever the sort direction.
QString DataSet::shownOrderCondition(const Row &anchor, bool after, QVariantList &binds) const {
    const bool shownAscending = _sortField < 0 || _sortOrder == Qt::AscendingOrder;
    return keysetCondition(anchor, after == shownAscending, false, binds);
}

// Counts the rows before the anchor in steps. Returns false while more steps remain and true once
// positions are known. Example with steps of 1000 and 2500 rows before the anchor: the first two
// calls each find a row 1000 further on. The third finds none and counts the 500 left, giving
// 2500.
bool DataSet::countPositions(int rows) {
    if (positionsKnown())
        return true;
    rows = qMax(1, rows);
    const bool shownAscending = _sortField < 0 || _sortOrder == Qt::AscendingOrder;
    // Walked from the start of the result (or from where the last step ended) along the order's
    // index; in the dataset's own order the variant text leaves the lower bound to that walk.
    const int anchored = _countStarted && _sortField < 0 ? 1 : 0;
    QVariantList binds = commandBinds();
    QString condition = shownOrderCondition(_positionAnchor, false, binds);
    if (_countStarted)
        condition += QStringLiteral(" AND ") + shownOrderCondition(_countedUpTo, true, binds);
    const QString from =
        QStringLiteral("FROM (%1) q WHERE %2").arg(commandPositionalText(anchored), condition);
    // The row `rows` further on, when there is one: a whole step of rows lies before it.
    std::vector<Row> found = readQuery(QStringLiteral("SELECT * %1 ORDER BY %2 LIMIT 1 OFFSET %3")
                                           .arg(from, orderClause(shownAscending, false))
                                           .arg(rows - 1),
                                       binds);
    // The row found is the last of a full step, so it is included in `_counted` and the next step
    // starts after it.
    if (!found.empty()) {
        _counted += rows;
        _countedUpTo = std::move(found.front());
        _countStarted = true;
        return false;
    }
    std::unique_ptr<QSqlQuery> query = runSelect(QStringLiteral("SELECT COUNT(*) ") + from, binds);
    if (!query->next())
        throwChecked(DatabaseError(objectName(), query->lastError()));
    // The rows before the anchor, plus the accumulated shift of the window, give the first held
    // row's position.
    const qint64 counted = _counted + query->value(0).toLongLong();
    knowPositions(counted + _windowShift);
    emit positionsFound();
    return true;
}

// Returns false when no row matches. The match must agree on being null as well as on value.
bool DataSet::locateInWindow(const DataField *field, const QVariant &wanted) {
    const auto findHeld = [&] {
        for (int row = 0; row < recordCount(); ++row)
            if (_rows[static_cast<size_t>(row)].values.at(field->index()) == wanted &&
                _rows[static_cast<size_t>(row)].values.at(field->index()).isValid() == wanted.isValid())
                return row;
        return -1;
    };
    // A calculated field cannot be queried, so only the held rows are searched.
    if (field->calculated()) {
        const int row = findHeld();
        if (row >= 0)
            moveTo(row);
        return row >= 0;
    }
    // The first match in the order shown, wherever it is in the result.
    QVariantList binds = commandBinds();
    QString condition;
    if (!wanted.isValid()) {
        condition = field->fieldName() + QStringLiteral(" IS NULL");
    } else {
        condition = field->fieldName() + QStringLiteral(" = ?");
        binds << bindValue(field, wanted);
    }
    const bool ascending = _sortField < 0 || _sortOrder == Qt::AscendingOrder;
    const QString sql = QStringLiteral("SELECT * FROM (%1) q WHERE %2 ORDER BY %3 LIMIT 1")
                            .arg(commandPositionalText(), condition, orderClause(ascending, false));
    std::vector<Row> found = readQuery(sql, binds);
    if (found.empty())
        return false;
    const DataField *key = fieldByName(_keyField);
    const QVariant id = found.front().values.at(key->index());
    // The match is found by key among the held rows. If it is not held, the window is reloaded
    // around it.
    for (int row = 0; row < recordCount(); ++row) {
        if (_rows[static_cast<size_t>(row)].values.at(key->index()) == id) {
            moveTo(row);
            return true;
        }
    }
    loadAround(found.front());
    return true;
}

// Precomputes each row's numeric sort key from its values, so that rowBefore compares doubles
// instead of stored values.
void DataSet::refreshSortKeys() {
    if (_sortField < 0)
        return;
    const DataField *field = _fields.at(static_cast<size_t>(_sortField));
    if (!field->hasSortKeys())
        return;
    const DataField::SortKey key = field->sortKey();
    for (Row &row : _rows)
        row.sortKey = key(row.values);
}

void DataSet::sortHeldRows() {
    refreshSortKeys();
    std::stable_sort(_rows.begin(), _rows.end(),
                     [this](const Row &a, const Row &b) { return rowBefore(a, b); });
}

// An empty name goes back to the dataset's order. The check for a calculated field throws before
// anything changes. An inactive dataset only stores the order. A windowed one reloads around the
// current stored row, or reads the first batch. Any other dataset reads all rows and sorts them in
// memory.
void DataSet::setSortOrder(const QString &fieldName, Qt::SortOrder order) {
    const int field = fieldName.isEmpty() ? -1 : fieldByName(fieldName)->index();
    const Busy busy(_busy);
    if (active())
        checkBrowseMode();
    if (windowed() && field >= 0 && _fields.at(static_cast<size_t>(field))->calculated())
        throw DatabaseError(
            QStringLiteral("%1: nach dem berechneten Feld '%2' kann die Datenbank nicht sortieren.")
                .arg(objectName(), fieldName));
    _sortField = field;
    _sortOrder = order;
    if (!active())
        return;
    if (windowed()) {
        // The current row keeps its place as the anchor of the window in the new order.
        if (_current >= 0 && !_rows[static_cast<size_t>(_current)].isNew) {
            const Row anchor = _rows[static_cast<size_t>(_current)];
            loadAround(anchor);
        } else {
            std::vector<Row> rows = readRows(nullptr, true, _windowBatch);
            const bool atEnd = static_cast<int>(rows.size()) < _windowBatch;
            replaceWindow(std::move(rows), 0, true, atEnd);
        }
        return;
    }
    fetchAll();
    resortHeldRows();
}

// The current row is found again by its sequence number, so it stays current after sorting.
void DataSet::resortHeldRows() {
    const qint64 currentSeq = _current >= 0 ? _rows[static_cast<size_t>(_current)].seq : -1;
    emit rowsAboutToBeReplaced();
    sortHeldRows();
    for (int row = 0; row < recordCount(); ++row)
        if (_rows[static_cast<size_t>(row)].seq == currentSeq)
            _current = row;
    emit rowsReplaced();
    emit currentRowChanged(_current);
}

// True for zero or one rows.
bool DataSet::heldRowsInOrder() const {
    for (size_t row = 1; row < _rows.size(); ++row)
        if (rowBefore(_rows[row], _rows[row - 1]))
            return false;
    return true;
}

// Ties, and the case of no sort field, fall back on the read order by sequence number. When
// descending by a field, that order is reversed too: equal values with seq 5 and 3 put seq 5
// first.
bool DataSet::rowBefore(const Row &a, const Row &b) const {
    const int field = _sortField;
    const bool descending = _sortOrder == Qt::DescendingOrder;
    if (field >= 0) {
        const int order = _fields.at(static_cast<size_t>(field))->hasSortKeys()
                              ? compareKeys(a.sortKey, b.sortKey)
                              : compareStored(a.values.at(field), b.values.at(field));
        if (order != 0)
            return descending ? order > 0 : order < 0;
    }
    return descending && field >= 0 ? a.seq > b.seq : a.seq < b.seq;
}

// One vector is reused for every row, so a visitor that keeps the values must copy them.
bool DataSet::forEachRow(RowOrder order, const std::function<bool(const QVector<QVariant> &)> &visit) {
    QVector<QVariant> values;
    return forEachStoredRow(order, [&](const RowValues &stored) {
        values.resize(stored.size());
        for (int i = 0; i < stored.size(); ++i)
            values[i] = stored.at(i);
        return visit(values);
    });
}

// Visits nothing and returns true when inactive. Returns false as soon as the visitor does.
bool DataSet::forEachStoredRow(RowOrder order, const std::function<bool(const RowValues &)> &visit) {
    if (!active())
        return true;
    const bool datasetOrder = order == RowOrder::Dataset;
    // Without a window, all rows are read and visited through an index list, so the held rows keep
    // their order. Dataset order sorts the indices by sequence number.
    if (!windowed()) {
        fetchAll();
        std::vector<int> rows(static_cast<size_t>(recordCount()));
        for (int row = 0; row < recordCount(); ++row)
            rows[static_cast<size_t>(row)] = row;
        if (datasetOrder && _sortField >= 0)
            std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) {
                return _rows[static_cast<size_t>(a)].seq < _rows[static_cast<size_t>(b)].seq;
            });
        for (const int row : rows)
            if (!visit(_rows[static_cast<size_t>(row)].values))
                return false;
        return true;
    }
    // Read on by key ranges beside the window, which stays as it is; each row is handed on as it
    // comes, so only one is held.
    Row last;
    bool started = false;
    for (;;) {
        QVariantList binds;
        const QString sql = rowsQuery(started ? &last : nullptr, true, _readAllBatch, datasetOrder, binds);
        const int count = readQuery(sql, binds, [&](Row &row) {
            if (!visit(row.values))
                return false;
            // The last row read is the anchor of the next batch; swapped, not copied.
            std::swap(last.values, row.values);
            return true;
        });
        if (count < 0)
            return false;
        // A full batch leads to one more read, which may come back empty.
        if (count < _readAllBatch)
            return true;
        started = true;
    }
}
