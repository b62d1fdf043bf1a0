// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/RowValues.h"
#include "store/StoreExceptions.h"
#include "support/DateTimeHelpers.h"

#include <QObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class QSqlError;
class DataSet;
class SqlConnection;
struct sqlite3_stmt;

enum class FieldType { Integer, SmallInt, Float, DateTime, String, Memo };

// The display text of a stored value of a field of `type` with `displayFormat`: the one formatter
// that the grid, reports, export and the clipboard share. Null gives the empty text.
QString fieldDisplayText(FieldType type, const QString &displayFormat, const QVariant &stored);
enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields };

// One column of a dataset (a persistent field object): name, type, size, display format and
// label. Its value accessors read and write the dataset's current row, or the row whose
// calculated fields are being computed.
class DataField : public QObject {
    Q_OBJECT

public:
    DataField(DataSet *dataSet, const QString &objectName, const QString &fieldName, FieldType type, int size,
              bool calculated);

    DataSet *dataSet() const { return _dataSet; }
    QString fieldName() const { return _fieldName; }
    FieldType dataType() const { return _type; }
    int size() const { return _size; }
    bool calculated() const { return _calculated; }
    int index() const { return _index; }

    QString displayFormat() const { return _displayFormat; }
    void setDisplayFormat(const QString &format) { _displayFormat = format; }
    QString displayLabel() const { return _displayLabel; }
    void setDisplayLabel(const QString &label);
    bool readOnly() const { return _readOnly; }
    void setReadOnly(bool readOnly) { _readOnly = readOnly; }
    // A column that a database without Quarvel's schema management (an Access file used as it
    // is) may lack, as one that a later schema step added. Where the table lacks it, the field
    // stays empty, a value given to it is dropped and no statement the dataset writes names it.
    // Elsewhere a missing column is an error, as for any other field.
    bool optionalColumn() const { return _optionalColumn; }
    void setOptionalColumn(bool optional) { _optionalColumn = optional; }
    // Whether the table holds the field's column, as the dataset's last read found it.
    bool inTable() const { return _inTable; }
    // Sorting by this field compares a number per row instead of the field's own value: a text
    // made from a number (a remaining time) sorts as that number. `keys` is asked once per sort
    // (so it can read the clock once) and gives the function that maps a row's stored values
    // to its number.
    using SortKey = std::function<double(const RowValues &row)>;
    using SortKeys = std::function<SortKey()>;
    void setSortKeys(SortKeys keys) { _sortKeys = std::move(keys); }
    bool hasSortKeys() const { return static_cast<bool>(_sortKeys); }
    SortKey sortKey() const { return _sortKeys(); }

    // Value of the current row: null, or int (Integer, SmallInt), double (Float), QDateTime
    // (DateTime, local time), QString (String, Memo).
    QVariant value() const;
    void setValue(const QVariant &value);
    bool isNull() const;
    void clear() { setValue(QVariant()); }
    // Null reads as 0 and as the empty text, like the program has always done.
    double asFloat() const;
    void setAsFloat(double value) { setValue(value); }
    int asInteger() const;
    void setAsInteger(int value) { setValue(value); }
    QString asString() const;
    void setAsString(const QString &value) { setValue(value); }
    OleDateTime asDateTime() const;
    void setAsDateTime(OleDateTime value);
    // The value as shown: display format for numbers, the regional date-time text, empty for null.
    QString displayText() const;
    // While the row is edited: the display text of the value it had before the edit.
    QString oldDisplayText() const;

    // The stored form of a value of this field (see DataSet) and its display text.
    QVariant normalise(const QVariant &value) const;
    QVariant toPublic(const QVariant &stored) const;
    QString displayTextOf(const QVariant &stored) const;

signals:
    void displayLabelChanged();

private:
    friend class DataSet;

