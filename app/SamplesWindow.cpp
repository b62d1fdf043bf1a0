// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SamplesWindow.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

// _table is declared before _grid and _count, so it is complete by the time the body copies it
// into the grid.
SamplesWindow::SamplesWindow(const std::vector<SampleLine> &lines, const ReplicateRuleLookup &ruleOf,
                             const SamplesWindowTexts &texts, QWidget *parent)
    : QDialog(parent)
    , _table(sampleRowTable(lines, ruleOf, texts.rows))
    , _grid(new QTableWidget(this))
    , _count(new QLabel(this)) {
    setObjectName(QStringLiteral("SamplesWindow"));
    setWindowTitle(texts.title);
    _grid->setObjectName(QStringLiteral("gridSamples"));
    // The grid only shows the table; nothing typed into it could reach the printed or exported
    // rows.
    _grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    _grid->verticalHeader()->hide();
    _grid->setColumnCount(_table.columnCount());
    _grid->setRowCount(_table.rowCount());
    QStringList captions;
    for (const RowTableColumn &column : _table.columns())
        captions << column.caption;
    _grid->setHorizontalHeaderLabels(captions);
    const QColor outside(0xB0, 0x20, 0x20);
    // Row n of the table comes from lines[n], since sampleRowTable appends one row per line in
    // order, so the verdict can be judged again from the line itself.
    for (int row = 0; row < _table.rowCount(); ++row) {
        const bool exceeded =
            sampleVerdict(lines.at(static_cast<std::size_t>(row)), ruleOf) == ReplicateVerdict::OutsideLimit;
        for (int column = 0; column < _table.columnCount(); ++column) {
            // The cell text is the table's formatted text, the same as print and export see.
            auto *item = new QTableWidgetItem(_table.text(row, column));
            const FieldType type = _table.column(column).type;
            // Numbers are right-aligned so their decimals line up.
            if (type == FieldType::Float || type == FieldType::Integer)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // A sample outside its limit is red in every cell of its row.
            if (exceeded)
                item->setForeground(outside);
            _grid->setItem(row, column, item);
        }
    }
    // The columns must have their content widths before the window width is summed from them
    // below.
    _grid->resizeColumnsToContents();
    _count->setObjectName(QStringLiteral("lblSampleCount"));
    // With the text "%1 samples, %2 exceeded", 12 rows of which 2 lie outside read "12 samples, 2
    // exceeded".
    _count->setText(texts.count.arg(_table.rowCount()).arg(samplesOutsideLimit(lines, ruleOf)));

    auto *buttons = new QDialogButtonBox(this);
    _printButton = buttons->addButton(texts.print, QDialogButtonBox::ActionRole);
    _printButton->setObjectName(QStringLiteral("btnPrint"));
    _exportButton = buttons->addButton(texts.exportRows, QDialogButtonBox::ActionRole);
    _exportButton->setObjectName(QStringLiteral("btnExport"));
    QPushButton *close = buttons->addButton(texts.close, QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    // A click without a command set does nothing; a command gets the whole table and this window
    // as parent.
    connect(_printButton, &QPushButton::clicked, this, [this] {
        if (_print)
            _print(_table, this);
    });
    connect(_exportButton, &QPushButton::clicked, this, [this] {
        if (_export)
            _export(_table, this);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(_grid);
    layout->addWidget(_count);
    layout->addWidget(buttons);
    // Wide enough for every column, the verdict included, where the screen allows.
    int wanted = _grid->frameWidth() * 2 + 40;
    // For example, columns totalling 900 pixels with a 1-pixel frame give 900 + 2 + 40 = 942.
    for (int column = 0; column < _grid->columnCount(); ++column)
        wanted += _grid->columnWidth(column);
    // At least 600 wide; the height is fixed at 500.
    resize(std::max(wanted, 600), 500);
}
