// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a dataset's rows on SQLite straight from the library, on the connection Qt's driver
// opened: each cell goes from the statement into the row's block, without a QVariant and a
// UTF-16 copy made by the library per cell (a month of the archive is 30,000 rows of 16 cells).

#include "store/DataSet.h"
#include "store/FieldFormats.h"
#include "store/SqlConnection.h"
#include "store/SqliteHandle.h"

#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

namespace {

// Builds the error from SQLite's last message on this connection, read as UTF-16, with the result
// code as the native error code. A null message gives an empty text.
QSqlError sqliteError(sqlite3 *handle, int code, const QString &what) {
    const auto *message = static_cast<const char16_t *>(sqlite3_errmsg16(handle));
    return QSqlError(what, message ? QString::fromUtf16(message) : QString(), QSqlError::StatementError,
                     QString::number(code));
}

// As Qt's driver binds: null values (also a null text) as NULL, numbers as numbers, the rest as
// text.
int bindSlot(sqlite3_stmt *statement, int slot, const QVariant &value) {
    // Only a null QString or QByteArray binds NULL. An empty but non-null one stays an empty text
    // or blob, so "" and a default-constructed QString are stored differently.
    const bool null = !value.isValid() || value.isNull() ||
                      (value.typeId() == QMetaType::QString && value.toString().isNull()) ||
                      (value.typeId() == QMetaType::QByteArray && value.toByteArray().isNull());
    if (null)
        return sqlite3_bind_null(statement, slot);
    // Bool and Int bind as 32-bit integers. UInt goes through the 64-bit call because its range
    // does not fit an int.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
        return sqlite3_bind_int(statement, slot, value.toInt());
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(statement, slot, value.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, slot, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes. The local `bytes` is gone before the
        // statement is stepped.
        return sqlite3_bind_blob(statement, slot, bytes.constData(), static_cast<int>(bytes.size()),
                                 SQLITE_TRANSIENT);
    }
    default: {
        const QString text = value.toString();
        // The length is in bytes, two per UTF-16 unit: "abc" binds 6 bytes.
        return sqlite3_bind_text16(statement, slot, text.utf16(), static_cast<int>(text.size() * 2),
                                   SQLITE_TRANSIENT);
    }
    }
}

// True when no byte has its high bit set, and also for a length of 0. For such text each UTF-8
// byte is also its UTF-16 unit, so callers can widen byte by byte.
bool isAscii(const char *text, int length) {
    for (int i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

// A text cell as Qt's driver reads it: converted to UTF-16 by SQLite.
QString textOf(sqlite3_stmt *statement, int column) {
    // The text is fetched in UTF-16 before its byte count is asked. That way the count is of the
    // UTF-16 form, and halving it gives the number of units.
    const auto *text = static_cast<const char16_t *>(sqlite3_column_text16(statement, column));
    return QString::fromUtf16(text, sqlite3_column_bytes16(statement, column) / 2);
}

// The cell as Qt's driver gives it (for the rare cell that is not of its field's own kind).
QVariant driverValue(sqlite3_stmt *statement, int column) {
    // Integers come back as qlonglong whatever the field's width, and an SQL NULL comes back as an
    // invalid QVariant.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_TEXT:
        return QVariant(textOf(statement, column));
    default:
        return QVariant();
    }
}

// Owns the prepared statement so that it is finalized on every way out of readSqlite, including a
// throw from throwChecked. Copying is deleted so the statement is never finalized twice.
struct Statement {
    sqlite3_stmt *statement = nullptr;
    Statement() = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement() { sqlite3_finalize(statement); }
};

} // namespace