    DataSet *_dataSet;
    QString _fieldName;
    FieldType _type;
    int _size;
    bool _calculated;
    int _index = -1;
    QString _displayFormat;
    QString _displayLabel;
    bool _readOnly = false;
    bool _optionalColumn = false;
    bool _inTable = true;
    SortKeys _sortKeys;
};

// The positional parameter slots of a command text: one slot per placeholder ":name" in order of
// occurrence. Slots that share a name always carry the same value.
class QueryParameters {
public:
    void parse(const QString &commandText);
    int count() const { return static_cast<int>(_names.size()); }
    QString name(int slot) const { return _names.at(slot); }
    QVariant value(int slot) const { return _values.at(slot); }
    // Sets the slot and every other slot of the same name.
    void setValue(int slot, const QVariant &value);
    void setParameter(const QString &name, const QVariant &value);
    // The command text with each placeholder replaced by "?".
    QString positionalText() const { return _positionalText; }

private:
    QStringList _names;
    QVector<QVariant> _values;
    QString _positionalText;
};

// A client-side static cursor over one query of table rows: the fetched rows, a current row, a
// state (browse, edit, insert) and field objects, with calculated fields filled by a callback.
// Post writes only the changed stored columns, with an optimistic check: the update matches the
// row's values as they were read, so a row that another workstation changed meanwhile is not
// overwritten (the post fails with a clear message). A post with nothing changed writes nothing.
// A lazy dataset reads its result a batch at a time on a connection of its own.
class DataSet : public QObject {
    Q_OBJECT

public:
    explicit DataSet(const QString &objectName, QObject *parent = nullptr);
    ~DataSet() override;

    void setConnection(SqlConnection *connection);
    SqlConnection *connection() const { return _connection; }
    void setCommandText(const QString &text);
    QString commandText() const { return _commandText; }
    QueryParameters &parameters() { return _parameters; }
    // The text actually run on one driver instead of CommandText, with the same placeholders in
    // the same order (a variant that steers that database's query planner).
    void setDriverCommandText(const QString &driverName, const QString &text);
    // For a windowed dataset on that driver: the variant texts for reads on after and before a
    // row in the dataset's own order, which leave the query's own bound on that side of the order
    // field to the anchor's (a planner that has two lower bounds may take the wider one).
    void setDriverAnchorTexts(const QString &afterText, const QString &beforeText);
    // The table that posts write to, and its key column (assigned by the database).
    void setUpdateTable(const QString &table, const QString &keyField);
    void setLazyFetch(bool lazy, int batchSize = 256);
    // A windowed dataset keeps at most `windowRows` rows of its result around what is shown and
    // reads further rows `batchRows` at a time by key ranges, in the order shown (the sort field,
    // then the key). A result of any size so takes bounded memory, and its last rows are reached
    // without reading the ones before. Its own order is `orderField` (a field the query never
    // leaves empty, best one with an index), then the key. SQLite and PostgreSQL; other drivers
    // read lazily instead.
    void setWindowed(int windowRows, int batchRows, const QString &orderField = QString());
    // Open and windowed.
    bool windowed() const { return _windowActive && active(); }

    // Sorts the rows by a field (the key breaks ties); an empty name goes back to the dataset's
    // own order. A windowed dataset has the database sort every row of its query; the others
    // sort the rows they hold. A pending change is posted first. Kept across Close and Open.
    void setSortOrder(const QString &fieldName, Qt::SortOrder order);
    QString sortField() const;
    Qt::SortOrder sortOrder() const { return _sortOrder; }

    DataField *addField(const QString &fieldName, FieldType type, int size = 0, bool calculated = false);
    const std::vector<DataField *> &fields() const { return _fields; }
    DataField *findField(const QString &fieldName) const;
    DataField *fieldByName(const QString &fieldName) const;

    std::function<void(DataSet *)> onCalcFields;

    void open();
    // Posts a pending change first, so closing (also to refresh) loses nothing typed.
    void close();
    bool active() const { return _state != DataSetState::Inactive; }
    void setActive(bool active);
    DataSetState state() const { return _state; }

