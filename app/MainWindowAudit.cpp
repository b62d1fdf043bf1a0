// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's audit commands: "Verlauf" shows the trail of the current measurement, "Prüfpfad"
// the whole trail filtered, printed and exported; at start the trail's chain is checked in the
// background and the settings that decide results are compared with what the trail recorded.
#include "app/AuditTrailWindow.h"
#include "app/AuditedSettings.h"
#include "app/HistoryWindow.h"
#include "app/MainWindow.h"
#include "app/RibbonIcons.h"
#include "app/UserSession.h"
#include "i18n/LanguageModule.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "reports/ReportEngine.h"
#include "reports/RowSource.h"
#include "store/AuditTrailCheck.h"
#include "store/MeasurementStore.h"
#include "support/EventLog.h"
#include "support/GeneralError.h"
#include "support/MessageService.h"
#include "support/ProgramFolders.h"

#include <QAction>
#include <QStackedWidget>

namespace {

// The layout the audit window prints through, beside the other sample layouts.
const QString kAuditLayout = QStringLiteral("layouts/Pruefpfad.qrl");

// Splits a translated list on '|' and keeps empty parts, so "a||b" gives three entries and a text
// with no bar gives a single entry.
QStringList listText(const QString &text) {
    return text.split(QLatin1Char('|'));
}

} // namespace

void MainWindow::createAuditCommands() {
    historyAction = makeAction("AC_History", RibbonIcons::ImageHistory);
    historyAction->setToolTip(designText(u"AC_History.Hint"));
    historyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    auditTrailAction = makeAction("AC_AuditTrail", RibbonIcons::ImageAuditTrail);
    auditTrailAction->setToolTip(designText(u"AC_AuditTrail.Hint"));
    auditTrailAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    connect(historyAction, &QAction::triggered, this, [this] {
        runGuarded([this] { showHistory(); });
        takeBackFocus();
    });
    connect(auditTrailAction, &QAction::triggered, this, [this] {
        runGuarded([this] { openAuditTrail(); });
        takeBackFocus();
    });
    // The default shows each audit window modally with exec, so showHistory and openAuditTrail
    // return only after the user closes it.
    showAuditDialog = [](QDialog &dialog) {
        dialog.exec();
    };
    // The check reports back through its signals: finished carries the verification for
    // auditTrailChecked, and failed only writes a line to the event log.
    auditCheck = new AuditTrailCheck(this);
    connect(auditCheck, &AuditTrailCheck::finished, this, [this](const AuditVerification &result) {
        runGuarded([this, &result] { auditTrailChecked(result); });
    });
    // A trail that cannot be read at all is the database's fault, which the window's own
    // connection reports; the check only notes it.
    connect(auditCheck, &AuditTrailCheck::failed, this, [](const QString &message) {
        globalEventLog()->addTimeLine(QStringLiteral("Audit trail check: %1").arg(message));
    });
}

// The "Admin" text container is made, registered and linked to the language module on the first
// call only; every later call returns the same container.
LinkedTextContainer *MainWindow::auditCheckTexts() {
    if (!adminLanguageLink) {
        adminLanguageLink = new LinkedTextContainer(QStringLiteral("Admin"), this);
        adminLanguageLink->setObjectName(QStringLiteral("siLangLinked_Admin"));
        registerStringTable(*adminLanguageLink);
        linkToLanguageModule(adminLanguageLink);
    }
    return adminLanguageLink;
}

// An empty result means nothing to report. Intact and NotKept give it, and auditTrailChecked shows
// nothing then. The other outcomes fill their text's placeholders in order, e.g. RowsMissing puts
// row, seq and expectedSeq into %1, %2 and %3.
QString MainWindow::auditFaultText(const AuditVerification &result) {
    const LinkedTextContainer &texts = *auditCheckTexts();
    const auto text = [&texts](const char *key) {
        return texts.textOrDefault(QLatin1String(key));
    };
    switch (result.outcome) {
    case AuditVerification::Intact:
    case AuditVerification::NotKept:
        return QString();
    case AuditVerification::TableMissing:
        return text("strAUDIT_TABLE_MISSING");
    case AuditVerification::TriggersMissing:
        return text("strAUDIT_TRIGGERS_MISSING").arg(result.missingTriggers.join(QStringLiteral(", ")));
    case AuditVerification::RowChanged:
        return text("strAUDIT_ROW_CHANGED").arg(result.row).arg(result.seq);
    case AuditVerification::RowsMissing:
        return text("strAUDIT_ROWS_MISSING").arg(result.row).arg(result.seq).arg(result.expectedSeq);
    }
    // Reached only by an outcome value outside the listed cases, which also counts as no fault.
    return QString();
}

