/*
 * Presents a TDataSet as a flat Qt table model, with one row per record and one column per field.
 * The constructor turns each data-set signal into the matching reset, insert, remove or change
 * notification, so attached views stay in step without polling. Reads come from the data set's
 * display text and stored values. Edits, deletions, fetching, sorting and row moves first position
 * the data set and then run inside runGuarded. fromEditText turns typed text back into a value for
 * the field.
 */
#include "store/DataSource.h"

#include "store/DataSet.h"
#include "support/Exceptions.h"
#include "support/FloatText.h"
#include "support/GeneralError.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace {

// A number or date-time typed in the user's regional format (the C format is taken too).
QVariant fromEditText(const TField *field, const QString &text) {
    // Blank or all-whitespace text becomes a null QVariant, which clears the field rather than
    // failing.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QVariant();
    // A default-constructed QLocale is the application's default locale, so both the separator and
    // the date formats follow it.
    const QLocale locale;
    if (field->DataType() == TFieldType::Float) {
        // The program's one reading of a typed number, which never takes "nan" or "inf".
        auto number = parseRegionalFloat(trimmed, decimalSeparatorOf(locale));
        // When the regional reading fails, the text is read again with a point as separator, so
        // "3.5" is still taken under a locale that uses a comma.
        if (!number)
            number = parseRegionalFloat(trimmed, QLatin1Char('.'));
        if (!number)
            throw EConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(text));
        return *number;
    }
    if (field->DataType() == TFieldType::DateTime) {
        QString date = locale.dateFormat(QLocale::ShortFormat);
        // Two-digit years are widened, so a short format "dd.MM.yy" becomes "dd.MM.yyyy" and typed
        // years keep their century.
        if (!date.contains(QLatin1String("yyyy")))
            date.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        // As dateTimeToStr shows it (the time left out at midnight), or the locale's own forms.
        for (const QString &format : {date + QStringLiteral(" HH:mm:ss"), date + QStringLiteral(" HH:mm"),
                                      date, locale.dateTimeFormat(QLocale::ShortFormat)}) {
            // The formats are tried in order and the first valid parse wins: with seconds, with
            // minutes, the date alone (read as midnight), then the locale's own short date-time.
            const QDateTime parsed = locale.toDateTime(trimmed, format);
            if (parsed.isValid())
                return parsed;
        }
        // ISO text such as "2024-01-31T08:00" is the last resort before the conversion fails.
        const QDateTime iso = QDateTime::fromString(trimmed, Qt::ISODate);
        if (iso.isValid())
            return iso;
        throw EConvertError(QStringLiteral("'%1' ist kein gültiges Datum und Uhrzeit").arg(text));
    }
    // Other field types get the original, untrimmed text and leave any conversion to the field.
    return text;
}

} // namespace