    int recordCount() const { return static_cast<int>(_rows.size()); }
    bool isEmpty() const { return _rows.empty(); }
    // Index of the current row, -1 when there is none.
    int currentRow() const { return _current; }
    // Moves to a row of the rows held; a windowed dataset reads on past either end of its window
    // (which shifts the row numbers: currentRow() tells where the move ended).
    void moveTo(int row);
    // The first and the last row of the whole result.
    void first();
    void last();
    void next();
    // Rows after the last one held.
    bool canFetchMore() const { return _pending != nullptr || (windowed() && !_atEnd); }
    // Rows before the first one held (windowed only).
    bool hasRowsBefore() const { return windowed() && !_atStart; }
    void fetchMore();
    // Reads the rows before the window (windowed only); returns how many came.
    int fetchPrior();
    // Reads to the end of the result (for a windowed dataset: its window ends there).
    void fetchAll();
    // A change of the held rows is under way (between its two signals, or in the operation that
    // makes it). Whatever a slot of those signals asks for then (reading more rows, another
    // current row) is not done: the rows are not to change again in the middle of a change.
    bool changingRows() const { return _busy > 0; }

    // The place of held row `row` in the whole result in the order shown, from 0; -1 while it is
    // not known. It is known for a result read from its start; after a jump of the window ("Last",
    // a locate or a new order read around a row) countPositions finds it.
    qint64 resultPosition(int row) const;
    bool positionsKnown() const { return !active() || _firstPosition >= 0; }
    // Counts up to `rows` more rows of the result before the held ones; true once the positions
    // are known (then positionsFound is said). A step at a time, so a long count never stops the
    // program for long.
    bool countPositions(int rows);

    // Every row of the result, whatever the dataset holds, in the dataset's own order or in the
    // order shown; `visit` gets the stored values of each and returns false to stop (then so does
    // this). The window and the current row stay as they are.
    enum class RowOrder { Dataset, Shown };
    bool forEachRow(RowOrder order, const std::function<bool(const QVector<QVariant> &values)> &visit);
    // The same, each row handed on as it is held (no value copied): for long reads.
    bool forEachStoredRow(RowOrder order, const std::function<bool(const RowValues &values)> &visit);
    // Rows a windowed dataset reads at a time for forEachRow (4096; tests take fewer).
    void setReadAllBatch(int rows) { _readAllBatch = qMax(1, rows); }

    bool locate(const QString &fieldName, const QVariant &value);

    void edit();
    void insert();
    void post();
    // A write that belongs with the next post of an edited row (a row of another table that
    // records the change): it runs in that post's transaction after the row's update, so both are
    // stored or neither. The next post or cancel spends it, whatever comes of it.
    void setNextPostCompanion(std::function<void(QSqlDatabase db)> write);
    void cancel();
    void deleteRow();
    bool modified() const;
    // The stored (not calculated) fields whose value differs from what was read, while editing.
    QList<DataField *> changedFields() const;
    // Computes the calculated fields of every row again and announces the rows whose calculated
    // values changed.
    void recalculateAll();
    // The same for held rows `first` to `last` (clamped to the rows held; none when last < first)
    // and the current row, which a bound field shows: for values that change with the time alone,
    // where only the rows on screen need them now.
    void recalculateRows(int first, int last);

