// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ui/ReportDesigner.h"

#include "reports/LeadingReportRows.h"
#include "reports/ReportDocument.h"
#include "reports/ReportEngine.h"
#include "reports/ReportRows.h"
#include "reports/ReportTemplate.h"
#include "reports/ReportTexts.h"
#include "reports/ui/PageSetupDialog.h"
#include "reports/ui/ReportPageView.h"
#include "reports/ui/ReportPreview.h"
#include "reports/ui/TemplateHighlighter.h"
#include "support/DesignScale.h"
#include "support/GeneralError.h"
#include "support/MessageService.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

// The preview renders only the leading kPreviewRows rows. Every widget must exist before the final
// setLayout call, which fills the editors and renders the first preview.
ReportDesigner::ReportDesigner(ReportEngine &engine, const ReportRows &rows, const QString &layoutFilter,
                               QWidget *parent)
    : QDialog(parent)
    , _engine(engine)
    , _previewRows(std::make_unique<LeadingReportRows>(rows, kPreviewRows))
    , _layoutFilter(layoutFilter) {
    setObjectName(QStringLiteral("ReportDesigner"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    auto *toolBar = new QToolBar(this);
    // Each toolbar action except Close calls its member through runGuarded. Close accepts the
    // dialog directly, which goes through done().
    auto add = [this, toolBar](const char *key, const char *name, auto slot) {
        QAction *action = toolBar->addAction(reportText(key));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this,
                [this, slot] { runGuarded([this, slot] { (this->*slot)(); }); });
        return action;
    };
    add("strNEW", "actNew", &ReportDesigner::newLayout);
    add("strOPEN", "actOpen", &ReportDesigner::open);
    add("strSAVE", "actSave", &ReportDesigner::save)->setShortcut(QKeySequence::Save);
    add("strSAVE_AS", "actSaveAs", &ReportDesigner::saveAs);
    toolBar->addSeparator();
    add("strPAGE_SETUP", "actPageSetup", &ReportDesigner::pageSetup);
    toolBar->addSeparator();
    QAction *close = toolBar->addAction(reportText("strCLOSE"));
    close->setObjectName(QStringLiteral("actClose"));
    connect(close, &QAction::triggered, this, &QDialog::accept);

    _fields = new QListWidget;
    _fields->setObjectName(QStringLiteral("fieldList"));
    _fields->setToolTip(reportText("strFIELDS"));
    // The list holds, in order: the rows' section, the fields, their raw forms, built-in
    // variables, aggregates for fields that have a display format, and chart fields. A double
    // click inserts the item into the current band.
    _fields->addItem(QStringLiteral("#Daten"));
    for (int f = 0; f < rows.fieldCount(); ++f)
        _fields->addItem(rows.fieldName(f));
    for (int f = 0; f < rows.fieldCount(); ++f)
        _fields->addItem(QStringLiteral("raw.") + rows.fieldName(f));
    for (const char *name :
         {"row_number", "row_count", "printed_at", "layout_name", "version", "page", "pages"})
        _fields->addItem(QString::fromLatin1(name));
    for (int f = 0; f < rows.fieldCount(); ++f)
        if (!rows.displayFormat(f).isEmpty())
            for (const char *aggregate : {"sum.", "avg.", "min.", "max."})
                _fields->addItem(QString::fromLatin1(aggregate) + rows.fieldName(f));
    for (const QString &field : reportChartFields(rows))
        _fields->addItem(QStringLiteral("chart.") + field);
    connect(_fields, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { insertField(item->text()); });

    _tabs = new QTabWidget;
    _tabs->setObjectName(QStringLiteral("bands"));
    const char *bandKeys[3] = {"strHEADER", "strBODY", "strFOOTER"};
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Editors 0, 1 and 2 are the header, body and footer. Each one's tab index equals its editor
    // index, and insertField relies on that. Tab stops are four spaces wide.
    for (int band = 0; band < 3; ++band) {
        auto *editor = new QPlainTextEdit;
        editor->setObjectName(QStringLiteral("source%1").arg(band));
        editor->setFont(mono);
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        editor->setTabStopDistance(4 * editor->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
        new TemplateHighlighter(editor->document());
        _editors[band] = editor;
        _tabs->addTab(editor, reportText(bandKeys[band]));
    }
    // The dialog opens on the body band.
    _tabs->setCurrentIndex(1);

    _problems = new QLabel;
    _problems->setObjectName(QStringLiteral("problems"));
    _problems->setWordWrap(true);
    _problems->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _pageView = new ReportPageView;
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("previewArea"));
    _scroll->setBackgroundRole(QPalette::Dark);
    _scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _scroll->setWidget(_pageView);
    _pageView->setZoom(0.6);

    auto *middle = new QWidget;
    auto *middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->addWidget(_tabs, 1);
    middleLayout->addWidget(_problems);

    auto *splitter = new QSplitter(this);
    splitter->addWidget(_fields);
    splitter->addWidget(middle);
    splitter->addWidget(_scroll);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 2);
    splitter->setStretchFactor(2, 2);
    const DesignScale design = DesignScale::of(this);
    splitter->setSizes({design.toScreenX(160), design.toScreenX(520), design.toScreenX(520)});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(splitter, 1);
    resize(design.toScreen(QSize(1200, 800)).boundedTo(availableSize(this)));

    // Every text change restarts the single-shot timer, so the preview is rebuilt kPreviewDelayMs
    // after the last keystroke rather than on every key.
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    _timer->setInterval(kPreviewDelayMs);
    connect(_timer, &QTimer::timeout, this, [this] { updatePreview(); });
    for (QPlainTextEdit *editor : _editors)
        connect(editor, &QPlainTextEdit::textChanged, _timer, qOverload<>(&QTimer::start));

    setLayout(engine.layout(), engine.fileName());
}