TDataSource::TDataSource(const QString &objectName, TDataSet *dataSet, QObject *parent)
    : QAbstractTableModel(parent)
    , _dataSet(dataSet) {
    setObjectName(objectName);
    // Opening or closing can change both the rows and the columns, so the whole model is reset.
    connect(dataSet, &TDataSet::opened, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(dataSet, &TDataSet::closed, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(dataSet, &TDataSet::rowsAppended, this, [this](int first, int last) {
        beginInsertRows(QModelIndex(), first, last);
        endInsertRows();
    });
    connect(dataSet, &TDataSet::rowInserted, this, [this](int row) {
        beginInsertRows(QModelIndex(), row, row);
        endInsertRows();
    });
    connect(dataSet, &TDataSet::rowRemoved, this, [this](int row) {
        beginRemoveRows(QModelIndex(), row, row);
        endRemoveRows();
    });
    // Prepended rows always sit at the top, so they occupy rows 0 to count-1.
    connect(dataSet, &TDataSet::rowsPrepended, this, [this](int count) {
        beginInsertRows(QModelIndex(), 0, count - 1);
        endInsertRows();
    });
    connect(dataSet, &TDataSet::rowsDropped, this, [this](int first, int last) {
        beginRemoveRows(QModelIndex(), first, last);
        endRemoveRows();
    });
    connect(dataSet, &TDataSet::rowsReplaced, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(dataSet, &TDataSet::rowChanged, this, [this](int row) {
        // A negative row or a table without columns would make invalid indexes, so no signal is
        // sent.
        if (row >= 0 && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    // Only the calculated columns of those rows: the timer recomputes them every second.
    connect(dataSet, &TDataSet::calculatedFieldChanged, this, [this](int field, int first, int last) {
        // The range can reach past the rows loaded so far, so it is clipped to the last row, and a
        // range left empty sends nothing.
        last = std::min(last, rowCount() - 1);
        if (first < 0 || first > last)
            return;
        emit dataChanged(index(first, field), index(last, field));
    });
    connect(dataSet, &TDataSet::currentRowChanged, this, &TDataSource::currentRowChanged);
    for (TField *field : dataSet->Fields()) {
        // The column is captured when the connection is made, and the header update names only
        // that column.
        const int column = field->Index();
        connect(field, &TField::displayLabelChanged, this,
                [this, column] { emit headerDataChanged(Qt::Horizontal, column, column); });
    }
}

int TDataSource::rowCount(const QModelIndex &parent) const {
    // A valid parent would mean a child level, and a flat table has none, so it gets zero rows.
    return parent.isValid() ? 0 : _dataSet->RecordCount();
}

int TDataSource::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_dataSet->Fields().size());
}

QVariant TDataSource::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return QVariant();
    const TField *field = _dataSet->Fields().at(static_cast<size_t>(index.column()));
    switch (role) {
    case Qt::DisplayRole:
        return _dataSet->displayText(index.row(), index.column());
    case Qt::EditRole:
        // Numbers and date-times are edited as the text shown, so an editor that is opened and
        // closed again cannot round a stored value to what a spin box or date editor can hold.
        if (field->DataType() == TFieldType::Float || field->DataType() == TFieldType::DateTime)
            return _dataSet->displayText(index.row(), index.column());
        // Other types are edited as the field's public form of the stored value.
        return field->toPublic(_dataSet->storedValue(index.row(), index.column()));
    case Qt::TextAlignmentRole:
        if (field->DataType() == TFieldType::Float || field->DataType() == TFieldType::Integer ||
            field->DataType() == TFieldType::SmallInt)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant TDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    // FieldNameRole lets callers ask for the field name rather than its label, and anything else
    // falls to the base class.
    if (orientation == Qt::Horizontal && section >= 0 && section < columnCount()) {
        if (role == Qt::DisplayRole)
            return _dataSet->Fields().at(static_cast<size_t>(section))->DisplayLabel();
        if (role == FieldNameRole)
            return _dataSet->Fields().at(static_cast<size_t>(section))->FieldName();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TDataSource::flags(const QModelIndex &index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return flags;
    const TField *field = _dataSet->Fields().at(static_cast<size_t>(index.column()));
    // A cell is editable only when neither this model nor the field is read-only and the field is
    // not calculated.
    if (!_readOnly && !field->ReadOnly() && !field->Calculated())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TDataSource::setData(const QModelIndex &index, const QVariant &value, int role) {
    // The check goes through flags, so read-only and calculated cells refuse edits here as well.
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    return runGuarded([&] {
        // Edit and setValue act on the current record, so the data set is moved to the edited row
        // first.
        if (index.row() != _dataSet->currentRow())
            _dataSet->moveTo(index.row());
        TField *field = _dataSet->Fields().at(static_cast<size_t>(index.column()));
        QVariant newValue = value;
        // Only strings are parsed by fromEditText, and values of any other type are passed to the
        // field as they are.
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString();
            // The text as shown, committed unchanged, is no change.
            if (text == _dataSet->displayText(index.row(), index.column()))
                return;
            newValue = fromEditText(field, text);
        }
        _dataSet->Edit();
        field->setValue(newValue);
    });
}

// Deletes count rows starting at row and returns true only when every one of them was deleted.
bool TDataSource::removeRows(int row, int count, const QModelIndex &parent) {
    if (parent.isValid() || _readOnly || count < 1)
        return false;
    bool removed = false;
    runGuarded([&] {
        for (int i = 0; i < count; ++i) {
            // After each Delete the following rows move up, so moving to the same row each time
            // removes count consecutive rows.
            _dataSet->moveTo(row);
            // If the data set cannot reach row, for example because fewer rows are left, the loop
            // stops and false is returned, while deletions already made stay.
            if (_dataSet->currentRow() != row)
                return;
            _dataSet->Delete();
        }
        removed = true;
    });
    return removed;
}

bool TDataSource::canFetchMore(const QModelIndex &parent) const {
    return !parent.isValid() && _dataSet->canFetchMore();
}

void TDataSource::fetchMore(const QModelIndex &parent) {
    if (parent.isValid())
        return;
    runGuarded([this] { _dataSet->fetchMore(); });
}

void TDataSource::fetchPrior() {
    runGuarded([this] { _dataSet->fetchPrior(); });
}

void TDataSource::sort(int column, Qt::SortOrder order) {
    runGuarded([&] {
        // An out-of-range column, such as -1, passes an empty field name to setSortOrder.
        const QString field = column < 0 || column >= columnCount()
                                  ? QString()
                                  : _dataSet->Fields().at(static_cast<size_t>(column))->FieldName();
        _dataSet->setSortOrder(field, order);
    });
}

int TDataSource::currentRow() const {
    return _dataSet->currentRow();
}

bool TDataSource::setCurrentRow(int row) {
    bool moved = false;
    runGuarded([&] {
        _dataSet->moveTo(row);
        // True only when the data set actually arrived at the requested row.
        moved = _dataSet->currentRow() == row;
    });
    return moved;
}