    QVariant storedValue(int row, int fieldIndex) const;
    QString displayText(int row, int fieldIndex) const;
    // Counts the passes over rows that compute calculated fields (opening, fetching a batch,
    // after a post), so a handler can take values such as the time once per pass.
    quint64 calcPass() const { return _calcPass; }

signals:
    void opened();
    void closed();
    // Changes of the held rows come in pairs, as a table model announces them: the first signal
    // before anything changes, the second once the change is made (with the current row already
    // where it ends up). Rows `first` to `last` come in at that place (the rows from `first` on
    // move down) ...
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    // ... rows `first` to `last` go (numbers before they go) ...
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    // ... or every row held is replaced (opening, closing, a jump of the window, a new order).
    void rowsAboutToBeReplaced();
    void rowsReplaced();
    void rowChanged(int row);
    // Rows `first` to `last` hold rows whose calculated fields changed (and only those fields of
    // them); a pass that changes nothing says nothing.
    void calculatedFieldsChanged(int first, int last);
    // The same for one calculated field: rows `first` to `last` hold every row whose value of
    // field `field` changed. Said after calculatedFieldsChanged, for each field that changed.
    void calculatedFieldChanged(int field, int first, int last);
    void currentRowChanged(int row);
    void stateChanged();
    // The positions of the held rows in the whole result became known (countPositions found them).
    void positionsFound();

private:
    friend class DataField;
    // Marks an operation that may change the held rows (see changingRows).
    class Busy {
    public:
        explicit Busy(int &depth)
            : _depth(depth) {
            ++_depth;
        }
        ~Busy() { --_depth; }
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

    private:
        int &_depth;
    };

    struct Row {
        RowValues values;
        // Place in the dataset's own order.
        qint64 seq = 0;
        bool isNew = false;
        // The sort field's key for this row, where the field has one (refreshSortKeys).
        double sortKey = 0;
    };

    QVariant value(int fieldIndex) const;
    void setFieldValue(DataField *field, const QVariant &stored);
    void checkActive() const;
    void checkBrowseMode();
    void setState(DataSetState state);
    // The column of each stored field in a result (names compared without case); -1 for an
    // optional column the table lacks (see DataField::optionalColumn).
    QVector<int> mapColumns(const QSqlRecord &record) const;
    void readRow(QSqlQuery &query, const QVector<int> &columns, Row &row);
    // A value as a driver gives it, stored in the cell of `field`.
    static void storeRead(RowValues::Builder &target, const DataField *field, const QVariant &raw);
    // On SQLite, rows straight from the library: no QVariant per cell. -2 when the connection
    // is not SQLite's (then Qt SQL reads); else as readQuery.
    int readSqlite(const QString &sql, const QVariantList &binds, const std::function<bool(Row &)> &take);
    void readSqliteRow(sqlite3_stmt *statement, const QVector<int> &columns, Row &row);
    void calculate(int row);
    void calculate(Row &row);
    // One pass over rows not held yet.
    void calculate(std::vector<Row> &rows);
    // Computes `rows`, announces them and puts them after the held ones; the first row becomes
    // current when there was none.
    void appendRows(std::vector<Row> rows);
    void postInsert();
    void postEdit(const std::function<void(QSqlDatabase)> &companion);
    QString where(const RowValues &original, QVariantList &binds) const;
    QVariant bindValue(const DataField *field, const QVariant &stored) const;
    // Prepares `sql`, binds `binds` in order and runs it; a failure raises DatabaseError `what`.
    void execWrite(QSqlQuery &query, const QString &sql, const QVariantList &binds,
                   const QString &what) const;
    void finishPending();
    // --- windowed reading ---
    QVariantList commandBinds() const;
    // The command text for a read from the start or end (0), or on after (1) or before (-1) an
    // anchor in the dataset's own order.
    QString commandPositionalText(int anchored = 0) const;
    // Runs a query of positional placeholders; a lost server connection is restored once.
    std::unique_ptr<QSqlQuery> runSelect(const QString &sql, const QVariantList &binds);
    // Starts a query with `start`, once more after a lost connection was restored; a failure
    // that remains is thrown.
    using QueryStart = std::function<QSqlError(std::unique_ptr<QSqlQuery> &query)>;
    std::unique_ptr<QSqlQuery> startQuery(const QueryStart &start);
    // Up to `limit` rows after (`forward`) or before the anchor in the order shown, nearest first;
    // without an anchor from the start or from the end of the result.
    std::vector<Row> readRows(const Row *anchor, bool forward, int limit, bool datasetOrder = false);
    std::vector<Row> readQuery(const QString &sql, const QVariantList &binds);
    // Hands each row to `take` as it is read (false stops); the number of rows, -1 when stopped.
    int readQuery(const QString &sql, const QVariantList &binds, const std::function<bool(Row &)> &take);
    QString rowsQuery(const Row *anchor, bool forward, int limit, bool datasetOrder,
                      QVariantList &binds) const;
    QString orderClause(bool ascending, bool datasetOrder) const;
    QString keysetCondition(const Row &anchor, bool greater, bool datasetOrder, QVariantList &binds) const;
    void replaceWindow(std::vector<Row> rows, int current, bool atStart, bool atEnd);
    void loadAround(const Row &anchor);
    int fetchAfter();
    // Let go of the rows beyond the window's bound at its start or end; the number let go.
    int trimFront();
    void trimBack();
    bool editing() const;
    bool locateInWindow(const DataField *field, const QVariant &wanted);
    void sortHeldRows();
    // Asks the sort field's key for every held row; nothing when it has none.
    void refreshSortKeys();
    // Recomputes the calculated fields of rows first..last and of row `also` (-1: none) and
    // announces what changed.
    void recalculateRange(int first, int last, int also);
    // Sorts the held rows again, the current row kept, and announces the new order.
    void resortHeldRows();
    bool heldRowsInOrder() const;
    // `a` comes before `b` in the order shown.
    bool rowBefore(const Row &a, const Row &b) const;
    // The condition that a row comes after (or before) `anchor` in the order shown.
    QString shownOrderCondition(const Row &anchor, bool after, QVariantList &binds) const;
    // The held rows were replaced by a window whose place in the result is not known yet.
    void forgetPositions();
    void knowPositions(qint64 firstPosition);
    // The window moved on by `rows` rows (back when negative).
    void shiftPositions(qint64 rows);
    QString messagePrefix() const;
    // Runs `work` in one transaction of the connection and commits it; a failure rolls it back and
    // goes on to the caller, and so does a commit that fails.
    void inTransaction(const std::function<void()> &work, const QString &what);
    // Raises `error`, or a lost connection when the server is gone (the connection is then opened
    // again before the next statement).
    [[noreturn]] void throwChecked(const DatabaseError &error) const;