ReportDesigner::~ReportDesigner() = default;

// _page keeps the page settings, and _saved is the baseline that offerToSave compares against.
// setPlainText fires textChanged and so starts the timer; the timer is therefore stopped here and
// the preview rebuilt at once.
void ReportDesigner::setLayout(const ReportLayout &layout, const QString &fileName) {
    _page = layout;
    _saved = layout;
    _fileName = fileName;
    const QString *texts[3] = {&layout.header, &layout.body, &layout.footer};
    for (int band = 0; band < 3; ++band)
        _editors[band]->setPlainText(*texts[band]);
    setWindowTitle(fileName.isEmpty() ? reportText("strDESIGNER_TITLE")
                                      : reportText("strDESIGNER_TITLE") + QStringLiteral(" – ") +
                                            QFileInfo(fileName).fileName());
    _timer->stop();
    updatePreview();
}

// The band texts stored in _page may be stale; the editors' texts always replace them here.
ReportLayout ReportDesigner::layout() const {
    ReportLayout layout = _page;
    layout.header = _editors[0]->toPlainText();
    layout.body = _editors[1]->toPlainText();
    layout.footer = _editors[2]->toPlainText();
    return layout;
}

// The property holds only the problem lines. It is empty when the label shows the OK text, and
// insertField's nested-rows message never reaches it.
QString ReportDesigner::problemText() const {
    return _problems->property("problemText").toString();
}

// One line is appended per problem, in the same order as the returned list; confirmSavingErrors
// pairs them by index.
QList<TemplateProblem> ReportDesigner::problems(QStringList *lines) const {
    const ReportLayout current = layout();
    const QSet<QString> names = knownTemplateNames(*_previewRows);
    const QSet<QString> rowNames = rowTemplateNames(*_previewRows);
    const char *bandKeys[3] = {"strHEADER", "strBODY", "strFOOTER"};
    const QString *texts[3] = {&current.header, &current.body, &current.footer};
    QList<TemplateProblem> all;
    for (int band = 0; band < 3; ++band) {
        // Lines count in the layout file, as it is saved, so that they can be found there.
        const int firstLine = reportBandFirstLine(current, static_cast<ReportBand>(band));
        for (TemplateProblem problem : checkTemplate(*texts[band], names, rowNames)) {
            problem.line += firstLine - 1;
            if (lines)
                lines->append(reportText(bandKeys[band]) + QStringLiteral(": ") + problem.text());
            all.append(problem);
        }
    }
    return all;
}

// A render error leaves the old document in place. The error's text is added only when no listed
// line already ends with it, so a problem is never shown twice.
void ReportDesigner::updatePreview() {
    const ReportLayout current = layout();
    QStringList lines;
    const QList<TemplateProblem> found = problems(&lines);
    bool errors =
        std::any_of(found.begin(), found.end(), [](const TemplateProblem &p) { return !p.warning; });
    try {
        // A layout that would take too long, grow too large or nest too deeply is given up within
        // the budget; the preview keeps the last good page.
        ReportLimits limits;
        limits.deadline = QDeadlineTimer(kPreviewBudgetMs);
        auto document =
            ReportEngine::prepare(current, _fileName, *_previewRows, reportVariablesNow(_fileName), limits);
        // The view switches to the new document before _preview takes it over. Only after that is
        // the old document released.
        _pageView->setDocument(document.get());
        _preview = std::move(document);
    } catch (const ReportTemplateError &error) {
        // Listed above unless it is a problem of the rendered report as a whole.
        const QString text = error.problem().text();
        if (!std::any_of(lines.cbegin(), lines.cend(),
                         [&text](const QString &line) { return line.endsWith(text); })) {
            lines.append(text);
            errors = true;
        }
    }
    _problems->setProperty("problemText", lines.join(QLatin1Char('\n')));
    _problems->setText(lines.isEmpty() ? reportText("strTEMPLATE_OK") : lines.join(QLatin1Char('\n')));
    // Red when any problem is an error, brown when all are warnings.
    _problems->setStyleSheet(lines.isEmpty() ? QString()
                             : errors        ? QStringLiteral("color: #a01010")
                                             : QStringLiteral("color: #8a5a00"));
}

