// SPDX-License-Identifier: GPL-3.0-or-later
#include "../store/StoreFixture.h"
#include "tests/common/PrivateUserFolders.h"
#include "tests/common/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

// "quarvel-admin report" as a nightly script runs it, on a real SQLite file; the PDF is read back
// with pdftotext.
class TestAdminReport : public QObject {
    Q_OBJECT

    QTemporaryDir _out;
    // One SQLite archive shared by every slot except largeListInBatches, which builds its own
    // many.db through the tool.
    TestDatabase _db{Backend::Sqlite};
    QString _connection;

    using Result = ToolRun;

    // No user's settings and no locale: German unless a language is asked for.
    static Result run(const QStringList &arguments, const QString &batchRows = QString()) {
        // Made once and shared; pointing XDG_CONFIG_HOME at this empty folder means no user's
        // settings file is read.
        static QTemporaryDir noSettings;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The batch size reaches the tool only when a test asks for one; with an empty argument
        // the variable stays as the system environment has it.
        if (!batchRows.isEmpty())
            environment.insert(QStringLiteral("QUARVEL_REPORT_BATCH_ROWS"), batchRows);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), noSettings.path());
        // The C locale names no language, so captions and messages stay German, as the expected
        // texts below assume.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        return runTool(QStringLiteral(QUARVEL_ADMIN), arguments, environment);
    }

    // The text of the whole PDF, which pdftotext writes to standard output because the output name
    // is "-". It is used where only the presence of a string counts.
    static QString pdfText(const QString &pdf) {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The text of pages first..last (every page for 0) in the columns it is printed in.
    static QString pdfColumns(const QString &pdf, int first = 0, int last = 0) {
        // With first 0 no page options are passed and pdftotext reads every page; last is used
        // only together with first.
        QStringList arguments;
        if (first > 0)
            arguments << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l")
                      << QString::number(last);
        QProcess process;
        // -layout keeps each printed line's columns together, so a report row stays one text line
        // that a line pattern can match. A page past the end yields no text, which
        // largeListInBatches relies on.
        process.start(QStringLiteral("pdftotext"),
                      arguments << QStringLiteral("-layout") << pdf << QStringLiteral("-"));
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Writes content under name inside _out and returns the path; a later call with the same name
    // replaces the file.
    QString layout(const QString &name, const QByteArray &content) {
        const QString path = _out.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }

public:
    // Runs before the application object exists.
    static void initMain() { usePrivateUserFolders(); }

private slots:
    void initTestCase() {
        QVERIFY(_out.isValid());
        // A QSKIP in initTestCase skips every test of the class, because each one reads its PDF
        // back with pdftotext.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        _connection = _db.create();
        // Finished measurements on 1 to 3 March, inserted out of date order, and an active one.
        for (int d : {3, 1, 2})
            for (const QTime &time : {QTime(0, 0), QTime(23, 59, 59)})
                _db.insert({{"Barcode_schale", QStringLiteral("D%1-%2").arg(d).arg(time.hour())},
                            {"Startzeit", daysFromDateAndTime(QDate(2026, 3, d), time)},
                            {"Leergewicht", 10.125},
                            {"Probename", QStringLiteral("<i>Käse</i>")},
                            {"Status", 4}});
        // Status 3 marks this row as active. It starts on 2 March, inside the "one day" range, yet
        // the expected text lists only D2-0 and D2-23.
        _db.insert({{"Barcode_schale", "aktiv"},
                    {"Startzeit", daysFromDateAndTime(QDate(2026, 3, 2), QTime(8, 0))},
                    {"Status", 3}});
    }

    // The range's finished rows, in the archive's order (by start time), through the layout.
    void printsTheRange_data() {
        QTest::addColumn<QStringList>("range");
        QTest::addColumn<QString>("expected");
        // Rows come out ordered by start time, D1 to D3, although they were inserted as 3, 1, 2;
        // "D1-23" is 1 March at 23:59:59.
        QTest::newRow("everything") << QStringList() << QStringLiteral("6: D1-0 D1-23 D2-0 D2-23 D3-0 D3-23");
        QTest::newRow("one day") << QStringList{"--from", "2026-03-02", "--to", "2026-03-02"}
                                 << QStringLiteral("2: D2-0 D2-23");
        // With no rows, row_count is 0 and the Daten section prints nothing, which leaves "0:".
        QTest::newRow("nothing") << QStringList{"--from", "2027-01-01"} << QStringLiteral("0:");
    }
    void printsTheRange() {
        QFETCH(QStringList, range);
        QFETCH(QString, expected);
        // After the version header, the body prints row_count and then every row's barcode from
        // the Daten section. A second paragraph prints only the first row's name and empty weight,
        // through the first section nested inside Daten.
        const QString file = layout(QStringLiteral("ids.qrl"),
                                    "QuarvelLayout 1\n=== body ===\n<p>{{row_count}}:{{#Daten}} "
                                    "{{Barcode_schale}}{{/Daten}}</p><p>{{#Daten}}{{#first}}{{Probename}} "
                                    "{{Leergewicht}}{{/first}}{{/Daten}}</p>");
        const QString pdf = _out.filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
        const Result result =
            run(QStringList{"report", "--layout", file, "--pdf", pdf, "--connection", _connection} + range);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(expected), qPrintable(text));
        // With no rows the first section prints nothing, so the check applies only when rows were
        // found. "<i>Käse</i>" must come out as those characters, not as italic markup, and the
        // weight as 10.125 in full.
        if (!expected.startsWith(QLatin1Char('0')))
            QVERIFY2(text.contains(QStringLiteral("<i>Käse</i> 10.125")), qPrintable(text));
    }

    // The archive's filters reach a report as they reach an export.
    void printsWhatTheFilterSelects() {
        // The same count-and-barcodes body as in printsTheRange, without the first row's details.
        const QString file = layout(QStringLiteral("filtered.qrl"),
                                    "QuarvelLayout 1\n=== body ===\n<p>{{row_count}}:{{#Daten}} "
                                    "{{Barcode_schale}}{{/Daten}}</p>");
        const QString pdf = _out.filePath(QStringLiteral("filtered.pdf"));
        // A name filter and a date range together: "%Käse%" matches the stored "<i>Käse</i>", and
        // --to 2026-03-01 keeps the two rows of 1 March.
        const Result result = run({"report", "--layout", file, "--pdf", pdf, "--connection", _connection,
                                   "--name", "%Käse%", "--to", "2026-03-01"});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY2(pdfText(pdf).contains(QStringLiteral("2: D1-0 D1-23")), qPrintable(pdfText(pdf)));
        // Without % the name must equal "Käse" exactly, and no stored name does. The same PDF path
        // is overwritten, so the next check reads this run's output.
        const Result none =
            run({"report", "--layout", file, "--pdf", pdf, "--connection", _connection, "--name", "Käse"});
        QVERIFY2(none.exitCode == 0, qPrintable(none.err));
        QVERIFY2(pdfText(pdf).contains(QStringLiteral("0:")), qPrintable(pdfText(pdf)));
    }

    // The shipped list in the language asked for, with the program's version in its footer.
    void printsInTheLanguageWithTheVersion_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("texts");
        // The six March rows fit on one page, so the footer reads page 1 of 1.
        QTest::newRow("de") << "de" << QStringList{"Messungen", "Mittelwert", "Seite 1 von 1"};
        QTest::newRow("en") << "en" << QStringList{"Measurements", "Mean", "Page 1 of 1"};
        QTest::newRow("it") << "it" << QStringList{"Misure", "Media", "Pagina 1 di 1"};
    }
    void printsInTheLanguageWithTheVersion() {
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        // The shipped list layout lies in layouts/ beside the admin tool's binary.
        const QString list =
            QFileInfo(QStringLiteral(QUARVEL_ADMIN)).absolutePath() + QStringLiteral("/layouts/Liste.qrl");
        const QString pdf = _out.filePath(QStringLiteral("list-%1.pdf").arg(language));
        const Result result = run(
            {"report", "--layout", list, "--pdf", pdf, "--connection", _connection, "--language", language});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QString text = pdfText(pdf);
        for (const QString &expected : texts)
            QVERIFY2(text.contains(expected), qPrintable(expected + "\n" + text));
        // The footer must show the program name followed by four numbers joined by dots.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Quarvel \\d+\\.\\d+\\.\\d+\\.\\d+"))),
                 qPrintable(text));
    }

    // The shipped list over more rows than a batch: laid out a batch at a time, it is the same
    // report whatever the batch, every measurement exactly once, pages numbered "N of M" right.
    void largeListInBatches_data() {
        QTest::addColumn<QString>("batchRows");
        QTest::newRow("batches of 7, pages break inside and at batch boundaries") << QStringLiteral("7");
        // Batches of 50 run past the first page's 49 rows, so a page breaks inside a batch.
        QTest::newRow("batches of 50") << QStringLiteral("50");
        // More than the 230 rows, so the whole list is one batch.
        QTest::newRow("one batch") << QStringLiteral("100000");
    }
    void largeListInBatches() {
        QFETCH(QString, batchRows);
        constexpr int kRows = 230;
        // The lambda fills this static once, so the 230-row archive is made on the first data row
        // and reused by the other two.
        static const QString connection = [this] {
            const QString c =
                QStringLiteral("Driver=QSQLITE;Database=") + _out.filePath(QStringLiteral("many.db"));
            run({"init", "--connection", c});
            // 230 finished measurements and no active ones, so every generated row belongs in the
            // report.
            run({"generate", "--finished", QString::number(kRows), "--active", "0", "--connection", c});
            return c;
        }();
        const QString list =
            QFileInfo(QStringLiteral(QUARVEL_ADMIN)).absolutePath() + QStringLiteral("/layouts/Liste.qrl");
        const QString pdf = _out.filePath(QStringLiteral("many-%1.pdf").arg(batchRows));
        // The batch size reaches the tool through QUARVEL_REPORT_BATCH_ROWS.
        const Result result =
            run({"report", "--layout", list, "--pdf", pdf, "--connection", connection}, batchRows);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        // The German summary on standard output gives the number of measurements and of pages.
        const QRegularExpressionMatch printed =
            QRegularExpression(QStringLiteral("(\\d+) Messungen auf (\\d+) Seiten")).match(result.out);
        QVERIFY2(printed.hasMatch(), qPrintable(result.out));
        QCOMPARE(printed.captured(1).toInt(), kRows);
        const int pages = printed.captured(2).toInt();
        // 49 rows to a landscape page of the list.
        QCOMPARE(pages, 5);

        // Only page 1 and only the last page, in layout mode, for the page footers and for the
        // first and last IDs.
        const QString first = pdfColumns(pdf, 1, 1);
        const QString last = pdfColumns(pdf, pages, pages);
        QVERIFY2(first.contains(QStringLiteral("Seite 1 von %1").arg(pages)), qPrintable(first));
        QVERIFY2(last.contains(QStringLiteral("Seite %1 von %1").arg(pages)), qPrintable(last));
        // Only the last page carries the total and the mean.
        QVERIFY2(last.contains(QStringLiteral("Messungen: %1").arg(kRows)), qPrintable(last));
        QVERIFY2(last.contains(QStringLiteral("Mittelwert")), qPrintable(last));
        // Asking pdftotext for the page after the last yields no text, which shows the report has
        // no extra page.
        QVERIFY(pdfColumns(pdf, pages + 1, pages + 1).isEmpty());

        // Each row starts with its ID and shows its start time; every ID once, in the order
        // of start times, which the generated archive gives in the order of IDs.
        const QRegularExpression row(QStringLiteral("^\\s*(\\d+)\\s+\\S+\\s.*\\d{4} \\d\\d:\\d\\d:\\d\\d"),
                                     QRegularExpression::MultilineOption);
        QList<int> ids;
        // Runs the row pattern over every page; the first group of each match is that row's ID.
        for (auto it = row.globalMatch(pdfColumns(pdf)); it.hasNext();)
            ids.append(it.next().captured(1).toInt());
        // 230 matches means no row was lost or printed twice across batch or page breaks.
        QCOMPARE(ids.size(), kRows);
        QList<int> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        // The sorted IDs must be exactly 1 to 230, so each ID appears once.
        for (int i = 0; i < kRows; ++i)
            QCOMPARE(sorted[i], i + 1);
        // The first row found must sit on page 1 and the last on the last page, each matched at a
        // line start as an ID followed by a space.
        QVERIFY(first.contains(QRegularExpression(QStringLiteral("^\\s*%1\\s").arg(ids.first()),
                                                  QRegularExpression::MultilineOption)));
        QVERIFY(last.contains(QRegularExpression(QStringLiteral("^\\s*%1\\s").arg(ids.last()),
                                                 QRegularExpression::MultilineOption)));
    }

    void failuresExitNonZero_data() {
        QTest::addColumn<QString>("layoutName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("pdf");
        QTest::addColumn<QString>("message");
        // An empty layoutName means no file is written, so the path given to the tool does not
        // exist.
        QTest::newRow("missing layout") << QStringLiteral("") << QByteArray() << QStringLiteral("a.pdf")
                                        << QStringLiteral("kann nicht gelesen werden");
        // Seven bytes that include NULs and are not text; the message must name binary data.
        QTest::newRow("binary layout") << QStringLiteral("bin.qrl")
                                       << QByteArray("\x7f"
                                                     "ELF\0\0\0",
                                                     7)
                                       << QStringLiteral("b.pdf") << QStringLiteral("Binärdaten");
        QTest::newRow("template error") << QStringLiteral("bad.qrl") << QByteArray("{{/Daten}}")
                                        << QStringLiteral("c.pdf") << QStringLiteral("Zeile 1, Spalte 1");
        // Here the expected message is about writing, because the PDF's folder does not exist.
        QTest::newRow("unwritable target")
            << QStringLiteral("ok.qrl") << QByteArray("x") << QStringLiteral("/nonexistent/d.pdf")
            << QStringLiteral("kann nicht geschrieben werden");
    }
    void failuresExitNonZero() {
        QFETCH(QString, layoutName);
        QFETCH(QByteArray, content);
        QFETCH(QString, pdf);
        QFETCH(QString, message);
        const QString file =
            layoutName.isEmpty() ? _out.filePath(QStringLiteral("missing.qrl")) : layout(layoutName, content);
        // Relative names go into _out; the absolute name is used as given.
        const QString target = pdf.startsWith(QLatin1Char('/')) ? pdf : _out.filePath(pdf);
        const Result result = run({"report", "--layout", file, "--pdf", target, "--connection", _connection});
        // Each failure gives exit code 1, and standard error must contain the German message.
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        // A failed run leaves no PDF in _out. For the absolute target the check is passed over,
        // since its folder does not exist.
        QVERIFY(!QFile::exists(target) || pdf.startsWith(QLatin1Char('/')));
    }
};

// QTEST_MAIN calls initMain before it creates the application object, so the private user folders
// are set up first.
QTEST_MAIN(TestAdminReport)
#include "tst_adminreport.moc"
