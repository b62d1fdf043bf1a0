// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/SampleRows.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

struct SamplesWindowTexts {
    QString title;
    QString print;
    QString exportRows;
    QString close;
    QString count; // "%1 samples, %2 exceeded"
    SampleRowTexts rows;
};

// The samples of the archive's filter, one line each with the means of its dishes and what its
// method says of their agreement; a sample whose dishes lie too far apart is shown in red. Prints
// and exports through the program's report and spreadsheet paths.
class SamplesWindow : public QDialog {
    Q_OBJECT

public:
    using TableCommand = std::function<void(const RowTable &table, QWidget *parent)>;

    SamplesWindow(const std::vector<SampleLine> &lines, const ReplicateRuleLookup &ruleOf,
                  const SamplesWindowTexts &texts, QWidget *parent = nullptr);

    void setPrintCommand(TableCommand print) { _print = std::move(print); }
    void setExportCommand(TableCommand exportRows) { _export = std::move(exportRows); }

    const RowTable &table() const { return _table; }
    QTableWidget *grid() const { return _grid; }
    QLabel *countLabel() const { return _count; }

private:
    RowTable _table;
    QTableWidget *_grid;
    QLabel *_count;
    QPushButton *_printButton;
    QPushButton *_exportButton;
    TableCommand _print;
    TableCommand _export;
};
