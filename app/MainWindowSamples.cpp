// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's samples: the archive's rows of the last "Start" grouped into samples with
// their replicates, in a window of their own that prints and exports.
#include "app/MainWindow.h"
#include "app/RibbonIcons.h"
#include "app/SamplesWindow.h"
#include "i18n/LinkedTextContainer.h"
#include "reports/ReportEngine.h"
#include "reports/RowSource.h"
#include "store/MeasurementStore.h"
#include "support/Exceptions.h"
#include "support/GeneralError.h"
#include "support/ProgramFolders.h"

#include <QAction>

namespace {

// The layout the samples print through, beside the other sample layouts.
const QString kSamplesLayout = QStringLiteral("layouts/Proben.qrl");

} // namespace

void MainWindow::createSampleCommands() {
    samplesAction = makeAction("acSamples", RibbonIcons::ImageSamples);
    connect(samplesAction, &QAction::triggered, this, [this] {
        runGuarded([this] { openSamples(); });
        takeBackFocus();
    });
    showSamplesDialog = [](QDialog &dialog) {
        dialog.exec();
    };
}

void MainWindow::openSamples() {
    if (!_store)
        return;
    // The samples are those of the last "Start"; before one there are none.
    if (!_store->archive().active())
        throw Exception(languageText(QStringLiteral("strCHART_NOT_LOADED")));
    SamplesWindowTexts texts;
    texts.title = languageText(QStringLiteral("strSAMPLES_TITLE"));
    texts.print = languageText(QStringLiteral("strSAMPLES_PRINT"));
    texts.exportRows = languageText(QStringLiteral("strSAMPLES_EXPORT"));
    texts.close = languageText(QStringLiteral("strSAMPLES_CLOSE"));
    texts.count = languageText(QStringLiteral("strSAMPLES_COUNT"));
    texts.rows.captions = languageText(QStringLiteral("strSAMPLES_COLUMNS")).split(QLatin1Char('|'));
    texts.rows.verdicts = languageText(QStringLiteral("strSAMPLES_VERDICTS")).split(QLatin1Char('|'));
    texts.rows.locale = chosenLocale();
    const ReplicateRuleLookup ruleOf = [this](const QString &name) -> std::optional<ReplicateRule> {
        const std::optional<DryingMethod> method = _store->method(name);
        return method ? std::optional<ReplicateRule>(replicateRuleOf(*method)) : std::nullopt;
    };
    SamplesWindow window(readSampleLines(_store->connection().database(), _store->archiveFilter()), ruleOf,
                         texts, this);
    window.setPrintCommand([this](const RowTable &table, QWidget *parent) {
        // A report engine of its own: the archive's print keeps the layout it holds.
        if (!_samplesReportEngine)
            _samplesReportEngine = std::make_shared<ReportEngine>();
        reportTexts();
        _samplesReportEngine->loadFromFile(shippedFilePath(kSamplesLayout));
        previewReport(*_samplesReportEngine, table, parent);
    });
    window.setExportCommand([this](const RowTable &table, QWidget *parent) {
        exportToSpreadsheet([&table] { return std::make_unique<RowTableSource>(table); },
                            [](RowSource &, const RowTableProgress &) {},
                            languageText(QStringLiteral("strSAMPLES_SHEET_NAME")),
                            languageText(QStringLiteral("strSAMPLES_EXPORT_DONE")), parent);
    });
    showSamplesDialog(window);
}
