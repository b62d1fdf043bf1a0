// SPDX-License-Identifier: GPL-3.0-or-later
#include "../store/StoreFixture.h"
#include "reports/RowSource.h"
#include "reports/SpreadsheetExport.h"
#include "store/ArchiveFilter.h"
#include "store/MeasurementStore.h"
#include "tests/common/TestSupport.h"
#include "tests/reports/SpreadsheetReaders.h"

#include <QJsonArray>

// Exports that read the archive in batches while they write: a real database with more rows
// than a batch, files read back by xlrd (.xls) and openpyxl (.xlsx), and exports that stop
// (cancelled, too many rows) leave no file behind.
class TestStreamExport : public QObject {
    Q_OBJECT

public:
    // Each instance owns one backend's database; runOnEveryBackend builds one for SQLite and, when
    // a server is named, one for PostgreSQL, and runs every slot against it.
    explicit TestStreamExport(Backend backend)
        : _db(backend) {}

private:
    // 1000 rows in batches of 64 take 16 reads: 15 full batches make 960 rows, and a last batch
    // holds the remaining 40.
    static constexpr int kRows = 1000;
    static constexpr int kBatch = 64;

    TestDatabase _db;
    QTemporaryDir _out;
    std::unique_ptr<MeasurementStore> _store;
    // The row with i == 0 has the earliest start time, so it comes first in the archive although
    // it is inserted last.
    int _firstId = 0; // of the archive's first row
    int _lastId = 0;

    // The columns in export order, so cells 0, 1 and 3 of a written row are ID, Probename and
    // Leergewicht; the second entry is the header text the readers check.
    static const QVector<RowTableColumnChoice> &columns() {
        static const QVector<RowTableColumnChoice> chosen{
            {"ID", "Nr.", 20}, {"Probename", "Probe", 120}, {"Startzeit", "", 90}, {"Leergewicht", "", 70}};
        return chosen;
    }

    // Each test builds its own source, so a progress callback set by one test does not reach
    // another.
    DataSetRowSource archiveRows() const {
        return DataSetRowSource(_store->archive(), RecordScope::AllRows, columns(), DataSet::RowOrder::Shown);
    }

    // On a timeout of two minutes or a non-zero exit, the helper's error output is logged and an
    // empty object returned; its "nrows" then reads as 0, and the row count comparison fails.
    static QJsonObject readXlsx(const QString &path) {
        QProcess python;
        python.start(QStringLiteral(QUARVEL_PYTHON), {QStringLiteral(QUARVEL_XLSXREAD), path});
        if (!python.waitForFinished(120000) || python.exitCode() != 0) {
            qWarning("xlsxread: %s", python.readAllStandardError().constData());
            return {};
        }
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }

    // The cells of a row as numbers or texts, whichever reader read them.
    static QVariantList xlsRow(const QJsonObject &book, int row) {
        QVariantList values;
        // A row that the reader did not return gives an empty array, so the list comes back empty.
        for (const QJsonValue cell : book["rows"][QString::number(row)].toArray())
            values << cell["value"].toVariant();
        return values;
    }

private slots:
    void initTestCase() {
        QVERIFY(_out.isValid());
        _db.create();
        // Inserted latest first, so the archive's order (start time, then ID) is not the IDs'.
        _db.db().transaction();
        // Start times rise by i/24 days, an hour per row, while insertion runs from i = 999 down
        // to 0.
        for (int i = kRows - 1; i >= 0; --i) {
            QVariantMap row{{"Barcode_schale", QStringLiteral("B%1").arg(i)},
                            {"Startzeit", 46000.25 + i / 24.0},
                            {"Leergewicht", 10.5 + i / 1000.0},
                            {"Probename", QStringLiteral("Probe ä%1").arg(i)},
                            {"Status", 4}};
            const int id = _db.insert(row);
            if (i == 0)
                _firstId = id;
            if (i == kRows - 1)
                _lastId = id;
        }
        _db.db().commit();
        _store = std::make_unique<MeasurementStore>();
        _store->setConnectionString(_db.connectionString());
        _store->openConnection();
        DataSet *archive = &_store->archive();
        ArchiveFilter everything;
        // Bounds wide enough to take in every inserted start time; the export test later expects
        // all 1000 rows.
        everything.from = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
        everything.until = QDateTime(QDate(2100, 1, 1), QTime(0, 0));
        _store->openArchive(everything);
        // The export must read the archive through its window, so the test makes no sense on a
        // fully loaded dataset.
        QVERIFY(archive->windowed());
        // Sets the batch size for reading all rows, which is what makes 1000 rows span several
        // reads.
        archive->setReadAllBatch(kBatch);
    }

