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
    // Every slot except exportsWhatTheFilterSelects shares this one SQLite archive, so rows added
    // by one slot stay there for the slots after it. Qt runs slots in the order they are declared,
    // which is why xlsRowLimit, adding 65,536 rows, comes last.
    TestDatabase _db{Backend::Sqlite};
    // Holds the connection string that _db.create() returns in initTestCase; exportArgs passes it
    // to every run against the shared archive.
    QString _connection;

    using Result = ToolRun;

    // The tool speaks the language of the program's settings, else of the locale: a run of
    // the tests reads no user's settings and speaks German unless told otherwise.
    static QProcessEnvironment environment(const QString &locale = QStringLiteral("C"),
                                           const QString &settingsFolder = QString()) {
        // Made once and shared by every run; when no settings folder is given, XDG_CONFIG_HOME
        // points to this empty folder, so the tool finds no settings file.
        static QTemporaryDir noSettings;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                   settingsFolder.isEmpty() ? noSettings.path() : settingsFolder);
        // LC_ALL overrides the other locale variables, so the language the tool falls back on
        // follows the locale argument alone; "C" names no language and leaves the tool in German.
        env.insert(QStringLiteral("LC_ALL"), locale);
        return env;
    }

    // By default a run gets the C locale and no settings, which means German captions and
    // messages.
    static Result run(const QStringList &arguments, const QProcessEnvironment &env = environment()) {
        return runTool(QStringLiteral(QUARVEL_ADMIN), arguments, env);
    }

    // Collects column c of every data row xlrd listed, starting at row 1 to pass over the caption
    // row. It sorts the values so the comparison does not depend on the order in which the tool
    // writes rows.
    static QStringList column(const QJsonObject &book, int c) {
        QStringList values;
        for (int r = 1; r < book["nrows"].toInt(); ++r)
            values << book["rows"][QString::number(r)][c]["value"].toString();
        values.sort();
        return values;
    }

    // Start times go into the archive as OleDateTime values from daysFromDateAndTime, not as
    // QDateTime.
    static OleDateTime at(const QDate &date, const QTime &time) { return daysFromDateAndTime(date, time); }

    // The range goes after the connection; an empty list exports the whole archive.
    QStringList exportArgs(const QString &file, const QStringList &range = {}) const {
        return QStringList{"export", "--out", file, "--connection", _connection} + range;
    }

    // Returns the non-empty lines of xlsx2csv's output. The caption line comes first, so a sheet
    // of n rows gives n + 1 lines.
    static QStringList xlsx2csv(const QString &file) {
        QProcess process;
        process.start(QStringLiteral("xlsx2csv"), {file});
        process.waitForFinished(240000);
        return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase() {
        QVERIFY(_out.isValid());
        // create() makes the SQLite file and returns its connection; every later insert and export
        // in this class goes through it.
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
        // Status 3 marks this row as active. Its start, 2 March 08:00, falls inside the "one day,
        // whole" range, so that row's count of 3 shows that active rows are left out by their
        // status, not by their date.
        _db.insert(
            {{"Barcode_schale", "aktiv"}, {"Startzeit", at(QDate(2026, 3, 2), QTime(8, 0))}, {"Status", 3}});
    }

    void exportsTheRange_data() {
        QTest::addColumn<QStringList>("range");
        QTest::addColumn<int>("rows");
        // Nine finished rows, three per day; the active row never counts.
        QTest::newRow("everything") << QStringList() << 9;
        // From and to on the same day take the whole day: 00:00, 12:00 and 23:59:59 of 2 March. So
        // --to reaches the day's last second.
        QTest::newRow("one day, whole") << QStringList{"--from", "2026-03-02", "--to", "2026-03-02"} << 3;
        // An open end: only the three rows of 3 March start on or after that date.
        QTest::newRow("from only") << QStringList{"--from", "2026-03-03"} << 3;
        // Only the three rows of 1 March, down to the one at 23:59:59.
        QTest::newRow("to only") << QStringList{"--to", "2026-03-01"} << 3;
        // A range with no rows still writes a file, holding the caption row alone.
        QTest::newRow("nothing") << QStringList{"--from", "2027-01-01"} << 0;
    }
    void exportsTheRange() {
        QFETCH(QStringList, range);
        QFETCH(int, rows);
        // Each data row writes its own file named after its tag, so no run reads a file that
        // another row left behind.
        const QString file = _out.filePath(QStringLiteral("%1.xls").arg(QTest::currentDataTag()));
        const Result result = run(exportArgs(file, range));
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QJsonObject book = readXls(file);
        // nrows counts the caption row too: "everything" expects 9 + 1 = 10.
        QCOMPARE(book["nrows"].toInt(), rows + 1);
        QStringList titles;
        for (const QJsonValue cell : book["rows"]["0"].toArray())
            titles << cell["value"].toString();
        // The fifteen captions of the default German export, in order. They are compared as one
        // tab-joined line, so a mismatch shows the whole row.
        QCOMPARE(titles.join('\t'),
                 QStringLiteral("Nr.\tBardcode Schale\tStart Nassgewicht\tLeergewicht\tWiegezeit\t"
                                "Probename\tNassgewicht\tNasszeit\tTrockengewicht\tTrockensubstanz\t"
                                "Trockenzeit\tWassergehalt\tFeuchte\tZusatzdaten1\tZusatzdaten2"));
        for (int r = 1; r <= rows; ++r) {
            const QJsonArray cells = book["rows"][QString::number(r)].toArray();
            // Columns 0 and 2 keep their types: the ID is a number cell and the start time an xlrd
            // date cell, not text.
            QCOMPARE(cells[0]["type"].toString(), QStringLiteral("number"));
            QCOMPARE(cells[2]["type"].toString(), QStringLiteral("date"));
            QCOMPARE(cells[3]["value"].toDouble(), 10.125);
            // The empty weight keeps the value 10.125 and carries "#0.000" as the cell's number
            // format.
            QCOMPARE(cells[3]["format"].toString(), QStringLiteral("#0.000"));
            // The umlaut in "Käse" must survive the .xls string encoding.
            QCOMPARE(cells[5]["value"].toString(), QStringLiteral("Käse"));
            // The active row's barcode must not appear in any data row of any range.
            QVERIFY(cells[1]["value"].toString() != QStringLiteral("aktiv"));
        }
    }

    // The archive's filters, matched as the window matches them: a pattern passes only rows whose
    // own text matches it; the notes pattern either note.
    void exportsWhatTheFilterSelects_data() {
        QTest::addColumn<QStringList>("filter");
        QTest::addColumn<QStringList>("barcodes");
        // Patterns with % on both sides. F1 "Hofgut Weizen" and F2 "Gerste Hofgut" match. F2's
        // note "Kunde Hofgut" plays no part in a name filter.
        QTest::newRow("name") << QStringList{"--name", "%Hofgut%"} << QStringList{"F1", "F2"};
        // Without % the name must equal the text, so F2, which only contains it, is left out.
        QTest::newRow("name exactly") << QStringList{"--name", "Hofgut Weizen"} << QStringList{"F1"};
        // F3 has the text in its second note and F4 in its first; either note is enough.
        QTest::newRow("notes in either")
            << QStringList{"--notes", "%Kunde Meier%"} << QStringList{"F3", "F4"};
        // Both filters must pass. %Weizen% takes F1 and F4, Kunde% takes F2, F3 and F4, and only
        // F4 is in both.
        QTest::newRow("both") << QStringList{"--name", "%Weizen%", "--notes", "Kunde%"} << QStringList{"F4"};
        // A lone % passes every row, including F1 and F3 with null fields and F5 with empty texts.
        QTest::newRow("every row") << QStringList{"--name", "%", "--notes", "%"}
                                   << QStringList{"F1", "F2", "F3", "F4", "F5"};
        // "@n" stands for the ID of the n-th inserted row. It is replaced at run time because the
        // IDs come from the database. Both ends are included.
        QTest::newRow("id range") << QStringList{"--from-id", "@2", "--to-id", "@3"}
                                  << QStringList{"F2", "F3"};
        // With --from-id alone only that one ID is exported, not every ID after it: F5 is expected
        // to be left out.
        QTest::newRow("one id") << QStringList{"--from-id", "@4"} << QStringList{"F4"};
        // --to-id alone is an upper bound: every row up to and including F2's ID.
        QTest::newRow("up to an id") << QStringList{"--to-id", "@2"} << QStringList{"F1", "F2"};
    }
    void exportsWhatTheFilterSelects() {
        QFETCH(QStringList, filter);
        QFETCH(QStringList, barcodes);
        // A fresh archive for each data row, so the five rows below are its only rows and no other
        // test sees them.
        TestDatabase db(Backend::Sqlite);
        const QString connection = db.create();
        struct Row {
            const char *barcode;
            QVariant name;
            QVariant notes1;
            QVariant notes2;
        };
        // A default-constructed QVariant is null; the rows use it for missing names and notes, as
        // opposed to F5's empty texts.
        const QVariant null;
        const Row rows[] = {{"F1", "Hofgut Weizen", null, null},
                            {"F2", "Gerste Hofgut", "Kunde Hofgut", null},
                            {"F3", null, null, "Kunde Meier"},
                            {"F4", "Weizen", "Kunde Meier", "Lieferung 3"},
                            {"F5", "", "", ""}};
        // ids holds each row's ID in insertion order, as db.insert returns it, so "@1" is ids[0].
        QList<int> ids;
        for (const Row &row : rows)
            ids << db.insert({{"Barcode_schale", QString::fromLatin1(row.barcode)},
                              {"Startzeit", at(QDate(2026, 4, 1), QTime(9, 0))},
                              {"Probename", row.name},
                              {"Zusatzdaten1", row.notes1},
                              {"Zusatzdaten2", row.notes2},
                              {"Status", 4}});
        // Replaces each "@n" argument with the n-th row's ID, for example "@2" with ids.at(1);
        // other arguments pass unchanged.
        for (QString &argument : filter)
            if (argument.startsWith(QLatin1Char('@')))
                argument = QString::number(ids.at(argument.mid(1).toInt() - 1));
        const QString file = _out.filePath(QStringLiteral("filter-%1.xls").arg(QTest::currentDataTag()));
        // Not exportArgs, because this run must name the fresh archive's connection rather than
        // the shared one.
        const Result result = run(QStringList{"export", "--out", file, "--connection", connection} + filter);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        // Column 1 holds the barcodes. Both lists are sorted, so only which rows were written
        // counts.
        QCOMPARE(column(readXls(file), 1), barcodes);
    }

    // Captions, sheet name and messages in the language asked for, else the program's chosen one
    // (its settings file), else the locale's.
    void speaksTheUsersLanguage_data() {
        QTest::addColumn<QStringList>("language");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("settingsIndex"); // -1: no settings file
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("firstCaption");
        QTest::addColumn<QString>("message");
        // --language decides here; with the C locale and no settings the tool would otherwise
        // speak German.
        QTest::newRow("--language en") << QStringList{"--language", "en"} << "C" << -1 << "Archive"
                                       << "No."
                                       << "measurements written to";
        // The command line beats both the German locale and a settings file whose index 0 chooses
        // German.
        QTest::newRow("--language it") << QStringList{"--language", "it"} << "de_DE.UTF-8" << 0 << "Archivio"
                                       << "N."
                                       << "misure scritte in";
        // Without --language, the settings file's index 2 chooses Italian and beats an English
        // locale.
        QTest::newRow("program's choice: Italian") << QStringList{} << "en_US.UTF-8" << 2 << "Archivio"
                                                   << "N."
                                                   << "misure scritte in";
        // Settings index 0 chooses German even under an Italian locale.
        QTest::newRow("program's choice: German") << QStringList{} << "it_IT.UTF-8" << 0 << "Archiv"
                                                  << "Nr."
                                                  << "Messungen nach";
        // Without a settings file the locale decides; en_GB gives English.
        QTest::newRow("locale: English") << QStringList{} << "en_GB.UTF-8" << -1 << "Archive"
                                         << "No."
                                         << "measurements written to";
        QTest::newRow("locale: Italian") << QStringList{} << "it_IT.UTF-8" << -1 << "Archivio"
                                         << "N."
                                         << "misure scritte in";
        // The C locale names no language, so the tool stays in German.
        QTest::newRow("locale: none") << QStringList{} << "C" << -1 << "Archiv"
                                      << "Nr."
                                      << "Messungen nach";
    }
    void speaksTheUsersLanguage() {
        QFETCH(QStringList, language);
        QFETCH(QString, locale);
        QFETCH(int, settingsIndex);
        QFETCH(QString, sheet);
        QFETCH(QString, firstCaption);
        QFETCH(QString, message);
        // Created for every data row, so with settingsIndex -1 XDG_CONFIG_HOME points to an empty
        // folder and no settings are found.
        QTemporaryDir settings;
        if (settingsIndex >= 0) {
            QDir(settings.path()).mkpath(QStringLiteral("Quarvel"));
            // Writes a settings file under Quarvel/formsettings.ini, with CRLF line ends. Its
            // dxBarCombo1.ItemIndex carries the language choice that the data rows vary.
            writeFile(settings.filePath(QStringLiteral("Quarvel/formsettings.ini")),
                      QStringLiteral("[Form1]\r\nLeft=10\r\ndxBarCombo1.ItemIndex=%1\r\n")
                          .arg(settingsIndex)
                          .toUtf8());
        }
        const QString file = _out.filePath(QStringLiteral("language-%1.xls").arg(QTest::currentDataTag()));
        const Result result = run(exportArgs(file) + language, environment(locale, settings.path()));
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        // The success message on standard output is in the chosen language too.
        QVERIFY2(result.out.contains(message), qPrintable(result.out));
        const QJsonObject book = readXls(file);
        // The workbook must have exactly one sheet, named in that language.
        QCOMPARE(book["sheets"].toArray(), QJsonArray({sheet}));
        QStringList titles;
        for (const QJsonValue cell : book["rows"]["0"].toArray())
            titles << cell["value"].toString();
        // There are fifteen captions whatever the language.
        QCOMPARE(titles.size(), 15);
        QCOMPARE(titles.first(), firstCaption);
        // Only the German captions use the field names, so "Probename" and "Leergewicht" appear
        // exactly when the sheet is "Archiv".
        const bool german = sheet == QLatin1String("Archiv");
        QCOMPARE(titles.contains(QStringLiteral("Probename")), german);
        QCOMPARE(titles.contains(QStringLiteral("Leergewicht")), german);
        // The usage in the same language.
        const Result help = run(QStringList{"--help"} + language, environment(locale, settings.path()));
        QCOMPARE(help.exitCode, 0);
        // The usage text must begin with the word for usage in the same language, chosen by the
        // sheet name: German, English, or else Italian.
        QVERIFY2(help.out.startsWith(german                              ? "Aufruf:"
                                     : sheet == QLatin1String("Archive") ? "Usage:"
                                                                         : "Uso:"),
                 qPrintable(help.out));
    }

    void refusesBadArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        // An output file must end in .xls or .xlsx; .csv is refused.
        QTest::newRow("other extension") << QStringList{"export", "--out", "a.csv"};
        QTest::newRow("no file") << QStringList{"export"};
        QTest::newRow("bad date") << QStringList{"export", "--out", "a.xls", "--from", "1.3.2026"};
        QTest::newRow("bad id") << QStringList{"export", "--out", "a.xls", "--from-id", "x"};
        // "fr" is not one of the languages the tool offers.
        QTest::newRow("unknown language") << QStringList{"export", "--out", "a.xls", "--language", "fr"};
        // --language is the last argument here, with no tag after it.
        QTest::newRow("language without tag") << QStringList{"export", "--out", "a.xls", "--language"};
    }
    void refusesBadArguments() {
        QFETCH(QStringList, arguments);
        const Result result = run(arguments);
        // Refused arguments give exit code 2 and a message on standard error that names the
        // subcommand. None of these runs names a connection.
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.err.contains("quarvel-admin export"));
    }

    // 65,536 finished measurements do not fit an .xls sheet: non-zero exit and no file; the
    // same rows go into an .xlsx.
    void xlsRowLimit() {
        // This is the shared archive; this slot runs last, so the extra rows reach no other test.
        QSqlDatabase db = _db.db();
        // One transaction, so the 65,536 inserts are committed once rather than one by one.
        db.transaction();
        QSqlQuery insert(db);
        // One fixed row, prepared once and run repeatedly, with Startzeit given as text. The June
        // start keeps these rows apart from the March rows, so the june range selects them alone.
        insert.prepare(
            QStringLiteral("INSERT INTO Measurement (Barcode_schale, Startzeit, Leergewicht, Status) "
                           "VALUES ('M', '2026-06-01 10:00:00.000', 1.5, 4)"));
        // 65,536 rows plus the caption row make 65,537, one more than the 65,536 rows an .xls
        // sheet can hold.
        for (int i = 0; i < 65536; ++i)
            QVERIFY(insert.exec());
        QVERIFY(db.commit());
        const QStringList june{"--from", "2026-06-01", "--to", "2026-06-01"};
        const QString xls = _out.filePath(QStringLiteral("big.xls"));
        const Result refused = run(exportArgs(xls, june));
        QVERIFY(refused.exitCode != 0);
        // The message names the limit, and no partial file may be left behind.
        QVERIFY2(refused.err.contains("65536"), qPrintable(refused.err));
        QVERIFY(!QFile::exists(xls));

        const QString xlsx = _out.filePath(QStringLiteral("big.xlsx"));
        const Result written = run(exportArgs(xlsx, june));
        QVERIFY2(written.exitCode == 0, qPrintable(written.err));
        // The .xls refusal and the .xlsx write have already been checked; only reading the .xlsx
        // back needs xlsx2csv.
        if (QStandardPaths::findExecutable(QStringLiteral("xlsx2csv")).isEmpty())
            QSKIP("xlsx2csv is not installed");
        const QStringList lines = xlsx2csv(xlsx);
        // The caption line plus 65,536 rows.
        QCOMPARE(lines.size(), 65537);
        QVERIFY(lines[0].startsWith(QStringLiteral("Nr.,Bardcode Schale,Start Nassgewicht,Leergewicht")));
        // The barcode "M" sits between the ID and the start time, so it appears with a comma on
        // each side.
        QVERIFY2(lines[1].contains(QStringLiteral(",M,")), qPrintable(lines[1]));
    }
};

// The tool runs in its own process, so the test needs only a core application without a GUI.
QTEST_GUILESS_MAIN(TestAdminExport)
#include "tst_adminexport.moc"
