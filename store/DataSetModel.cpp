// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/DataSetModel.h"

#include "store/DataSet.h"
#include "support/Exceptions.h"
#include "support/FloatText.h"
#include "support/GeneralError.h"

#include <QDateTime>
#include <QLocale>
#include <QTimer>

#include <algorithm>

namespace {

// A number or date-time typed in the user's regional format (the C format is taken too).
QVariant fromEditText(const DataField *field, const QString &text) {
    // Blank or whitespace-only text gives a null QVariant, so clearing a cell stores no value
    // instead of failing a parse.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QVariant();
    const QLocale locale;
    if (field->dataType() == FieldType::Float) {
        // The program's one reading of a typed number, which never takes "nan" or "inf".
        auto number = parseRegionalFloat(trimmed, decimalSeparatorOf(locale));
        if (!number)
            number = parseRegionalFloat(trimmed, QLatin1Char('.'));
        if (!number)
            throw ConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(text));
        return *number;
    }
    if (field->dataType() == FieldType::DateTime) {
        // A short date format with only a two-digit year, such as dd.MM.yy, becomes dd.MM.yyyy so
        // that four-digit years can be typed; a format already holding yyyy is left as it is.
        QString date = locale.dateFormat(QLocale::ShortFormat);
        if (!date.contains(QLatin1String("yyyy")))
            date.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        // As dateTimeToStr shows it (the time left out at midnight), or the locale's own forms.
        for (const QString &format : {date + QStringLiteral(" HH:mm:ss"), date + QStringLiteral(" HH:mm"),
                                      date, locale.dateTimeFormat(QLocale::ShortFormat)}) {
            // The first format that gives a valid date-time wins, so a typed time with seconds is
            // tried before one with minutes only, and the date alone before the locale's own form.
            const QDateTime parsed = locale.toDateTime(trimmed, format);
            if (parsed.isValid())
                return parsed;
        }
        // ISO text is the last form accepted before the error.
        const QDateTime iso = QDateTime::fromString(trimmed, Qt::ISODate);
        if (iso.isValid())
            return iso;
        throw ConvertError(QStringLiteral("'%1' ist kein gültiges Datum und Uhrzeit").arg(text));
    }
    // Fields of any other type get the original text, untrimmed.
    return text;
}

} // namespace

namespace {

// Rows counted in one step towards the positions of a window that jumped: a few milliseconds.
constexpr int kCountedPerStep = 10000;

} // namespace

