// SPDX-License-Identifier: GPL-3.0-or-later
#include "../store/StoreFixture.h"
#include "reports/DataSetReportRows.h"
#include "reports/ReportDocument.h"
#include "reports/ReportEngine.h"
#include "reports/ReportLayout.h"
#include "reports/RowTable.h"
#include "store/ArchiveFilter.h"
#include "store/MeasurementStore.h"
#include "tests/common/TestSupport.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

// A report that reads its rows through the archive's window as it prints them: on a real database
// with many more rows than the window holds, the same report, page for page, as from all rows
// read first, while the dataset holds no more than its window.
class TestStreamReport : public QObject {
    Q_OBJECT

public:
    explicit TestStreamReport(Backend backend)
        : _db(backend) {}

private:
    // 300 rows against a window of 40 forces the dataset to move its window several times during a
    // report.
    static constexpr int kRows = 300;
    static constexpr int kWindowRows = 40;
    static constexpr int kWindowBatch = 16;

    TestDatabase _db;
    QTemporaryDir _out;
    std::unique_ptr<MeasurementStore> _store;

    // The text is extracted with its layout kept and written to standard output; the comparisons
    // of the two prints rest on this text.
    static QString pdfText(const QString &pdf) {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Both prints get the same time, file name and number, so their text can only differ in the
    // rows.
    static ReportVariables fixedVariables() {
        return ReportVariables{QDateTime(QDate(2026, 5, 4), QTime(12, 0)), QStringLiteral("Liste.qrl"),
                               QStringLiteral("1.2.3.4")};
    }

private slots:
    void initTestCase() {
        QVERIFY(_out.isValid());
        // A skip in initTestCase skips every test of this object.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        _db.create();
        // Inserted latest first, so the archive's order (start time, then ID) is not the IDs'.
        _db.db().transaction();
        for (int i = kRows - 1; i >= 0; --i)
            _db.insert({{"Barcode_schale", QStringLiteral("B%1").arg(i)},
                        {"Startzeit", 46000.25 + i / 24.0},
                        {"Leergewicht", 10.5 + i / 1000.0},
                        {"Nassgewicht", 20.5 + i / 100.0},
                        {"Wassergehalt", 5.0 + i % 11},
                        {"Probename", QStringLiteral("Probe ä%1").arg(i)},
                        {"Status", 4}});
        _db.db().commit();
        _store = std::make_unique<MeasurementStore>();
        _store->setConnectionString(_db.connectionString());
        _store->connection().open();
        DataSet *archive = &_store->archive();
        // Set before the archive is opened, so it opens windowed with at most 40 rows, filled in
        // batches of 16 ordered by Startzeit.
        archive->setWindowed(kWindowRows, kWindowBatch, QStringLiteral("Startzeit"));
        ArchiveFilter everything;
        everything.from = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
        everything.until = QDateTime(QDate(2100, 1, 1), QTime(0, 0));
        _store->openArchive(everything);
        QVERIFY(archive->windowed());
    }

    // Rows asked for in any order are the rows of the result at those places.
    void rowsAnywhereInTheResult() {
        DataSet *archive = &_store->archive();
        // The reference: every row read into one table first.
        const std::optional<RowTable> table = buildRowTable(*archive, RecordScope::AllRows);
        QVERIFY(table);
        const RowTableReportRows all(*table);
        const DataSetReportRows streamed(*archive);
        QCOMPARE(streamed.rowCount(), kRows);
        QCOMPARE(streamed.fieldCount(), all.fieldCount());
        // The rows jump forward and back, repeat 0 and step from 200 to 199, so the window must
        // move in both directions.
        for (const int row : {0, 1, 150, kRows - 1, 3, 200, 199, 0}) {
            for (int field = 0; field < all.fieldCount(); ++field) {
                QCOMPARE(streamed.value(row, field), all.value(row, field));
                QCOMPARE(streamed.text(row, field), all.text(row, field));
            }
            // After each jump the dataset still holds no more than its window.
            QVERIFY(archive->recordCount() <= kWindowRows);
        }
    }

    // The shipped list, its totals and page numbers included, prints the same from the window as
    // from all rows read first, whatever the batch.
    void listPrintsTheSameAsFromAllRows_data() {
        QTest::addColumn<int>("batchRows");
        QTest::addColumn<int>("keepLaidOutRows");
        // Each case pairs a batch size with a number of laid-out rows to keep; 100000 is more than
        // the 300 rows, so all of them come in one batch.
        QTest::newRow("batches of 7, laid out again to paint") << 7 << 0;
        QTest::newRow("batches of 50, kept from counting") << 50 << 1000;
        QTest::newRow("one batch") << 100000 << 0;
    }
    void listPrintsTheSameAsFromAllRows() {
        QFETCH(int, batchRows);
        QFETCH(int, keepLaidOutRows);
        DataSet *archive = &_store->archive();
        const QString layoutFile =
            QCoreApplication::applicationDirPath() + QStringLiteral("/layouts/Liste.qrl");
        const ReportLayout layout = readReportLayoutFile(layoutFile);
        const ReportBatching batching{batchRows, keepLaidOutRows};

        const std::optional<RowTable> table = buildRowTable(*archive, RecordScope::AllRows);
        QVERIFY(table);
        const RowTableReportRows all(*table);
        const auto expected =
            ReportEngine::prepareForPrinting(layout, layoutFile, all, fixedVariables(), batching);
        const QString expectedPdf = _out.filePath(QStringLiteral("all.pdf"));
        QVERIFY(expected->exportPdf(expectedPdf, QStringLiteral("Liste")));

        const DataSetReportRows streamed(*archive);
        const auto document =
            ReportEngine::prepareForPrinting(layout, layoutFile, streamed, fixedVariables(), batching);
        const QString pdf = _out.filePath(QStringLiteral("streamed.pdf"));
        QVERIFY(document->exportPdf(pdf, QStringLiteral("Liste")));
        // Printing every row did not make the dataset grow past its window.
        QVERIFY(archive->recordCount() <= kWindowRows);

        QCOMPARE(document->pageCount(), expected->pageCount());
        // More than one page, so page breaks fall among streamed batches.
        QVERIFY(document->pageCount() > 1);
        const QString text = pdfText(pdf);
        QCOMPARE(text, pdfText(expectedPdf));
        // The last page's "Seite N von N" shows the total page count was known when the first
        // pages were printed.
        QVERIFY2(text.contains(QStringLiteral("Seite %1 von %1").arg(document->pageCount())),
                 qPrintable(text));
        // The total is taken over all 300 rows, not over a window.
        QVERIFY2(text.contains(QStringLiteral("Messungen: %1").arg(kRows)), qPrintable(text));
        // The archive's first and last rows, once each.
        QCOMPARE(text.count(QStringLiteral(" B0 ")), 1);
        QCOMPARE(text.count(QStringLiteral(" B%1 ").arg(kRows - 1)), 1);
        // B0 has the earliest start time, so it is printed before B299 whatever their IDs.
        QVERIFY(text.indexOf(QStringLiteral(" B0 ")) < text.indexOf(QStringLiteral(" B%1 ").arg(kRows - 1)));
    }
};

int main(int argc, char *argv[]) {
    // The report is painted into PDF files, which needs a GUI application object rather than a
    // core one.
    QGuiApplication app(argc, argv);
    useBerlinTime();
    return runOnEveryBackend<TestStreamReport>(argc, argv);
}

#include "tst_streamreport.moc"
