// SPDX-License-Identifier: GPL-3.0-or-later
#include "../store/StoreFixture.h"
#include "tests/common/TestSupport.h"
#include "tests/reports/SpreadsheetReaders.h"

#include <QJsonArray>

// "quarvel-admin export" as a script runs it, on a real SQLite file; the files are read back
// with xlrd (.xls) and xlsx2csv (.xlsx).
class TestAdminExport : public QObject {
    Q_OBJECT

    QTemporaryDir _out;
    TestDatabase _db{Backend::Sqlite};
    QString _connection;

    using Result = ToolRun;

    static Result run(const QStringList &arguments) {
        return runTool(QStringLiteral(QUARVEL_ADMIN), arguments);
    }

    static OleDateTime at(const QDate &date, const QTime &time) { return daysFromDateAndTime(date, time); }

    QStringList exportArgs(const QString &file, const QStringList &range = {}) const {
        return QStringList{"export", "--out", file, "--connection", _connection} + range;
    }

    static QStringList xlsx2csv(const QString &file) {
        QProcess process;
        process.start(QStringLiteral("xlsx2csv"), {file});
        process.waitForFinished(240000);
        return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase() {
        QVERIFY(_out.isValid());
        _connection = _db.create();
        // Finished measurements on 1 to 3 March at midnight, noon and one second before midnight,
        // and an active one that never leaves the program.
        for (int d = 1; d <= 3; ++d)
            for (const QTime &time : {QTime(0, 0), QTime(12, 0), QTime(23, 59, 59)})
                _db.insert({{"Barcode_schale", QStringLiteral("D%1 %2").arg(d).arg(time.toString())},
                            {"Startzeit", at(QDate(2026, 3, d), time)},
                            {"Leergewicht", 10.125},
                            {"Probename", QStringLiteral("Käse")},
                            {"Status", 4}});
        _db.insert(
            {{"Barcode_schale", "aktiv"}, {"Startzeit", at(QDate(2026, 3, 2), QTime(8, 0))}, {"Status", 3}});
    }

    void exportsTheRange_data() {
        QTest::addColumn<QStringList>("range");
        QTest::addColumn<int>("rows");
        QTest::newRow("everything") << QStringList() << 9;
        QTest::newRow("one day, whole") << QStringList{"--from", "2026-03-02", "--to", "2026-03-02"} << 3;
        QTest::newRow("from only") << QStringList{"--from", "2026-03-03"} << 3;
        QTest::newRow("to only") << QStringList{"--to", "2026-03-01"} << 3;
        QTest::newRow("nothing") << QStringList{"--from", "2027-01-01"} << 0;
    }
    void exportsTheRange() {
        QFETCH(QStringList, range);
        QFETCH(int, rows);
        const QString file = _out.filePath(QStringLiteral("%1.xls").arg(QTest::currentDataTag()));
        const Result result = run(exportArgs(file, range));
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QJsonObject book = readXls(file);
        QCOMPARE(book["nrows"].toInt(), rows + 1);
        QStringList titles;
        for (const QJsonValue cell : book["rows"]["0"].toArray())
            titles << cell["value"].toString();
        QCOMPARE(titles.join('\t'),
                 QStringLiteral("Nr.\tBardcode Schale\tStart Nassgewicht\tLeergewicht\tWiegezeit\t"
                                "Probename\tNassgewicht\tNasszeit\tTrockengewicht\tTrockensubstanz\t"
                                "Trockenzeit\tWassergehalt\tFeuchte\tZusatzdaten1\tZusatzdaten2"));
        for (int r = 1; r <= rows; ++r) {
            const QJsonArray cells = book["rows"][QString::number(r)].toArray();
            QCOMPARE(cells[0]["type"].toString(), QStringLiteral("number"));
            QCOMPARE(cells[2]["type"].toString(), QStringLiteral("date"));
            QCOMPARE(cells[3]["value"].toDouble(), 10.125);
            QCOMPARE(cells[3]["format"].toString(), QStringLiteral("#0.000"));
            QCOMPARE(cells[5]["value"].toString(), QStringLiteral("Käse"));
            QVERIFY(cells[1]["value"].toString() != QStringLiteral("aktiv"));
        }
    }

    void refusesBadArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("other extension") << QStringList{"export", "--out", "a.csv"};
        QTest::newRow("no file") << QStringList{"export"};
        QTest::newRow("bad date") << QStringList{"export", "--out", "a.xls", "--from", "1.3.2026"};
    }
    void refusesBadArguments() {
        QFETCH(QStringList, arguments);
        const Result result = run(arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.err.contains("quarvel-admin export"));
    }

    // 65,536 finished measurements do not fit an .xls sheet: non-zero exit and no file; the
    // same rows go into an .xlsx.
    void xlsRowLimit() {
        QSqlDatabase db = _db.db();
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(
            QStringLiteral("INSERT INTO Measurement (Barcode_schale, Startzeit, Leergewicht, Status) "
                           "VALUES ('M', '2026-06-01 10:00:00.000', 1.5, 4)"));
        for (int i = 0; i < 65536; ++i)
            QVERIFY(insert.exec());
        QVERIFY(db.commit());
        const QStringList june{"--from", "2026-06-01", "--to", "2026-06-01"};
        const QString xls = _out.filePath(QStringLiteral("big.xls"));
        const Result refused = run(exportArgs(xls, june));
        QVERIFY(refused.exitCode != 0);
        QVERIFY2(refused.err.contains("65536"), qPrintable(refused.err));
        QVERIFY(!QFile::exists(xls));

        const QString xlsx = _out.filePath(QStringLiteral("big.xlsx"));
        const Result written = run(exportArgs(xlsx, june));
        QVERIFY2(written.exitCode == 0, qPrintable(written.err));
        if (QStandardPaths::findExecutable(QStringLiteral("xlsx2csv")).isEmpty())
            QSKIP("xlsx2csv is not installed");
        const QStringList lines = xlsx2csv(xlsx);
        QCOMPARE(lines.size(), 65537);
        QVERIFY(lines[0].startsWith(QStringLiteral("Nr.,Bardcode Schale,Start Nassgewicht,Leergewicht")));
        QVERIFY2(lines[1].contains(QStringLiteral(",M,")), qPrintable(lines[1]));
    }
};

QTEST_GUILESS_MAIN(TestAdminExport)
#include "tst_adminexport.moc"
