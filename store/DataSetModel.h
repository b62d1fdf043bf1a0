// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>

class DataSet;

// Shows a dataset in a grid (a data source): one column per field in field order, headed by the
// field's display label; display texts in the fields' formats. The grid's focused row and the
// dataset's current row are kept the same through currentRow/setCurrentRow. Editing a cell puts
// the row into edit mode; moving to another row posts it, as a data grid does. Errors of the
// database are shown through the message service, never thrown into the event loop.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Header-data role naming the field of a column, for views that arrange columns by field.
    static constexpr int FieldNameRole = Qt::UserRole + 100;

    DataSetModel(const QString &objectName, DataSet *dataSet, QObject *parent = nullptr);

    DataSet *dataSet() const { return _dataSet; }
    void setReadOnly(bool readOnly) { _readOnly = readOnly; }
    bool readOnly() const { return _readOnly; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Reads the rows before a windowed dataset's window.
    void fetchPrior();
    // Sorts the dataset by the column's field; a column of -1 goes back to the dataset's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int currentRow() const;
    // Makes `row` the dataset's current row; false (and a message) when a pending change of the
    // row being left could not be posted.
    bool setCurrentRow(int row);

signals:
    void currentRowChanged(int row);

private:
    DataSet *_dataSet;
    bool _readOnly = false;
};
