// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AuditTrailWindow.h"

#include "support/GeneralError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The window opens on the last month, so a trail of years is not read whole at once.
constexpr int kDefaultDays = 30;

} // namespace

void RowTableModel::setTable(RowTable table) {
    beginResetModel();
    _table = std::move(table);
    endResetModel();
}

void RowTableModel::appendRows(const RowTable &more) {
    if (more.rowCount() == 0)
        return;
    // The insert range is inclusive: with 5 rows present and 3 more, rows 5 to 7 are announced. An
    // empty table returns above, because its range would end before it starts.
    beginInsertRows(QModelIndex(), _table.rowCount(), _table.rowCount() + more.rowCount() - 1);
    QVector<QVariant> values(more.columnCount());
    for (int row = 0; row < more.rowCount(); ++row) {
        // Values are read by the added table's column count, which is taken to match the model's
        // columns.
        for (int column = 0; column < more.columnCount(); ++column)
            values[column] = more.value(row, column);
        _table.appendRow(values);
    }
    endInsertRows();
}

int RowTableModel::rowCount(const QModelIndex &parent) const {
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : _table.rowCount();
}

int RowTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : _table.columnCount();
}

QVariant RowTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return QVariant();
    // The tooltip repeats the text, so a cell cut off in the grid can still be read whole.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return _table.text(index.row(), index.column());
    return QVariant();
}

QVariant RowTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and other roles get the base class's default.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < _table.columnCount())
        return _table.column(section).caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

