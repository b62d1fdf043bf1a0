#pragma once

#include "StoreExceptions.h"
#include "support/DateTimeHelpers.h"

#include <QObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TSqlConnection;

enum class TFieldType { Integer, SmallInt, Float, DateTime, String, Memo };

// The display text of a stored value of a field of `type` with `displayFormat`: the one formatter
// that the grid, reports, export and the clipboard share. Null gives the empty text.
QString fieldDisplayText(TFieldType type, const QString &displayFormat, const QVariant &stored);
enum class TDataSetState { Inactive, Browse, Edit, Insert, CalcFields };

// One column of a dataset (a persistent field object): name, type, size, display format and
// label. Its value accessors read and write the dataset's current row, or the row whose
// calculated fields are being computed.
class TField : public QObject {
    Q_OBJECT

public:
    TField(TDataSet *dataSet, const QString &objectName, const QString &fieldName, TFieldType type, int size,
           bool calculated);

    TDataSet *DataSet() const { return _dataSet; }
    QString FieldName() const { return _fieldName; }
    TFieldType DataType() const { return _type; }
    int Size() const { return _size; }
    bool Calculated() const { return _calculated; }
    int Index() const { return _index; }

    QString DisplayFormat() const { return _displayFormat; }
    void setDisplayFormat(const QString &format) { _displayFormat = format; }
    QString DisplayLabel() const { return _displayLabel; }
    void setDisplayLabel(const QString &label);
    bool ReadOnly() const { return _readOnly; }
    void setReadOnly(bool readOnly) { _readOnly = readOnly; }

    // Value of the current row: null, or int (Integer, SmallInt), double (Float), QDateTime
    // (DateTime, local time), QString (String, Memo).
    QVariant Value() const;
    void setValue(const QVariant &value);
    bool IsNull() const;
    void Clear() { setValue(QVariant()); }
    // Null reads as 0 and as the empty text, like the program has always done.
    double AsFloat() const;
    void setAsFloat(double value) { setValue(value); }
    int AsInteger() const;
    void setAsInteger(int value) { setValue(value); }
    QString AsString() const;
    void setAsString(const QString &value) { setValue(value); }
    TDateTime AsDateTime() const;
    void setAsDateTime(TDateTime value);
    // The value as shown: display format for numbers, the regional date-time text, empty for null.
    QString DisplayText() const;
    // While the row is edited: the display text of the value it had before the edit.
    QString OldDisplayText() const;

    // The stored form of a value of this field (see TDataSet) and its display text.
    QVariant normalise(const QVariant &value) const;
    QVariant toPublic(const QVariant &stored) const;
    QString displayTextOf(const QVariant &stored) const;

signals:
    void displayLabelChanged();

private:
    friend class TDataSet;

    TDataSet *_dataSet;
    QString _fieldName;
    TFieldType _type;
    int _size;
    bool _calculated;
    int _index = -1;
    QString _displayFormat;
    QString _displayLabel;
    bool _readOnly = false;
};

// The positional parameter slots of a command text: one slot per placeholder ":name" in order of
// occurrence. Slots that share a name always carry the same value.
class TParameters {
public:
    void parse(const QString &commandText);
    int Count() const { return static_cast<int>(_names.size()); }
    QString name(int slot) const { return _names.at(slot); }
    QVariant value(int slot) const { return _values.at(slot); }
    // Sets the slot and every other slot of the same name.
    void setValue(int slot, const QVariant &value);
    void ParamByName(const QString &name, const QVariant &value);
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
class TDataSet : public QObject {
    Q_OBJECT

public:
    explicit TDataSet(const QString &objectName, QObject *parent = nullptr);
    ~TDataSet() override;

    void setConnection(TSqlConnection *connection);
    TSqlConnection *Connection() const { return _connection; }
    void setCommandText(const QString &text);
    QString CommandText() const { return _commandText; }
    TParameters &Parameters() { return _parameters; }
    // The text actually run on one driver instead of CommandText, with the same placeholders in
    // the same order (a variant that steers that database's query planner).
    void setDriverCommandText(const QString &driverName, const QString &text);
    // The table that posts write to, and its key column (assigned by the database).
    void setUpdateTable(const QString &table, const QString &keyField);
    void setLazyFetch(bool lazy, int batchSize = 256);

