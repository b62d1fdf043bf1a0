// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"
#include "app/Ribbon.h"
#include "app/SamplesWindow.h"
#include "reports/ui/ReportPreview.h"
#include "store/MeasurementStore.h"
#include "store/MethodCatalog.h"
#include "support/MessageService.h"
#include "tests/app/ProgramHome.h"
#include "tests/app/ProgramTest.h"
#include "tests/common/TestSupport.h"
#include "tests/reports/SpreadsheetReaders.h"

#include <QDateEdit>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

// The samples window of the archive through the real main window on a real SQLite file: two
// duplicates weighed through the store, one within the method's repeatability limit and one
// outside it, listed one line per sample, marked, exported (read back with xlrd) and printed
// through the shipped layout (read back with pdftotext).
class TestSamples : public ProgramTest {
    Q_OBJECT

    QTemporaryDir _home;
    // Holds the files the test writes and then reads back: the spreadsheet export and the PDF made
    // from the print preview.
    QTemporaryDir _out;
    // Records every message the program shows; it is installed once for the case and never
    // cleared, so the two tests filter it for different texts.
    std::shared_ptr<ScriptedMessages> _messages;
    // Path the export file chooser answers with; the samples test sets it just before the samples
    // window opens.
    QString _exportFile;
    // Text that pdftotext pulled out of the printed preview, or a failure marker if the tool did
    // not finish within 60 s.
    QString _pdfText;

    // Once the main window exists, the file chooser and the report preview are replaced by
    // scripted steps, so export and print run without anyone at the screen.
    void programMade() override {
        // Takes the first offered filter, the .xls one, and returns _exportFile, so the export
        // lands where readXls later looks.
        _form->chooseExportFile = [this](const QStringList &filters, QString *selected) {
            *selected = filters.value(0); // .xls
            return _exportFile;
        };
        // Instead of showing the preview, exports it to PDF and runs pdftotext on it; -layout
        // keeps table rows on their lines and "-" sends the text to standard output.
        _form->showReportPreview = [this](ReportPreview &preview) {
            const QString pdf = _out.filePath(QStringLiteral("samples.pdf"));
            preview.exportPdf(pdf);
            QProcess process;
            process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            _pdfText = process.waitForFinished(60000) ? QString::fromUtf8(process.readAllStandardOutput())
                                                      : QStringLiteral("pdftotext failed");
        };
    }