void MainWindow::auditTrailChecked(const AuditVerification &result) {
    const QString fault = auditFaultText(result);
    // Only the first fault in the window's life is logged and shown; the flag is set before the
    // warning, so a later result never repeats it.
    if (fault.isEmpty() || _auditFaultShown)
        return;
    _auditFaultShown = true;
    globalEventLog()->addTimeLine(QStringLiteral("Audit trail check: %1").arg(fault));
    messageService().showWarning(languageText(QStringLiteral("strAUDIT_CHECK_TITLE")).arg(fault));
}

// Without a store, configuration or open connection no settings are recorded. Otherwise the
// settings that decide results are compared with the trail under the connection's audit user.
void MainWindow::auditSettings() {
    if (!_store || !_config || !_store->connection().connected())
        return;
    recordSettingChanges(_store->connection().database(), _store->connection().auditUser(),
                         auditedSettings(*_config, _comport));
}

// Works on whichever grid is on screen. It warns and reads nothing when that grid's data set is
// inactive, empty or has no current row.
void MainWindow::showHistory() {
    if (!_store)
        return;
    // The current row of the grid on screen.
    const bool archiveShown = gridPages->currentWidget() == archivePage;
    DataSet &rows = archiveShown ? _store->archive() : *_store->activeModel()->dataSet();
    if (!rows.active() || rows.isEmpty() || rows.currentRow() < 0) {
        messageService().showWarning(languageText(QStringLiteral("strMSG_SELECT_MEASUREMENT")));
        return;
    }
    // Reads the field from the same grid whose current row was just checked, so id and barcode
    // belong to the row the user sees.
    const auto value = [&](MeasurementFieldId id) -> const DataField & {
        return archiveShown ? _store->archiveValue(id) : _store->activeValue(id);
    };
    const int id = value(MeasurementFieldId::Id).asInteger();
    const QString barcode = value(MeasurementFieldId::Barcode).asString();
    // Only the measurement id is set, so the history lists every trail entry of that one
    // measurement.
    AuditFilter filter;
    filter.measurementId = id;
    const QVector<AuditEntry> entries = readAuditTrail(_store->connection().database(), filter);
    HistoryWindow window(languageText(QStringLiteral("strHISTORY_TITLE")).arg(id).arg(barcode),
                         listText(languageText(QStringLiteral("strHISTORY_COLUMNS"))), this);
    const AuditWords words{listText(languageText(QStringLiteral("strAUDIT_ACTIONS"))),
                           listText(languageText(QStringLiteral("strAUDIT_SOURCES")))};
    window.setEntries(entries, words, fieldLabel(), languageText(QStringLiteral("strHISTORY_NONE")));
    showAuditDialog(window);
}

// The store pointer is copied when the function is made. A name the archive does not know, or a
// missing store, comes back unchanged as its own label.
std::function<QString(const QString &)> MainWindow::fieldLabel() const {
    // The archive's display labels in the chosen language.
    return [store = _store](const QString &name) {
        const DataField *field = store ? store->archive().findField(name) : nullptr;
        return field ? field->displayLabel() : name;
    };
}