    SqlConnection *_connection = nullptr;
    std::function<void(QSqlDatabase)> _postCompanion;
    QString _commandText;
    QueryParameters _parameters;
    QString _variantDriver;
    QueryParameters _variantParameters;
    QString _updateTable;
    QString _keyField;
    bool _lazy = false;
    int _batchSize = 256;
    std::vector<DataField *> _fields;
    QVector<int> _columnOfField;
    std::vector<Row> _rows;
    int _current = -1;
    // The row whose calculated fields are being computed.
    RowValues *_calcValues = nullptr;
    quint64 _calcPass = 0;
    DataSetState _state = DataSetState::Inactive;
    DataSetState _stateBeforeCalc = DataSetState::Inactive;
    RowValues _editBackup;
    RowValues::Builder _rowBuilder;
    bool _modified = false;
    std::unique_ptr<QSqlQuery> _pending;
    bool _windowed = false;
    bool _windowActive = false;
    int _windowRows = 2048;
    int _windowBatch = 256;
    int _readAllBatch = 4096;
    bool _atStart = true;
    bool _atEnd = true;
    int _sortField = -1;
    QString _orderField;
    QString _afterAnchorText;
    QString _beforeAnchorText;
    Qt::SortOrder _sortOrder = Qt::AscendingOrder;
    qint64 _nextSeq = 0;
    int _busy = 0;
    // Place of the first held row in the result, -1 while not known. Until it is, the window's
    // moves are added up in _windowShift, from the first row held when it became unknown
    // (_positionAnchor), and countPositions counts the rows before that one.
    qint64 _firstPosition = 0;
    qint64 _windowShift = 0;
    Row _positionAnchor;
    Row _countedUpTo;
    bool _countStarted = false;
    qint64 _counted = 0;
};
