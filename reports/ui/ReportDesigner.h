// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/ReportLayout.h"
#include "reports/ReportTemplate.h"

#include <QDialog>

#include <memory>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QScrollArea;
class QTabWidget;
class QTimer;
class ReportDocument;
class ReportEngine;
class ReportPageView;
class ReportRows;

// The modal layout designer: New, Open, Save, Save as, page setup, the fields of "Daten"
// (double-click inserts the tag), the source of page header, body and footer with highlighting,
// and a live preview over the archive rows that follows typing. Template errors are shown with
// their line and column; the preview keeps the last good rendering. On closing, the engine holds
// the layout as the designer leaves it.
class ReportDesigner : public QDialog {
    Q_OBJECT

public:
    static constexpr int kPreviewRows = 200;
    static constexpr int kPreviewDelayMs = 80;
    // How long one preview may take before it is given up.
    static constexpr int kPreviewBudgetMs = 1000;

    ReportDesigner(ReportEngine &engine, const ReportRows &rows, const QString &layoutFilter,
                   QWidget *parent = nullptr);
    ~ReportDesigner() override;

    ReportLayout layout() const;
    const QString &fileName() const { return _fileName; }
    // The template problems as shown, empty when there are none.
    QString problemText() const;
    const ReportDocument *previewDocument() const { return _preview.get(); }
    QPlainTextEdit *editor(int band) const { return _editors[band]; }
    QListWidget *fieldList() const { return _fields; }
    // Renders the preview now (the timer does it after typing).
    void updatePreview();
    // Opens and saves without a dialog, for the toolbar's commands and tests.
    void openFile(const QString &fileName);
    void saveTo(const QString &fileName);
    void newLayout();

protected:
    void done(int result) override;

private:
    void setLayout(const ReportLayout &layout, const QString &fileName);
    void insertField(const QString &name);
    void open();
    void save();
    void saveAs();
    void pageSetup();
    // Offers to save changes before another layout replaces them.
    void offerToSave();
    // The template problems of the three bands with their lines in the layout file, and, in
    // `lines`, as listed ("Inhalt: Fehler im Drucklayout in Zeile 9, ...").
    QList<TemplateProblem> problems(QStringList *lines = nullptr) const;
    // Before a layout with errors is saved, asks whether to save it all the same.
    bool confirmSavingErrors();

    ReportEngine &_engine;
    std::unique_ptr<ReportRows> _previewRows;
    QString _layoutFilter;
    ReportLayout _page; // page and font; the templates live in the editors
    QString _fileName;
    ReportLayout _saved; // as last opened or saved

    QListWidget *_fields;
    QTabWidget *_tabs;
    QPlainTextEdit *_editors[3];
    QLabel *_problems;
    QScrollArea *_scroll;
    ReportPageView *_pageView;
    QTimer *_timer;
    std::unique_ptr<ReportDocument> _preview;
};