void MainWindow::openAuditTrail() {
    if (!_store)
        return;
    AuditTrailWindowTexts texts;
    texts.title = languageText(QStringLiteral("strAUDIT_WINDOW_TITLE"));
    texts.columns = listText(languageText(QStringLiteral("strAUDIT_COLUMNS")));
    texts.words = {listText(languageText(QStringLiteral("strAUDIT_ACTIONS"))),
                   listText(languageText(QStringLiteral("strAUDIT_SOURCES")))};
    texts.allActions = languageText(QStringLiteral("strAUDIT_ALL_ACTIONS"));
    texts.from = languageText(QStringLiteral("strAUDIT_FILTER_FROM"));
    texts.to = languageText(QStringLiteral("strAUDIT_FILTER_TO"));
    texts.user = languageText(QStringLiteral("strAUDIT_FILTER_USER"));
    texts.barcode = languageText(QStringLiteral("strAUDIT_FILTER_BARCODE"));
    texts.action = languageText(QStringLiteral("strAUDIT_FILTER_ACTION"));
    texts.show = languageText(QStringLiteral("strAUDIT_SHOW"));
    texts.print = languageText(QStringLiteral("strAUDIT_PRINT"));
    texts.exportRows = languageText(QStringLiteral("strAUDIT_EXPORT"));
    texts.close = languageText(QStringLiteral("strAUDIT_CLOSE"));
    texts.rowCount = languageText(QStringLiteral("strAUDIT_ROW_COUNT"));
    texts.shownRowCount = languageText(QStringLiteral("strAUDIT_SHOWN_ROW_COUNT"));
    texts.more = languageText(QStringLiteral("strAUDIT_MORE"));
    texts.review = languageText(QStringLiteral("strAUDIT_REVIEW"));
    // The window pulls rows page by page and counts them separately, both through the main
    // window's database connection, each time its filter is shown.
    AuditTrailWindow window(
        [this](const AuditFilter &filter, const AuditPage &page) {
            return readAuditTrail(_store->connection().database(), filter, page);
        },
        [this](const AuditFilter &filter) {
            return countAuditTrail(_store->connection().database(), filter);
        },
        fieldLabel(), texts, this);
    // The engine is made once and kept for later prints, but the audit layout is loaded again each
    // time. When collectRows yields nothing, no preview opens.
    window.setPrintCommand([this](const AuditTrailWindow::RowsFactory &rows, QWidget *parent) {
        // A report engine of its own: the archive's print keeps the layout it holds.
        if (!_auditReportEngine)
            _auditReportEngine = std::make_shared<ReportEngine>();
        reportTexts();
        _auditReportEngine->loadFromFile(shippedFilePath(kAuditLayout));
        const std::optional<RowTable> table = collectRows(*rows());
        if (table)
            previewReport(*_auditReportEngine, *table, parent);
    });
    // The rows factory is handed on, and progress is passed to each source it makes, taken as an
    // AuditTrailSource.
    window.setExportCommand([this](const AuditTrailWindow::RowsFactory &rows, QWidget *parent) {
        exportToSpreadsheet(
            rows,
            [](RowSource &source, const RowTableProgress &progress) {
                static_cast<AuditTrailSource &>(source).setProgress(progress);
            },
            languageText(QStringLiteral("strAUDIT_SHEET_NAME")),
            languageText(QStringLiteral("strAUDIT_EXPORT_DONE")), parent);
    });
    // Whether review is offered depends on the role at the time the window opens.
    window.setReviewCommand([this](const AuditFilter &filter, qint64 rows, qint64 lastRowId,
                                   QWidget *) { return reviewAuditTrail(filter, rows, lastRowId); },
                            session->may(Permission::ReviewAuditTrail));
    window.showRows();
    showAuditDialog(window);
}

// Confirms the row count with the user, then records one "audit-review" event holding the filter,
// the row count and the last row id. True only when the event was recorded.
bool MainWindow::reviewAuditTrail(const AuditFilter &filter, qint64 rows, qint64 lastRowId) {
    // The role is asked again: the window may have stayed open across a sign-in.
    if (!_store || !session->may(Permission::ReviewAuditTrail))
        return false;
    if (!messageService().askYesNo(languageText(QStringLiteral("strAUDIT_REVIEW_QUESTION")).arg(rows)))
        return false;
    recordAuditEvent(_store->connection().database(), _store->connection().auditUser(),
                     QStringLiteral("audit-review"), QStringLiteral("Filter"), QVariant(),
                     auditReviewRecord(filter, rows, lastRowId));
    return true;
}
