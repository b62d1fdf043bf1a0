// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/DataSetModel.h"

#include "store/DataSet.h"
#include "support/Exceptions.h"
#include "support/FloatText.h"
#include "support/GeneralError.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace {

// A number or date-time typed in the user's regional format (the C format is taken too).
QVariant fromEditText(const DataField *field, const QString &text) {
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
        QString date = locale.dateFormat(QLocale::ShortFormat);
        if (!date.contains(QLatin1String("yyyy")))
            date.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        // As dateTimeToStr shows it (the time left out at midnight), or the locale's own forms.
        for (const QString &format : {date + QStringLiteral(" HH:mm:ss"), date + QStringLiteral(" HH:mm"),
                                      date, locale.dateTimeFormat(QLocale::ShortFormat)}) {
            const QDateTime parsed = locale.toDateTime(trimmed, format);
            if (parsed.isValid())
                return parsed;
        }
        const QDateTime iso = QDateTime::fromString(trimmed, Qt::ISODate);
        if (iso.isValid())
            return iso;
        throw ConvertError(QStringLiteral("'%1' ist kein gültiges Datum und Uhrzeit").arg(text));
    }
    return text;
}

} // namespace

DataSetModel::DataSetModel(const QString &objectName, DataSet *dataSet, QObject *parent)
    : QAbstractTableModel(parent)
    , _dataSet(dataSet) {
    setObjectName(objectName);
    connect(dataSet, &DataSet::opened, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(dataSet, &DataSet::closed, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(dataSet, &DataSet::rowsAppended, this, [this](int first, int last) {
        beginInsertRows(QModelIndex(), first, last);
        endInsertRows();
    });
    connect(dataSet, &DataSet::rowInserted, this, [this](int row) {
        beginInsertRows(QModelIndex(), row, row);
        endInsertRows();
    });
    connect(dataSet, &DataSet::rowRemoved, this, [this](int row) {
        beginRemoveRows(QModelIndex(), row, row);
        endRemoveRows();
    });
    connect(dataSet, &DataSet::rowsPrepended, this, [this](int count) {
        beginInsertRows(QModelIndex(), 0, count - 1);
        endInsertRows();
    });
    connect(dataSet, &DataSet::rowsDropped, this, [this](int first, int last) {
        beginRemoveRows(QModelIndex(), first, last);
        endRemoveRows();
    });
    connect(dataSet, &DataSet::rowsReplaced, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(dataSet, &DataSet::rowChanged, this, [this](int row) {
        if (row >= 0 && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    // Only the calculated columns of those rows: the timer recomputes them every second.
    connect(dataSet, &DataSet::calculatedFieldChanged, this, [this](int field, int first, int last) {
        last = std::min(last, rowCount() - 1);
        if (first < 0 || first > last)
            return;
        emit dataChanged(index(first, field), index(last, field));
    });
    connect(dataSet, &DataSet::currentRowChanged, this, &DataSetModel::currentRowChanged);
    for (DataField *field : dataSet->fields()) {
        const int column = field->index();
        connect(field, &DataField::displayLabelChanged, this,
                [this, column] { emit headerDataChanged(Qt::Horizontal, column, column); });
    }
}

int DataSetModel::rowCount(const QModelIndex &parent) const {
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
        return field->toPublic(_dataSet->storedValue(index.row(), index.column()));
    case Qt::TextAlignmentRole:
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
        if (role == FieldNameRole)
            return _dataSet->fields().at(static_cast<size_t>(section))->fieldName();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return flags;
    const DataField *field = _dataSet->fields().at(static_cast<size_t>(index.column()));
    if (!_readOnly && !field->readOnly() && !field->calculated())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    return runGuarded([&] {
        if (index.row() != _dataSet->currentRow())
            _dataSet->moveTo(index.row());
        DataField *field = _dataSet->fields().at(static_cast<size_t>(index.column()));
        QVariant newValue = value;
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString();
            // The text as shown, committed unchanged, is no change.
            if (text == _dataSet->displayText(index.row(), index.column()))
                return;
            newValue = fromEditText(field, text);
        }
        _dataSet->edit();
        field->setValue(newValue);
    });
}

bool DataSetModel::removeRows(int row, int count, const QModelIndex &parent) {
    if (parent.isValid() || _readOnly || count < 1)
        return false;
    bool removed = false;
    runGuarded([&] {
        for (int i = 0; i < count; ++i) {
            _dataSet->moveTo(row);
            if (_dataSet->currentRow() != row)
                return;
            _dataSet->deleteRow();
        }
        removed = true;
    });
    return removed;
}

bool DataSetModel::canFetchMore(const QModelIndex &parent) const {
    return !parent.isValid() && _dataSet->canFetchMore();
}

void DataSetModel::fetchMore(const QModelIndex &parent) {
    if (parent.isValid())
        return;
    runGuarded([this] { _dataSet->fetchMore(); });
}

void DataSetModel::fetchPrior() {
    runGuarded([this] { _dataSet->fetchPrior(); });
}

void DataSetModel::sort(int column, Qt::SortOrder order) {
    runGuarded([&] {
        const QString field = column < 0 || column >= columnCount()
                                  ? QString()
                                  : _dataSet->fields().at(static_cast<size_t>(column))->fieldName();
        _dataSet->setSortOrder(field, order);
    });
}

int DataSetModel::currentRow() const {
    return _dataSet->currentRow();
}

bool DataSetModel::setCurrentRow(int row) {
    bool moved = false;
    runGuarded([&] {
        _dataSet->moveTo(row);
        moved = _dataSet->currentRow() == row;
    });
    return moved;
}