AuditTrailWindow::AuditTrailWindow(Reader read, Counter count, FieldLabel label, AuditTrailWindowTexts texts,
                                   QWidget *parent)
    : QDialog(parent)
    , _read(std::move(read))
    , _count(std::move(count))
    , _label(std::move(label))
    , _texts(std::move(texts)) {
    setObjectName(QStringLiteral("AuditTrailWindow"));
    setWindowTitle(_texts.title);
    auto *layout = new QVBoxLayout(this);

    auto *filters = new QGridLayout;
    const QDate today = QDate::currentDate();
    fromCheck = new QCheckBox(_texts.from, this);
    // "From" starts checked and "to" unchecked, so the first filter runs from 30 days ago with no
    // upper bound.
    fromCheck->setChecked(true);
    fromEdit = new QDateEdit(today.addDays(-kDefaultDays), this);
    toCheck = new QCheckBox(_texts.to, this);
    toEdit = new QDateEdit(today, this);
    for (QDateEdit *edit : {fromEdit, toEdit})
        edit->setCalendarPopup(true);
    connect(fromCheck, &QCheckBox::toggled, fromEdit, &QWidget::setEnabled);
    connect(toCheck, &QCheckBox::toggled, toEdit, &QWidget::setEnabled);
    // The edit is disabled by hand because no toggled signal is sent for the initial unchecked
    // state.
    toEdit->setEnabled(false);
    userEdit = new QLineEdit(this);
    barcodeEdit = new QLineEdit(this);
    actionCombo = new QComboBox(this);
    // The "all actions" item carries an empty key, which filter() passes on as no action filter.
    actionCombo->addItem(_texts.allActions, QString());
    const QStringList &keys = auditActionKeys();
    for (const QString &key : keys)
        actionCombo->addItem(auditActionText(key, _texts.words), key);
    showButton = new QPushButton(_texts.show, this);
    // As the default button, it runs the search when Enter is pressed in the filter fields.
    showButton->setDefault(true);
    filters->addWidget(fromCheck, 0, 0);
    filters->addWidget(fromEdit, 0, 1);
    filters->addWidget(toCheck, 1, 0);
    filters->addWidget(toEdit, 1, 1);
    filters->addWidget(new QLabel(_texts.user, this), 0, 2);
    filters->addWidget(userEdit, 0, 3);
    filters->addWidget(new QLabel(_texts.barcode, this), 1, 2);
    filters->addWidget(barcodeEdit, 1, 3);
    filters->addWidget(new QLabel(_texts.action, this), 0, 4);
    filters->addWidget(actionCombo, 0, 5);
    filters->addWidget(showButton, 1, 5);
    filters->setColumnStretch(3, 1);
    layout->addLayout(filters);

    _model = new RowTableModel(this);
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("auditGrid"));
    grid->setModel(_model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setWordWrap(true);
    grid->verticalHeader()->hide();
    layout->addWidget(grid, 1);

    auto *buttons = new QHBoxLayout;
    countLabel = new QLabel(this);
    moreButton = new QPushButton(_texts.more, this);
    // More and review stay disabled until showCount has rows to judge by.
    moreButton->setEnabled(false);
    printButton = new QPushButton(_texts.print, this);
    exportButton = new QPushButton(_texts.exportRows, this);
    reviewButton = new QPushButton(_texts.review, this);
    reviewButton->setObjectName(QStringLiteral("btnReview"));
    reviewButton->setEnabled(false);
    auto *closeButton = new QPushButton(_texts.close, this);
    buttons->addWidget(countLabel);
    buttons->addWidget(moreButton);
    buttons->addStretch(1);
    buttons->addWidget(reviewButton);
    buttons->addWidget(printButton);
    buttons->addWidget(exportButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    connect(showButton, &QPushButton::clicked, this, [this] { runGuarded([this] { showRows(); }); });
    connect(moreButton, &QPushButton::clicked, this, [this] { runGuarded([this] { showMoreRows(); }); });
    // Print and export receive this function rather than rows. Each call builds a fresh source
    // over the filter shown at that moment.
    const auto allRowsOfFilter = [this] {
        return allRows();
    };
    connect(printButton, &QPushButton::clicked, this, [this, allRowsOfFilter] {
        // The lambda is captured by reference; that reference is only used during the runGuarded
        // call.
        runGuarded([this, &allRowsOfFilter] {
            // Without a print command, the button does nothing.
            if (_print)
                _print(allRowsOfFilter, this);
        });
    });
    connect(exportButton, &QPushButton::clicked, this, [this, allRowsOfFilter] {
        runGuarded([this, &allRowsOfFilter] {
            if (_export)
                _export(allRowsOfFilter, this);
        });
    });
    connect(reviewButton, &QPushButton::clicked, this, [this] {
        runGuarded([this] {
            // What was reviewed is the filter shown, not what the editors say meanwhile.
            if (_review && _reviewAllowed && _review(_shownFilter, _filterRows, _lastId, this))
                showRows();
        });
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    resize(1100, 560);
}

void AuditTrailWindow::setReviewCommand(ReviewCommand review, bool allowed) {
    _review = std::move(review);
    _reviewAllowed = allowed;
    // Refreshes the buttons so the review button follows the new command and permission.
    showCount();
}

AuditFilter AuditTrailWindow::filter() const {
    AuditFilter filter;
    filter.user = userEdit->text().trimmed();
    filter.barcode = barcodeEdit->text().trimmed();
    filter.action = actionCombo->currentData().toString();
    // Local midnight of the chosen day goes out as UTC: at UTC+1 it becomes 23:00 of the previous
    // day.
    if (fromCheck->isChecked())
        filter.from = auditUtcText(fromEdit->date().startOfDay());
    // The whole last day: up to the last millisecond before the next local midnight.
    if (toCheck->isChecked())
        filter.to = auditUtcText(toEdit->date().addDays(1).startOfDay().addMSecs(-1));
    return filter;
}

void AuditTrailWindow::showRows() {
    // The filter is fixed here. More, print, export and review all use this copy, not later edits.
    _shownFilter = filter();
    _lastId = 0;
    // Without a counter the total starts at 0, and showMoreRows raises it to what was read.
    _filterRows = _count ? _count(_shownFilter) : 0;
    // An empty table keeps the columns and clears the rows before the first page is added.
    _model->setTable(auditRowTable({}, _texts.columns, _texts.words, _label));
    showMoreRows();
    grid->resizeColumnsToContents();
    for (int column = 0; column < _model->columnCount(); ++column)
        grid->setColumnWidth(column, std::min(grid->columnWidth(column), 260));
    grid->scrollToTop();
}

void AuditTrailWindow::showMoreRows() {
    AuditPage page;
    // An afterId of 0 starts from the first row matching the filter; later calls continue after
    // the last row shown.
    page.afterId = _lastId;
    page.limit = _pageRows;
    const QVector<AuditEntry> entries = _read ? _read(_shownFilter, page) : QVector<AuditEntry>();
    const int firstNew = _model->rowCount();
    _model->appendRows(auditRowTable(entries, _texts.columns, _texts.words, _label));
    if (!entries.isEmpty())
        _lastId = entries.constLast().id;
    // Rows added since the count was taken still count.
    _filterRows = std::max<qint64>(_filterRows, _model->rowCount());
    // A whole page may be the last one; "more" then finds nothing and says so by going grey.
    if (entries.size() < _pageRows)
        _filterRows = _model->rowCount();
    for (int row = firstNew; row < _model->rowCount(); ++row)
        grid->resizeRowToContents(row);
    showCount();
}

void AuditTrailWindow::showCount() {
    const qint64 shown = _model->rowCount();
    // While rows remain, the label shows "shown of total"; otherwise it shows just the count.
    countLabel->setText(shown < _filterRows ? _texts.shownRowCount.arg(shown).arg(_filterRows)
                                            : _texts.rowCount.arg(shown));
    moreButton->setEnabled(shown < _filterRows);
    printButton->setEnabled(shown > 0);
    exportButton->setEnabled(shown > 0);
    // Review is offered only once every row the filter matches is shown, so the review record
    // covers exactly those rows.
    reviewButton->setEnabled(_review && _reviewAllowed && shown > 0 && shown == _filterRows);
}

std::unique_ptr<RowSource> AuditTrailWindow::allRows() const {
    // The source uses its own default batch size, regardless of the window's page size and of the
    // rows already loaded.
    return std::make_unique<AuditTrailSource>(_read, _shownFilter, _texts.columns, _texts.words, _label);
}