// Returns -2 when this path cannot be used (another driver, or no native handle), so that
// readQuery falls back to QSqlQuery. Returns -1 when `take` stops the reading, and otherwise the
// number of rows read. Statement, bind and step errors go through throwChecked.
int DataSet::readSqlite(const QString &sql, const QVariantList &binds,
                        const std::function<bool(Row &)> &take) {
    if (_connection->driverName() != QLatin1String("QSQLITE"))
        return -2;
    // Same order as runSelect: the connection is restored and its file checked before the native
    // handle is taken from it.
    _connection->restoreIfLost();
    _connection->checkDatabaseFile();
    sqlite3 *handle = sqliteHandle(_connection->database());
    if (!handle)
        return -2;
    Statement statement;
    // The statement text's length is given in bytes, twice its UTF-16 size.
    int code = sqlite3_prepare16_v2(handle, sql.utf16(), static_cast<int>(sql.size() * 2),
                                    &statement.statement, nullptr);
    if (code != SQLITE_OK)
        throwChecked(DatabaseError(objectName(),
                                   sqliteError(handle, code, QStringLiteral("Unable to execute statement"))));
    // SQLite numbers its parameter slots from 1, so bind i goes to slot i + 1.
    for (int i = 0; i < binds.size(); ++i) {
        code = bindSlot(statement.statement, i + 1, binds.at(i));
        if (code != SQLITE_OK)
            throwChecked(DatabaseError(
                objectName(), sqliteError(handle, code, QStringLiteral("Unable to bind parameters"))));
    }
    // The column of each stored field, names compared without case.
    QVector<int> columns(static_cast<int>(_fields.size()), -1);
    const int columnCount = sqlite3_column_count(statement.statement);
    // Calculated fields keep -1, since they have no column. A stored field takes the first column
    // whose name matches it without regard to case.
    for (const DataField *field : _fields) {
        if (field->calculated())
            continue;
        for (int column = 0; column < columnCount; ++column) {
            const auto *name =
                static_cast<const char16_t *>(sqlite3_column_name16(statement.statement, column));
            if (name && QStringView(name).compare(field->fieldName(), Qt::CaseInsensitive) == 0) {
                columns[field->index()] = column;
                break;
            }
        }
        // A stored field without a column is thrown directly, not through throwChecked.
        if (columns[field->index()] < 0)
            throw DatabaseError(
                QStringLiteral("%1: Feld '%2' nicht gefunden.").arg(objectName(), field->fieldName()));
    }
    int count = 0;
    // One Row is reused for every result row. `take` may move its values out, since each row's
    // values are rebuilt.
    Row row;
    for (;;) {
        code = sqlite3_step(statement.statement);
        if (code == SQLITE_DONE)
            return count;
        // Any code other than SQLITE_ROW or SQLITE_DONE is an error of the step.
        if (code != SQLITE_ROW)
            throwChecked(DatabaseError(objectName(),
                                       sqliteError(handle, code, QStringLiteral("Unable to fetch row"))));
        readSqliteRow(statement.statement, columns, row);
        ++count;
        // An early stop needs no cleanup here: the Statement's destructor finalizes the query.
        if (!take(row))
            return -1;
    }
}

// Null cells and calculated fields leave their slot unset in the builder. Each row read gets the
// next sequence number, the order rowBefore falls back on.
void DataSet::readSqliteRow(sqlite3_stmt *statement, const QVector<int> &columns, Row &row) {
    RowValues::Builder &target = _rowBuilder;
    target.start(static_cast<int>(_fields.size()));
    row.seq = _nextSeq++;
    for (const DataField *field : _fields) {
        if (field->calculated())
            continue;
        const int index = field->index();
        const int column = columns.at(index);
        const int type = sqlite3_column_type(statement, column);
        if (type == SQLITE_NULL)
            continue;
        // Each case takes the cell directly when its stored type fits the field. A cell of another
        // kind leaves the switch to storeRead; for example, a TEXT "12" in an Integer field.
        switch (field->dataType()) {
        case FieldType::Integer:
        case FieldType::SmallInt:
            if (type == SQLITE_INTEGER) {
                // The 64-bit value is narrowed to int for Integer and SmallInt fields.
                target.setInt(index, static_cast<int>(sqlite3_column_int64(statement, column)));
                continue;
            }
            break;
        case FieldType::Float:
            // An INTEGER cell in a Float field is read as a double by SQLite.
            if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
                target.setDouble(index, sqlite3_column_double(statement, column));
                continue;
            }
            break;
        case FieldType::DateTime:
            if (type == SQLITE_TEXT) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
                const int length = sqlite3_column_bytes(statement, column);
                // The stored form "yyyy-MM-dd hh:mm:ss.zzz", read without a heap copy.
                char16_t wide[32];
                // ASCII text of at most 32 bytes is widened in place into the stack buffer; the
                // 23-character stored form fits. Text that does not parse leaves the cell unset.
                // Longer or non-ASCII text falls through to storeRead.
                if (length <= 32 && isAscii(text, length)) {
                    for (int i = 0; i < length; ++i)
                        wide[i] = static_cast<unsigned char>(text[i]);
                    if (const auto days = parseSqlDateTime(QStringView(wide, length)))
                        target.setDouble(index, *days);
                    continue;
                }
            }
            break;
        case FieldType::String:
        case FieldType::Memo:
            if (type == SQLITE_TEXT) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
                const int length = sqlite3_column_bytes(statement, column);
                // ASCII text is handed on as its bytes without conversion. Any other text is
                // converted to UTF-16 by SQLite first.
                if (isAscii(text, length))
                    target.setAscii(index, text, length);
                else
                    target.setText(index, textOf(statement, column));
                continue;
            }
            break;
        }
        // Reached only by a cell whose stored type did not fit its field's fast path.
        storeRead(target, field, driverValue(statement, column));
    }
    row.values = target.take();
}
