// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AuditTrailRows.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The rows of a row table as a read-only grid.
class RowTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;
    void setTable(RowTable table);
    const RowTable &table() const { return _table; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    RowTable _table;
};

// The texts of the audit window in the chosen language.
struct AuditTrailWindowTexts {
    QString title;
    QStringList columns; // as auditRowTable takes them
    AuditWords words;
    QString allActions;
    QString from;
    QString to;
    QString user;
    QString barcode;
    QString action;
    QString show;
    QString print;
    QString exportRows;
    QString close;
    QString rowCount; // "%1 Zeilen"
};

// The whole audit trail, filtered by date (local days), user, barcode and action, in a grid that
// prints and exports through the program's report and spreadsheet paths.
class AuditTrailWindow : public QDialog {
    Q_OBJECT

public:
    using Reader = std::function<QVector<AuditEntry>(const AuditFilter &filter)>;
    using TableCommand = std::function<void(const RowTable &table, QWidget *parent)>;

    AuditTrailWindow(Reader read, FieldLabel label, AuditTrailWindowTexts texts, QWidget *parent = nullptr);

    void setPrintCommand(TableCommand print) { _print = std::move(print); }
    void setExportCommand(TableCommand exportRows) { _export = std::move(exportRows); }

    // The filter the editors describe: a day "from" starts at local midnight, a day "to" ends at
    // the next, both as UTC texts of the stored times.
    AuditFilter filter() const;
    // Reads the rows of the filter into the grid.
    void showRows();
    const RowTable &rows() const { return _model->table(); }

    QCheckBox *fromCheck = nullptr;
    QDateEdit *fromEdit = nullptr;
    QCheckBox *toCheck = nullptr;
    QDateEdit *toEdit = nullptr;
    QLineEdit *userEdit = nullptr;
    QLineEdit *barcodeEdit = nullptr;
    QComboBox *actionCombo = nullptr;
    QPushButton *showButton = nullptr;
    QPushButton *printButton = nullptr;
    QPushButton *exportButton = nullptr;
    QTableView *grid = nullptr;
    QLabel *countLabel = nullptr;

private:
    Reader _read;
    FieldLabel _label;
    AuditTrailWindowTexts _texts;
    TableCommand _print;
    TableCommand _export;
    RowTableModel *_model = nullptr;
};
