// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AuditTrailRows.h"
#include "app/AuditTrailSource.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <algorithm>
#include <functional>
#include <memory>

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
    // Appends the rows of `more`, which has the same columns.
    void appendRows(const RowTable &more);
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
    QString rowCount;      // "%1 Zeilen": every row of the filter is shown
    QString shownRowCount; // "%1 von %2 Zeilen": the first pages are shown
    QString more;          // the button that shows the next page
    QString review;        // the button that records the rows shown as reviewed
};

// The whole audit trail, filtered by date (local days), user, barcode and action, in a grid that
// prints and exports through the program's report and spreadsheet paths. The grid reads a page
// at a time ("more" adds the next), so a trail of years opens at once; print and export take
// every row of the filter shown, read in batches, not only the pages on screen.
class AuditTrailWindow : public QDialog {
    Q_OBJECT

public:
    using Reader = AuditTrailSource::PageReader;
    using Counter = std::function<qint64(const AuditFilter &filter)>;
    // Makes a new source of every row of the filter shown.
    using RowsFactory = std::function<std::unique_ptr<RowSource>()>;
    using RowsCommand = std::function<void(const RowsFactory &rows, QWidget *parent)>;
    // Records that the `rows` rows of `filter`, up to the row `lastRowId`, were reviewed; false
    // when nothing was recorded.
    using ReviewCommand =
        std::function<bool(const AuditFilter &filter, qint64 rows, qint64 lastRowId, QWidget *parent)>;

    static constexpr int kPageRows = 1000;

    AuditTrailWindow(Reader read, Counter count, FieldLabel label, AuditTrailWindowTexts texts,
                     QWidget *parent = nullptr);

    void setPrintCommand(RowsCommand print) { _print = std::move(print); }
    void setExportCommand(RowsCommand exportRows) { _export = std::move(exportRows); }
    // The review command, and whether the one at work may use it (the button is greyed if not). Only
    // rows that were on screen can be reviewed: the button waits until every row of the filter is.
    void setReviewCommand(ReviewCommand review, bool allowed);
    // Rows per page of the grid (tests use small pages).
    void setPageRows(int rows) { _pageRows = std::max(1, rows); }

    // The filter the editors describe: a day "from" starts at local midnight, a day "to" ends at
    // the next, both as UTC texts of the stored times.
    AuditFilter filter() const;
    // Reads the first page of the filter's rows into the grid.
    void showRows();
    // Adds the next page of the filter shown.
    void showMoreRows();
    // The rows on screen; rowsOfFilter() says how many the filter has in all.
    const RowTable &rows() const { return _model->table(); }
    qint64 rowsOfFilter() const { return _filterRows; }
    // A source of every row of the filter shown, for print and export.
    std::unique_ptr<RowSource> allRows() const;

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
    QPushButton *moreButton = nullptr;
    QPushButton *reviewButton = nullptr;
    QTableView *grid = nullptr;
    QLabel *countLabel = nullptr;

private:
    void showCount();

    Reader _read;
    Counter _count;
    FieldLabel _label;
    AuditTrailWindowTexts _texts;
    RowsCommand _print;
    RowsCommand _export;
    ReviewCommand _review;
    bool _reviewAllowed = false;
    RowTableModel *_model = nullptr;
    int _pageRows = kPageRows;
    // The filter of the last "show", which "more", print and export keep to whatever the editors
    // say meanwhile; the ID of the last row on screen; the rows of that filter.
    AuditFilter _shownFilter;
    qint64 _lastId = 0;
    qint64 _filterRows = 0;
};
