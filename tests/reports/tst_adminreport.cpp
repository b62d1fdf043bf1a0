// SPDX-License-Identifier: GPL-3.0-or-later
#include "../store/StoreFixture.h"
#include "tests/common/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

// "quarvel-admin report" as a nightly script runs it, on a real SQLite file; the PDF is read back
// with pdftotext.
class TestAdminReport : public QObject {
    Q_OBJECT

    QTemporaryDir _out;
    TestDatabase _db{Backend::Sqlite};
    QString _connection;

    using Result = ToolRun;

    // No user's settings and no locale: German unless a language is asked for.
    static Result run(const QStringList &arguments) {
        static QTemporaryDir noSettings;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), noSettings.path());
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        return runTool(QStringLiteral(QUARVEL_ADMIN), arguments, environment);
    }

    static QString pdfText(const QString &pdf) {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QString layout(const QString &name, const QByteArray &content) {
        const QString path = _out.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }

private slots:
    void initTestCase() {
        QVERIFY(_out.isValid());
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
        _db.insert({{"Barcode_schale", "aktiv"},
                    {"Startzeit", daysFromDateAndTime(QDate(2026, 3, 2), QTime(8, 0))},
                    {"Status", 3}});
    }

    // The range's finished rows, in the archive's order (by start time), through the layout.
    void printsTheRange_data() {
        QTest::addColumn<QStringList>("range");
        QTest::addColumn<QString>("expected");
        QTest::newRow("everything") << QStringList() << QStringLiteral("6: D1-0 D1-23 D2-0 D2-23 D3-0 D3-23");
        QTest::newRow("one day") << QStringList{"--from", "2026-03-02", "--to", "2026-03-02"}
                                 << QStringLiteral("2: D2-0 D2-23");
        QTest::newRow("nothing") << QStringList{"--from", "2027-01-01"} << QStringLiteral("0:");
    }
    void printsTheRange() {
        QFETCH(QStringList, range);
        QFETCH(QString, expected);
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
        if (!expected.startsWith(QLatin1Char('0')))
            QVERIFY2(text.contains(QStringLiteral("<i>Käse</i> 10.125")), qPrintable(text));
    }

    // The archive's filters reach a report as they reach an export.
    void printsWhatTheFilterSelects() {
        const QString file = layout(QStringLiteral("filtered.qrl"),
                                    "QuarvelLayout 1\n=== body ===\n<p>{{row_count}}:{{#Daten}} "
                                    "{{Barcode_schale}}{{/Daten}}</p>");
        const QString pdf = _out.filePath(QStringLiteral("filtered.pdf"));
        const Result result = run({"report", "--layout", file, "--pdf", pdf, "--connection", _connection,
                                   "--name", "%Käse%", "--to", "2026-03-01"});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY2(pdfText(pdf).contains(QStringLiteral("2: D1-0 D1-23")), qPrintable(pdfText(pdf)));
        const Result none =
            run({"report", "--layout", file, "--pdf", pdf, "--connection", _connection, "--name", "Käse"});
        QVERIFY2(none.exitCode == 0, qPrintable(none.err));
        QVERIFY2(pdfText(pdf).contains(QStringLiteral("0:")), qPrintable(pdfText(pdf)));
    }

    // The shipped list in the language asked for, with the program's version in its footer.
    void printsInTheLanguageWithTheVersion_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("de") << "de" << QStringList{"Messungen", "Mittelwert", "Seite 1 von 1"};
        QTest::newRow("en") << "en" << QStringList{"Measurements", "Mean", "Page 1 of 1"};
        QTest::newRow("it") << "it" << QStringList{"Misure", "Media", "Pagina 1 di 1"};
    }
    void printsInTheLanguageWithTheVersion() {
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        const QString list =
            QFileInfo(QStringLiteral(QUARVEL_ADMIN)).absolutePath() + QStringLiteral("/layouts/Liste.qrl");
        const QString pdf = _out.filePath(QStringLiteral("list-%1.pdf").arg(language));
        const Result result = run(
            {"report", "--layout", list, "--pdf", pdf, "--connection", _connection, "--language", language});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QString text = pdfText(pdf);
        for (const QString &expected : texts)
            QVERIFY2(text.contains(expected), qPrintable(expected + "\n" + text));
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Quarvel \\d+\\.\\d+\\.\\d+\\.\\d+"))),
                 qPrintable(text));
    }

    void failuresExitNonZero_data() {
        QTest::addColumn<QString>("layoutName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("pdf");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing layout") << QStringLiteral("") << QByteArray() << QStringLiteral("a.pdf")
                                        << QStringLiteral("kann nicht gelesen werden");
        QTest::newRow("binary layout") << QStringLiteral("bin.qrl")
                                       << QByteArray("\x7f"
                                                     "ELF\0\0\0",
                                                     7)
                                       << QStringLiteral("b.pdf") << QStringLiteral("Binärdaten");
        QTest::newRow("template error") << QStringLiteral("bad.qrl") << QByteArray("{{/Daten}}")
                                        << QStringLiteral("c.pdf") << QStringLiteral("Zeile 1, Spalte 1");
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
        const QString target = pdf.startsWith(QLatin1Char('/')) ? pdf : _out.filePath(pdf);
        const Result result = run({"report", "--layout", file, "--pdf", target, "--connection", _connection});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        QVERIFY(!QFile::exists(target) || pdf.startsWith(QLatin1Char('/')));
    }
};

QTEST_MAIN(TestAdminReport)
#include "tst_adminreport.moc"