// Each structural change of the dataset is passed on inside the matching begin/end pair, so views
// never read rows while the dataset is halfway through a change.
DataSetModel::DataSetModel(const QString &objectName, DataSet *dataSet, QObject *parent)
    : QAbstractTableModel(parent)
    , _dataSet(dataSet)
    , _countTimer(new QTimer(this)) {
    setObjectName(objectName);
    // The dataset announces each change before it makes it and says when it is done.
    connect(dataSet, &DataSet::rowsAboutToBeReplaced, this, [this] { beginResetModel(); });
    connect(dataSet, &DataSet::rowsReplaced, this, [this] { endResetModel(); });
    connect(dataSet, &DataSet::rowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(dataSet, &DataSet::rowsInserted, this, [this] { endInsertRows(); });
    connect(dataSet, &DataSet::rowsAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows(QModelIndex(), first, last); });
    connect(dataSet, &DataSet::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(dataSet, &DataSet::rowChanged, this, [this](int row) {
        // An out-of-range row or a dataset without fields would give invalid indexes, so such a
        // change is dropped.
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    // Only the calculated columns of those rows: the timer recomputes them every second.
    connect(dataSet, &DataSet::calculatedFieldChanged, this, [this](int field, int first, int last) {
        // The range is clamped to the rows the model has: first 5 and last 99 with 50 rows becomes
        // 5 to 49, and a range that starts past the end is dropped.
        last = std::min(last, rowCount() - 1);
        if (first < 0 || first > last)
            return;
        emit dataChanged(index(first, field), index(last, field));
    });
    connect(dataSet, &DataSet::currentRowChanged, this, &DataSetModel::currentRowChanged);
    connect(dataSet, &DataSet::stateChanged, this, &DataSetModel::stateChanged);
    // Once positions are known, every vertical header is refreshed, so the blank numbers that
    // headerData gave can be filled in.
    connect(dataSet, &DataSet::positionsFound, this, [this] {
        if (rowCount() > 0)
            emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    });
    for (DataField *field : dataSet->fields()) {
        // The column is captured by value, so a label change repaints only that field's header
        // section.
        const int column = field->index();
        connect(field, &DataField::displayLabelChanged, this,
                [this, column] { emit headerDataChanged(Qt::Horizontal, column, column); });
    }
    // Single-shot with no delay: each step runs when the event loop is next free, and
    // countPositionsStep re-arms it while counting is unfinished.
    _countTimer->setSingleShot(true);
    _countTimer->setInterval(0);
    connect(_countTimer, &QTimer::timeout, this, &DataSetModel::countPositionsStep);
}

int DataSetModel::rowCount(const QModelIndex &parent) const {
    // The table is flat: only the invalid root index has rows and columns.
    return parent.isValid() ? 0 : _dataSet->recordCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_dataSet->fields().size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return QVariant();
    const DataField *field = _dataSet->fields().at(static_cast<size_t>(index.column()));
    switch (role) {
    case Qt::DisplayRole:
        return _dataSet->displayText(index.row(), index.column());
    case Qt::EditRole:
        // Numbers and date-times are edited as the text shown, so an editor that is opened and
        // closed again cannot round a stored value to what a spin box or date editor can hold.
        if (field->dataType() == FieldType::Float || field->dataType() == FieldType::DateTime)
            return _dataSet->displayText(index.row(), index.column());
        // Other types are edited through the field's public form of the stored value.
        return field->toPublic(_dataSet->storedValue(index.row(), index.column()));
    case Qt::TextAlignmentRole:
        // Numeric types are right-aligned; any other type leaves alignment to the view.
        if (field->dataType() == FieldType::Float || field->dataType() == FieldType::Integer ||
            field->dataType() == FieldType::SmallInt)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < columnCount()) {
        if (role == Qt::DisplayRole)
            return _dataSet->fields().at(static_cast<size_t>(section))->displayLabel();
        // FieldNameRole gives the raw field name rather than the label shown.
        if (role == FieldNameRole)
            return _dataSet->fields().at(static_cast<size_t>(section))->fieldName();
    }
    if (orientation == Qt::Vertical && role == Qt::DisplayRole && section >= 0 && section < rowCount()) {
        // The vertical header shows the row's 1-based position in the result: position 0 shows 1,
        // and a negative position means it is not counted yet.
        const qint64 position = _dataSet->resultPosition(section);
        if (position >= 0)
            return position + 1;
        // Counted while the program waits for input; the numbers come once they are known.
        if (!_countTimer->isActive())
            _countTimer->start();
        // An empty string, not the base-class fallback, so the view shows a blank number until the
        // count arrives.
        return QString();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void DataSetModel::countPositionsStep() {
    // Counting pauses while rows change and ends once positions are known; a later headerData
    // request starts the timer again.
    if (_dataSet->changingRows() || _dataSet->positionsKnown())
        return;
    try {
        // Counts at most kCountedPerStep rows per step, and starts the timer again whenever
        // countPositions returns false.
        if (!_dataSet->countPositions(kCountedPerStep))
            _countTimer->start();
    } catch (const Exception &) {
        // The numbers stay empty; the next command says what is wrong with the database.
    }
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return flags;
    const DataField *field = _dataSet->fields().at(static_cast<size_t>(index.column()));
    // A cell is editable only if the model, the field and the field's kind all allow it; setData
    // and the views both rely on this flag.
    if (!_readOnly && !field->readOnly() && !field->calculated())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    // No edit is taken while the dataset is changing rows, so a write cannot land in the middle of
    // a reset, insert or removal.
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) ||
        _dataSet->changingRows())
        return false;
    bool written = false;
    runGuarded([&] {
        if (index.row() != _dataSet->currentRow())
            _dataSet->moveTo(index.row());
        // If the move did not reach the edited row, nothing is written and the call returns false.
        if (index.row() != _dataSet->currentRow())
            return;
        DataField *field = _dataSet->fields().at(static_cast<size_t>(index.column()));
        QVariant newValue = value;
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString();
            // The text as shown, committed unchanged, is no change.
            if (text == _dataSet->displayText(index.row(), index.column())) {
                // Unchanged text counts as success and never puts the dataset into edit state.
                written = true;
                return;
            }
            // fromEditText throws ConvertError on text it cannot read, which leaves this body
            // before written is set.
            newValue = fromEditText(field, text);
        }
        // The optional write gate can refuse the change; written then stays false.
        if (_writeGate && !_writeGate())
            return;
        _dataSet->edit();
        field->setValue(newValue);
        written = true;
        // Committed is saved: nothing typed waits for a timer or for leaving the row.
        _dataSet->post();
    });
    return written;
}

bool DataSetModel::removeRows(int row, int count, const QModelIndex &parent) {
    if (parent.isValid() || _readOnly || count < 1 || _dataSet->changingRows())
        return false;
    bool removed = false;
    runGuarded([&] {
        // The same index is used each time, so the row that takes its place after a delete is the
        // next one removed.
        for (int i = 0; i < count; ++i) {
            _dataSet->moveTo(row);
            // If fewer rows remain than count, this stops and reports failure, while the rows
            // already deleted stay deleted.
            if (_dataSet->currentRow() != row)
                return;
            _dataSet->deleteRow();
        }
        removed = true;
    });
    return removed;
}

bool DataSetModel::canFetchMore(const QModelIndex &parent) const {
    // Only the root can fetch, and never while the dataset is changing rows.
    return !parent.isValid() && !_dataSet->changingRows() && _dataSet->canFetchMore();
}

void DataSetModel::fetchMore(const QModelIndex &parent) {
    if (parent.isValid() || !canFetchMore(parent))
        return;
    runGuarded([this] { _dataSet->fetchMore(); });
}

bool DataSetModel::canFetchPrior() const {
    return !_dataSet->changingRows() && _dataSet->hasRowsBefore();
}

void DataSetModel::fetchPrior() {
    if (!canFetchPrior())
        return;
    // The counterpart of fetchMore for rows that lie before the loaded ones.
    runGuarded([this] { _dataSet->fetchPrior(); });
}

void DataSetModel::sort(int column, Qt::SortOrder order) {
    if (_dataSet->changingRows())
        return;
    runGuarded([&] {
        // A column out of range, such as -1, passes an empty field name to setSortOrder.
        const QString field = column < 0 || column >= columnCount()
                                  ? QString()
                                  : _dataSet->fields().at(static_cast<size_t>(column))->fieldName();
        _dataSet->setSortOrder(field, order);
    });
}

bool DataSetModel::isOpen() const {
    return _dataSet->active();
}

bool DataSetModel::isEditing() const {
    // Both Edit and Insert count as editing; post and cancel do nothing in any other state.
    return _dataSet->state() == DataSetState::Edit || _dataSet->state() == DataSetState::Insert;
}

int DataSetModel::currentRow() const {
    return _dataSet->currentRow();
}

bool DataSetModel::setCurrentRow(int row) {
    // A view that follows a change of the rows while it is made asks for nothing.
    if (_dataSet->changingRows() || !_dataSet->active())
        return false;
    bool moved = false;
    runGuarded([&] {
        _dataSet->moveTo(row);
        // Success means the dataset really reached the requested row, not just that moveTo
        // returned.
        moved = _dataSet->currentRow() == row;
    });
    return moved;
}

bool DataSetModel::hasRowsBefore() const {
    // True when a row precedes the current one, whether it is loaded or still to be fetched before
    // the loaded ones.
    return _dataSet->active() && (_dataSet->currentRow() > 0 || _dataSet->hasRowsBefore());
}

bool DataSetModel::hasRowsAfter() const {
    // With 100 rows loaded and row 98 current this is true; with row 99 current it is true only if
    // more rows can be fetched.
    return _dataSet->active() &&
           (_dataSet->currentRow() < _dataSet->recordCount() - 1 || _dataSet->canFetchMore());
}

void DataSetModel::first() {
    if (_dataSet->changingRows() || !_dataSet->active())
        return;
    runGuarded([this] { _dataSet->first(); });
}

void DataSetModel::last() {
    if (_dataSet->changingRows() || !_dataSet->active())
        return;
    // A windowed dataset reads its last rows only.
    runGuarded([this] { _dataSet->last(); });
}

bool DataSetModel::editRow(int row) {
    // The move comes first; a refused or failed move returns false before edit is tried.
    if (_readOnly || !setCurrentRow(row))
        return false;
    bool editing = false;
    runGuarded([&] {
        _dataSet->edit();
        // Success is read back from the state, so a dataset that does not enter editing gives
        // false.
        editing = isEditing();
    });
    return editing;
}

void DataSetModel::post() {
    if (!isEditing())
        return;
    // The write gate is asked only when something was changed; an unmodified record is posted
    // without it.
    if (_dataSet->modified() && _writeGate && !_writeGate())
        return;
    runGuarded([this] { _dataSet->post(); });
}

void DataSetModel::cancel() {
    if (!isEditing())
        return;
    // Leaves edit or insert state, with the record's changes not posted.
    runGuarded([this] { _dataSet->cancel(); });
}