    TField *addField(const QString &fieldName, TFieldType type, int size = 0, bool calculated = false);
    const std::vector<TField *> &Fields() const { return _fields; }
    TField *FindField(const QString &fieldName) const;
    TField *FieldByName(const QString &fieldName) const;

    std::function<void(TDataSet *)> OnCalcFields;

    void Open();
    // Posts a pending change first, so closing (also to refresh) loses nothing typed.
    void Close();
    bool Active() const { return _state != TDataSetState::Inactive; }
    void setActive(bool active);
    TDataSetState State() const { return _state; }

    int RecordCount() const { return static_cast<int>(_rows.size()); }
    bool IsEmpty() const { return _rows.empty(); }
    // Index of the current row, -1 when there is none.
    int currentRow() const { return _current; }
    void moveTo(int row);
    void First() { moveTo(0); }
    void Next();
    bool canFetchMore() const { return _pending != nullptr; }
    void fetchMore();
    void fetchAll();

    bool Locate(const QString &fieldName, const QVariant &value);

    void Edit();
    void Insert();
    void Post();
    void Cancel();
    void Delete();
    bool Modified() const;
    // The stored (not calculated) fields whose value differs from what was read, while editing.
    QList<TField *> changedFields() const;
    // Computes the calculated fields of every row again and announces the change.
    void recalculateAll();

    QVariant storedValue(int row, int fieldIndex) const;
    QString displayText(int row, int fieldIndex) const;
    // The row's calculated fields are being computed (OnCalcFields).
    int activeRow() const;
    // Counts the passes over rows that compute calculated fields (opening, fetching a batch,
    // after a post), so a handler can take values such as the time once per pass.
    quint64 calcPass() const { return _calcPass; }

signals:
    void opened();
    void closed();
    void rowsAppended(int first, int last);
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void allRowsChanged();
    void currentRowChanged(int row);
    void stateChanged();

private:
    friend class TField;

    struct Row {
        QVector<QVariant> values;
        bool isNew = false;
    };

    QVariant value(int fieldIndex) const;
    void setFieldValue(TField *field, const QVariant &stored);
    void checkActive() const;
    void checkBrowseMode();
    void setState(TDataSetState state);
    // The column of each stored field in a result (names compared without case).
    QVector<int> mapColumns(const QSqlRecord &record) const;
    void readRow(QSqlQuery &query, const QVector<int> &columns, Row &row) const;
    void calculate(int row);
    void postInsert();
    void postEdit();
    QString where(const Row &original, QVariantList &binds) const;
    QVariant bindValue(const TField *field, const QVariant &stored) const;
    // Prepares `sql`, binds `binds` in order and runs it; a failure raises EDatabaseError `what`.
    void execWrite(QSqlQuery &query, const QString &sql, const QVariantList &binds,
                   const QString &what) const;
    void finishPending();
    QString messagePrefix() const;
    // Runs `work` in one transaction of the connection and commits it; a failure rolls it back and
    // goes on to the caller, and so does a commit that fails.
    void inTransaction(const std::function<void()> &work, const QString &what);
    // Raises `error`, or a lost connection when the server is gone (the connection is then opened
    // again before the next statement).
    [[noreturn]] void throwChecked(const EDatabaseError &error) const;

    TSqlConnection *_connection = nullptr;
    QString _commandText;
    TParameters _parameters;
    QString _variantDriver;
    TParameters _variantParameters;
    QString _updateTable;
    QString _keyField;
    bool _lazy = false;
    int _batchSize = 256;
    std::vector<TField *> _fields;
    QVector<int> _columnOfField;
    std::vector<Row> _rows;
    int _current = -1;
    int _calcRow = -1;
    quint64 _calcPass = 0;
    TDataSetState _state = TDataSetState::Inactive;
    TDataSetState _stateBeforeCalc = TDataSetState::Inactive;
    QVector<QVariant> _editBackup;
    bool _modified = false;
    std::unique_ptr<QSqlQuery> _pending;
};