    void everyRowIsWrittenInTheArchivesOrder_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("xls") << int(SpreadsheetFormat::Xls);
        QTest::newRow("xlsx") << int(SpreadsheetFormat::Xlsx);
    }

    void everyRowIsWrittenInTheArchivesOrder() {
        QFETCH(int, format);
        const auto spreadsheet = SpreadsheetFormat(format);
        const QString file = spreadsheetFileName(_out.filePath(QStringLiteral("all")), spreadsheet);
        DataSet *archive = &_store->archive();
        // Moves the cursor off the first row, so the check after the export can tell whether the
        // export put the cursor back.
        archive->moveTo(5);
        const QVariant focusedId = archive->fieldByName("ID")->value();
        DataSetRowSource rows = archiveRows();
        QList<int> progress;
        // Records every count reported and returns true, so the export never stops.
        rows.setProgress([&](int read) {
            progress << read;
            return true;
        });
        const std::optional<int> written =
            writeSpreadsheet(rows, file, spreadsheet, QStringLiteral("Archiv"));
        // The count is of data rows, without the header line.
        QCOMPARE(written, std::optional<int>(kRows));
        QCOMPARE(progress.last(), kRows);
        // The archive's window and cursor are where they were.
        QCOMPARE(archive->fieldByName("ID")->value(), focusedId);

        QVariantList title, first, last;
        int lines = 0;
        if (spreadsheet == SpreadsheetFormat::Xls) {
            // Asks only for the header (row 0), the first data row and the last data row (row
            // 1000).
            const QJsonObject book = readXls(file, {"0", "1", QString::number(kRows)});
            lines = book["nrows"].toInt();
            title = xlsRow(book, 0);
            first = xlsRow(book, 1);
            last = xlsRow(book, kRows);
        } else {
            const QJsonObject book = readXlsx(file);
            QCOMPARE(book["title"].toString(), QStringLiteral("Archiv"));
            lines = book["nrows"].toInt();
            title = book["first"].toArray().toVariantList();
            first = book["second"].toArray().toVariantList();
            last = book["last"].toArray().toVariantList();
        }
        // 1000 data rows plus the header line.
        QCOMPARE(lines, kRows + 1);
        QCOMPARE(title.value(0).toString(), QStringLiteral("Nr."));
        QCOMPARE(title.value(1).toString(), QStringLiteral("Probe"));
        QCOMPARE(first.value(0).toInt(), _firstId);
        QCOMPARE(first.value(1).toString(), QStringLiteral("Probe ä0"));
        // The first row has i = 0, so its Leergewicht is 10.5 + 0/1000.
        QCOMPARE(first.value(3).toDouble(), 10.5);
        QCOMPARE(last.value(0).toInt(), _lastId);
        QCOMPARE(last.value(1).toString(), QStringLiteral("Probe ä%1").arg(kRows - 1));
        // The last row has i = 999: 10.5 + 0.999 = 11.499.
        QCOMPARE(last.value(3).toDouble(), 10.5 + (kRows - 1) / 1000.0);
    }

    // The existing-file case is run for .xlsx only.
    void aCancelledExportLeavesNoFile_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("existing");
        QTest::newRow("xls, new file") << int(SpreadsheetFormat::Xls) << false;
        QTest::newRow("xlsx, new file") << int(SpreadsheetFormat::Xlsx) << false;
        QTest::newRow("xlsx, file there") << int(SpreadsheetFormat::Xlsx) << true;
    }

    void aCancelledExportLeavesNoFile() {
        QFETCH(int, format);
        QFETCH(bool, existing);
        const auto spreadsheet = SpreadsheetFormat(format);
        const QString file = spreadsheetFileName(_out.filePath(existing ? "kept" : "cancelled"), spreadsheet);
        if (existing)
            writeFile(file, QByteArray("before"));
        DataSetRowSource rows = archiveRows();
        int told = 0;
        rows.setProgress([&](int read) {
            ++told;
            // Returning false once 500 rows have been read stops the export part-way.
            return read < kRows / 2; // the user cancels half-way
        });
        // A cancelled export returns no count instead of a partial one.
        QCOMPARE(writeSpreadsheet(rows, file, spreadsheet, QStringLiteral("Archiv")), std::nullopt);
        // More than one call shows the export stopped after reading had begun, not at the first
        // report.
        QVERIFY(told > 1);
        if (existing)
            QCOMPARE(readFile(file), QByteArray("before"));
        else
            QVERIFY(!QFileInfo::exists(file));
        // Any file whose name contains "cancelled", a partial or side file included, counts as
        // left behind.
        QCOMPARE(QDir(_out.path()).entryList(QDir::Files).filter("cancelled"), QStringList());
    }

    void rowsBeyondTheSheetAreCountedAndNothingIsWritten() {
        // A source of one more row than an .xls sheet holds, made up, not read from a database.
        class ManyRows : public RowSource {
        public:
            const QVector<RowTableColumn> &columns() const override { return _columns; }
            // Visits kXlsMaxRows rows, one more than a sheet takes below its header, and stops as
            // soon as the visitor returns false.
            bool forEachRow(const RowVisitor &visit) override {
                // One cell, reused and overwritten for every row.
                QVector<QVariant> values{0};
                for (int row = 0; row < kXlsMaxRows; ++row) {
                    values[0] = row;
                    if (!visit(values))
                        return false;
                }
                return true;
            }

        private:
            QVector<RowTableColumn> _columns{{"ID", "Nr.", FieldType::Integer, QString(), 20}};
        } rows;
        const QString file = _out.filePath(QStringLiteral("many.xls"));
        try {
            writeSpreadsheet(rows, file, SpreadsheetFormat::Xls, QStringLiteral("Archiv"));
            QFAIL("an .xls sheet does not hold 65,536 rows");
        } catch (const TooManyRowsError &error) {
            // Every row the source gave is counted before the error is raised.
            QCOMPARE(error.dataRows(), kXlsMaxRows);
            // One row of the sheet goes to the header, so one fewer data row fits.
            QCOMPARE(error.maxDataRows(), kXlsMaxRows - 1);
        }
        // The refused export leaves no file behind.
        QVERIFY(!QFileInfo::exists(file));
    }
};

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // A time zone with daylight saving makes a date-time that slips through UTC show up in the
    // comparisons.
    useBerlinTime();
    // The exit code is the number of failures summed over the backends that ran.
    return runOnEveryBackend<TestStreamExport>(argc, argv);
}

#include "tst_streamexport.moc"