    // A dish of 10 g with 10 g of `sample` under the duplicate method, dried to `dry` g.
    void dried(const QString &barcode, const QString &sample, double dry) {
        // Runs one dish through the store in the order it needs: create, select, empty weight, wet
        // weight, dry weight. With 10 g empty and 20 g wet the sample weighs 10 g, so a dry weight
        // of 12 leaves 2 g dry matter and 8 g water, which is 80 %.
        _store->createMeasurement(barcode);
        QVERIFY(_store->selectMeasurement(barcode));
        _store->saveEmptyWeight(10.0);
        // The method name must already be in the catalogue when this is called, which the test
        // ensures before the first dish.
        _store->saveWetWeight(20.0, sample, QStringLiteral("Weizen doppelt"), WeightSource::Balance);
        // Each dish must finish at its dry weight; the outcomes are cast to int so that QCOMPARE
        // can print them.
        QCOMPARE(int(_store->saveDryWeight(dry).outcome), int(DryWeightSaveResult::Finished));
    }

private slots:
    void initTestCase() {
        QVERIFY(_out.isValid() && prepareProgramHome(_home));
        // The print needs the samples layouts in the home's layouts folder, so the three shipped
        // Proben files are copied there from next to the executable.
        QVERIFY(QDir(_home.path()).mkpath(QStringLiteral("layouts")));
        for (const char *layout : {"Proben.qrl", "Proben.en.qrl", "Proben.it.qrl"})
            QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/layouts/") +
                                    QLatin1String(layout),
                                _home.filePath(QStringLiteral("layouts/") + QLatin1String(layout))));
        // Points the program at the SQLite file measurement.db inside the home.
        writeFileIn(
            _home, QStringLiteral("config.ini"),
            "[CONFIG]\nT1=0.0625\nT2=1\nT3=1\nConnectionString=Driver=QSQLITE;Database=measurement.db\n");
        _messages = std::make_shared<ScriptedMessages>();
        setMessageService(_messages);
    }

    void cleanup() { stopProgram(); }
    void cleanupTestCase() { setMessageService(nullptr); }

    void samplesAreListedMarkedExportedAndPrinted() {
        // Skipped rather than failed when the tool is missing, since the print check depends on
        // it.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        startProgram();
        // Two dishes per sample whose water contents may differ by at most 0.5: Mais differs by
        // 0.30 and stays within it, Gerste by 2.00 and exceeds it.
        DryingMethod duplicate;
        duplicate.set(MethodField::Name, QStringLiteral("Weizen doppelt"));
        for (const MethodField time : {MethodField::T1, MethodField::T2, MethodField::T3})
            duplicate.set(time, 90.0);
        duplicate.set(MethodField::Replicates, 2);
        duplicate.set(MethodField::RepeatabilityLimit, 0.5);
        // Added over the store's own connection before any dish names the method.
        MethodCatalog(_store->connection().database()).add(duplicate);
        dried(QStringLiteral("M1"), QStringLiteral("Mais"), 12.0);   // 80.0 % water
        dried(QStringLiteral("M2"), QStringLiteral("Mais"), 12.03);  // 79.7 %
        dried(QStringLiteral("G1"), QStringLiteral("Gerste"), 13.0); // 70.0 %
        dried(QStringLiteral("G2"), QStringLiteral("Gerste"), 13.2); // 68.0 %
        dried(QStringLiteral("H1"), QStringLiteral("Hafer"), 14.0);  // one of two

        // Samples are built from the loaded archive; the range from yesterday to tomorrow takes in
        // the dishes weighed just now.
        _form->ribbon->setCurrentIndex(1);
        _form->dateFromEdit->setDate(QDate::currentDate().addDays(-1));
        _form->dateToEdit->setDate(QDate::currentDate().addDays(1));
        _form->loadArchiveAction->trigger();
        if (qEnvironmentVariableIsSet("QUARVEL_SHOTS"))
            _form->grab().save(qEnvironmentVariable("QUARVEL_SHOTS") +
                               QStringLiteral("/samples-archive.png"));
        _exportFile = _out.filePath(QStringLiteral("samples.xls"));
        bool shown = false;
        // Runs in place of showing the window, so every check and button click happens while the
        // samples window exists.
        _form->showSamplesDialog = [&](QDialog &dialog) {
            auto *window = qobject_cast<SamplesWindow *>(&dialog);
            QVERIFY(window);
            shown = true;
            QTableWidget *grid = window->grid();
            QCOMPARE(grid->rowCount(), 3);
            QStringList rows;
            // Columns 1, 4, 5, 8 and the verdict column: sample, its barcodes, mean, difference
            // and verdict. Mais gives (80.0 + 79.7) / 2 = 79.85 with a difference of 0.30; Hafer
            // has one dish, so its difference stays empty.
            for (int row = 0; row < grid->rowCount(); ++row)
                rows << QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(grid->item(row, 1)->text(), grid->item(row, 4)->text(),
                                 grid->item(row, 5)->text(), grid->item(row, 8)->text(),
                                 grid->item(row, kSampleVerdictColumn)->text());
            QCOMPARE(rows, (QStringList{QStringLiteral("Mais M1, M2 79.85 0.30 eingehalten"),
                                        QStringLiteral("Gerste G1, G2 69.00 2.00 überschritten"),
                                        QStringLiteral("Hafer H1 60.00  unvollständig: 1 von 2 Schalen")}));
            // The sample outside its limit stands out in red, the others do not.
            QCOMPARE(grid->item(1, 1)->foreground().color(), QColor(0xB0, 0x20, 0x20));
            QVERIFY(grid->item(0, 1)->foreground().color() != QColor(0xB0, 0x20, 0x20));
            QCOMPARE(window->countLabel()->text(),
                     QStringLiteral("3 Proben, davon 1 außerhalb der Wiederholgrenze"));
            // Export answers through chooseExportFile and print through showReportPreview, so both
            // files exist by the time the checks below read them.
            window->findChild<QPushButton *>(QStringLiteral("btnExport"))->click();
            window->findChild<QPushButton *>(QStringLiteral("btnPrint"))->click();
            if (qEnvironmentVariableIsSet("QUARVEL_SHOTS"))
                window->grab().save(qEnvironmentVariable("QUARVEL_SHOTS") + QStringLiteral("/samples.png"));
        };
        _form->samplesAction->trigger();
        QVERIFY(shown);

        // Four rows: the three samples and one more; row 2 is Gerste, whose difference of 2.0 sits
        // in column 8.
        const QJsonObject book = readXls(_exportFile);
        QCOMPARE(book["nrows"].toInt(), 4);
        const QJsonArray barley = book["rows"]["2"].toArray();
        QCOMPARE(barley.at(1).toObject()["value"].toString(), QStringLiteral("Gerste"));
        QCOMPARE(barley.at(3).toObject()["value"].toDouble(), 2.0);
        QCOMPARE(barley.at(8).toObject()["value"].toDouble(), 2.0);
        QCOMPARE(barley.at(10).toObject()["value"].toString(), QStringLiteral("überschritten"));
        QVERIFY2(_pdfText.contains(QStringLiteral("Gerste")) &&
                     _pdfText.contains(QStringLiteral("überschritten")) &&
                     _pdfText.contains(QStringLiteral("G1, G2")) &&
                     _pdfText.contains(QStringLiteral("Proben: 3")),
                 qPrintable(_pdfText));
        // Exactly one information message reports the count of samples.
        QCOMPARE(_messages->shown.filter(QStringLiteral("information: 3 Proben")).size(), 1);
    }

    // Before a "Start" there are no samples to show: said, and no window.
    void noSamplesBeforeTheArchiveIsLoaded() {
        // A freshly started program has loaded no archive, so the samples action must stop at a
        // message.
        startProgram();
        bool shown = false;
        _form->showSamplesDialog = [&](QDialog &) {
            shown = true;
        };
        _form->samplesAction->trigger();
        QVERIFY(!shown);
        QCOMPARE(_messages->shown.filter(QStringLiteral("zuerst das Archiv")).size(), 1);
    }
};

QTEST_MAIN(TestSamples)
#include "tst_samples.moc"
