// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>

#include <functional>

class DataSet;
class QTimer;

// Shows a dataset in a grid (a data source): one column per field in field order, headed by the
// field's display label; display texts in the fields' formats; the row header gives each row's
// place in the whole result. Row changes are announced before they are made, as Qt's model
// contract asks. The grid's focused row and the dataset's current row are kept the same through
// currentRow/setCurrentRow, and the grid and its navigator bar move, edit and delete through
// this model only. What a cell editor commits is saved at once. Errors of the database are
// shown through the message service, never thrown into the event loop.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Header-data role naming the field of a column, for views that arrange columns by field.
    static constexpr int FieldNameRole = Qt::UserRole + 100;

    DataSetModel(const QString &objectName, DataSet *dataSet, QObject *parent = nullptr);

    // For the store and for reading rows (reports, export); views stay with the model's own calls.
    DataSet *dataSet() const { return _dataSet; }
    void setReadOnly(bool readOnly) { _readOnly = readOnly; }
    // Asked before an edit of a row is written; false leaves it unwritten (an archive edit
    // without a reason).
    void setWriteGate(std::function<bool()> gate) { _writeGate = std::move(gate); }
    bool readOnly() const { return _readOnly; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Writes the value into the row and saves the row; a change the database refuses stays
    // pending in the row (the message says why), to be saved or cancelled.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Sorts the dataset by the column's field; a column of -1 goes back to the dataset's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The cursor, for the grid and its navigator bar.
    bool isOpen() const;
    // A row is in edit mode (a change may be pending).
    bool isEditing() const;
    int currentRow() const;
    // Makes `row` the dataset's current row; false (and a message) when a pending change of the
    // row being left could not be saved.
    bool setCurrentRow(int row);
    // Rows before and after the current one, held or not.
    bool hasRowsBefore() const;
    bool hasRowsAfter() const;
    // Rows before the first one held (a windowed dataset's window), and reading them.
    bool canFetchPrior() const;
    void fetchPrior();
    // The first and the last row of the whole result become current.
    void first();
    void last();
    // Puts the row into edit mode, as an opened cell editor does; false when it could not.
    bool editRow(int row);
    // Saves or drops the pending change of the row in edit mode.
    void post();
    void cancel();

signals:
    void currentRowChanged(int row);
    // Opened, closed, or a row's edit mode began or ended.
    void stateChanged();

private:
    // Counts the rows before the held ones a step at a time, while the row header waits for them.
    void countPositionsStep();

    DataSet *_dataSet;
    bool _readOnly = false;
    std::function<bool()> _writeGate;
    QTimer *_countTimer;
};