// The editor is chosen by tab index. A section name inserts an opening and closing pair around an
// empty line, so "#Daten" becomes "{{#Daten}}", an empty line, then "{{/Daten}}". Any other name
// becomes "{{name}}".
void ReportDesigner::insertField(const QString &name) {
    QPlainTextEdit *editor = _editors[_tabs->currentIndex()];
    // The rows' section inside itself would print every row once per row: not inserted.
    if (name.startsWith(QLatin1Char('#')) &&
        insideRowSection(editor->toPlainText(), editor->textCursor().selectionStart())) {
        QApplication::beep();
        _problems->setText(reportText("strTEMPLATE_NESTED_ROWS").arg(name.mid(1)));
        _problems->setStyleSheet(QStringLiteral("color: #a01010"));
        editor->setFocus();
        return;
    }
    if (name.startsWith(QLatin1Char('#')))
        editor->insertPlainText(QStringLiteral("{{%1}}\n\n{{/%2}}").arg(name, name.mid(1)));
    else
        editor->insertPlainText(QStringLiteral("{{%1}}").arg(name));
    editor->setFocus();
}

// No question is asked when the layout equals the last saved or loaded one. Answering no discards
// the changes.
void ReportDesigner::offerToSave() {
    if (layout() != _saved && messageService().askYesNo(reportText("strSAVE_CHANGES")))
        save();
}

void ReportDesigner::newLayout() {
    offerToSave();
    setLayout(initialReportLayout(), QString());
}

// If reading the file raises, setLayout is not reached and the designer keeps its current layout.
void ReportDesigner::openFile(const QString &fileName) {
    offerToSave();
    setLayout(readReportLayoutFile(fileName), fileName);
}

// The file is written before any state changes. _saved is taken after fileLines is updated, so the
// next comparison does not report a change that was never made.
void ReportDesigner::saveTo(const QString &fileName) {
    const ReportLayout written = layout();
    writeReportLayoutFile(written, fileName);
    // The bands now stand where the written form puts them.
    _page.fileLines = parseReportLayout(serialiseReportLayout(written), fileName).fileLines;
    _fileName = fileName;
    _saved = layout();
    setWindowTitle(reportText("strDESIGNER_TITLE") + QStringLiteral(" – ") + QFileInfo(fileName).fileName());
    // The problems' lines are those of the written file now.
    updatePreview();
}

void ReportDesigner::open() {
    const QString file =
        QFileDialog::getOpenFileName(this, QString(), QString(), qtFileFilter(_layoutFilter));
    if (!file.isEmpty())
        openFile(file);
}

// lines[i] belongs to found[i]. With seven errors, the first five are listed followed by "…".
bool ReportDesigner::confirmSavingErrors() {
    QStringList lines;
    const QList<TemplateProblem> found = problems(&lines);
    QStringList errors;
    for (int i = 0; i < found.size(); ++i)
        if (!found[i].warning)
            errors.append(lines[i]);
    if (errors.isEmpty())
        return true;
    // A layout that does not render would print nothing at all; saving it is the user's choice.
    constexpr int kListed = 5;
    if (errors.size() > kListed) {
        errors = errors.mid(0, kListed);
        errors.append(QStringLiteral("…"));
    }
    return messageService().askYesNo(reportText("strSAVE_WITH_ERRORS").arg(errors.join(QLatin1Char('\n'))));
}

// Without a file name, saveAs asks about errors itself, so the question comes only once.
void ReportDesigner::save() {
    if (_fileName.isEmpty()) {
        saveAs();
        return;
    }
    if (confirmSavingErrors())
        saveTo(_fileName);
}

void ReportDesigner::saveAs() {
    if (!confirmSavingErrors())
        return;
    QString file = QFileDialog::getSaveFileName(this, QString(), _fileName, qtFileFilter(_layoutFilter));
    if (file.isEmpty())
        return;
    // A suffix is added only when there is none: "report" gains the layout extension, while
    // "report.txt" is kept as it is.
    if (QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + QLatin1String(kReportLayoutExtension);
    saveTo(file);
}

// _saved is not touched, so page changes count as unsaved until the next save.
void ReportDesigner::pageSetup() {
    ReportLayout current = layout();
    if (!editPageSetup(current, this))
        return;
    _page = current;
    updatePreview();
}

// done() runs for both accept and reject, so however the dialog closes, the engine receives the
// layout.
void ReportDesigner::done(int result) {
    // The engine keeps what the designer shows, saved or not, for the next print and design.
    _engine.setLayout(layout(), _fileName);
    QDialog::done(result);
}
