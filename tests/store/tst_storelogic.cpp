// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/FormatPlaceholders.h"
#include "store/AuditTrail.h"
#include "store/ConnectionString.h"
#include "store/ConstantMass.h"
#include "store/DataSet.h"
#include "store/FieldFormats.h"
#include "store/MeasurementCalculations.h"
#include "store/Plausibility.h"
#include "store/Sha256.h"
#include "store/SqlConnection.h"
#include "store/StoreExceptions.h"
#include "store/StoreTexts.h"
#include "tests/common/ResultCases.h"

#include <QtTest>

// The store's pure pieces: connection strings, display formats, the stored date-time text, the
// result formulas, the remaining-time text, the placeholder slots of a command text, the store's
// built-in texts and the audit trail's row hash.
class TestStoreLogic : public QObject {
    Q_OBJECT

private slots:
    // Each row is a string and the settings it must give with "/prog" as the program folder: a
    // relative SQLite file is joined to that folder, keys ignore case and blanks, and braces let a
    // value hold ";" and "=", nested braces included. Port -1 and empty texts are what a key not
    // given leaves.
    void parsesConnectionStrings_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("relative sqlite file") << "Driver=QSQLITE;Database=measurement.db"
                                              << "QSQLITE"
                                              << "/prog/measurement.db"
                                              << "" << -1 << ""
                                              << "";
        QTest::newRow("absolute, keys without case, blanks") << " driver = qsqlite ; DATABASE=/data/m.db ;"
                                                             << "QSQLITE"
                                                             << "/data/m.db"
                                                             << "" << -1 << ""
                                                             << "";
        QTest::newRow("server") << "Driver=QPSQL;Host=labserver;Port=5432;Database=quarvel;User=quarvel"
                                << "QPSQL"
                                << "quarvel"
                                << "labserver" << 5432 << "quarvel"
                                << "";
        QTest::newRow("password in braces holds ;") << "Driver=QPSQL;Database=q;Password={a;b=c}"
                                                    << "QPSQL"
                                                    << "q"
                                                    << "" << -1 << ""
                                                    << "a;b=c";
        // The outer braces are stripped and the inner ones kept, so the whole ODBC string reaches
        // the driver as one Database value.
        QTest::newRow("nested braces")
            << "Driver=QODBC;Database={DRIVER={Microsoft Access Driver (*.mdb, "
               "*.accdb)};DBQ=C:\\Lab\\measurement.mdb}"
            << "QODBC"
            << "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=C:\\Lab\\measurement.mdb"
            << "" << -1 << ""
            << "";
    }

    void parsesConnectionStrings() {
        QFETCH(QString, text);
        // The second argument is the program folder that relative files are resolved against.
        const ConnectionSettings settings = parseConnectionString(text, QStringLiteral("/prog"));
        QTEST(settings.driver, "driver");
        QTEST(settings.database, "database");
        QTEST(settings.host, "host");
        QTEST(settings.port, "port");
        QTEST(settings.user, "user");
        QTEST(settings.password, "password");
    }

    void refusesBadConnectionStrings_data() {
        // Each rejected string and a fragment the message must hold; an unknown driver, a misspelt
        // key and the port key are named back, so the user sees which part is wrong.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("empty") << ""
                               << "keine Datenbankverbindung";
        QTest::newRow("no driver") << "Database=m.db"
                                   << "Driver fehlt";
        QTest::newRow("unknown driver") << "Driver=QMYSQL;Database=x"
                                        << "QMYSQL";
        QTest::newRow("typo in a key") << "Driver=QSQLITE;Databse=m.db"
                                       << "Databse";
        QTest::newRow("bad port") << "Driver=QPSQL;Port=http"
                                  << "Port";
        QTest::newRow("open brace") << "Driver=QPSQL;Password={abc"
                                    << "Klammer";
        QTest::newRow("no file") << "Driver=QSQLITE"
                                 << "Database";
#ifndef Q_OS_WIN
        // Only built off Windows, where the test expects the Jet provider to be refused with a
        // Windows-only message.
        QTest::newRow("jet outside windows")
            << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=measurement.mdb;"
               "Persist Security Info=False"
            << "nur unter Windows";
#endif
    }

    void refusesBadConnectionStrings() {
        QFETCH(QString, text);
        QFETCH(QString, fragment);
        // Any accepted string fails the row; only a DatabaseError counts as refusal.
        try {
            parseConnectionString(text, QStringLiteral("/prog"));
            QFAIL("accepted");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.message().contains(fragment), qPrintable(error.message()));
        }
    }

    // Strings whose password must appear neither in a parse error nor in the redacted text.
    void passwordsNeverReachAMessage_data() {
        QTest::addColumn<QString>("text");
        // The "42" between keys has no "=", so parsing may fail right after the password.
        QTest::newRow("unbraced password with ; and a stray key") << "Driver=QPSQL;Password=Geheim;42;Host=x";
        // An unbraced password holding ";" looks like a further key: its name is not echoed.
        QTest::newRow("password then unknown key") << "Driver=QPSQL;Password=Geheim;Gehe=im";
        QTest::newRow("jet password") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;"
                                         "Jet OLEDB:Database Password=Geheim";
    }

    void passwordsNeverReachAMessage() {
        QFETCH(QString, text);
        // A string that parses raises nothing and passes this part; only a message that does
        // appear is searched for the password.
        try {
            parseConnectionString(text, QStringLiteral("/prog"));
        } catch (const DatabaseError &error) {
            QVERIFY2(!error.message().contains(QLatin1String("Geheim")), qPrintable(error.message()));
        }
        QVERIFY(!redactConnectionString(text).contains(QLatin1String("Geheim")));
        // A braced password is masked whole, its ";" included, and the key keeps its capitals and
        // the blanks around "=".
        QCOMPARE(redactConnectionString(QStringLiteral("Driver=QPSQL;PASSWORD = {Geh;eim};User=u")),
                 QStringLiteral("Driver=QPSQL;PASSWORD = ***;User=u"));
    }

    // Every password is masked wherever it stands, and nothing else of the text changes.
    void passwordsAreMasked_data() {
        // Each row pairs a string with exactly the text redaction must return.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Driver=QPSQL;Host=h;User=u;Password=geheim1"
                               << "Driver=QPSQL;Host=h;User=u;Password=***";
        QTest::newRow("first key, blanks and case kept") << " pwd = geheim2 ;Driver=QPSQL"
                                                         << " pwd = *** ;Driver=QPSQL";
        QTest::newRow("braced with ;") << "Driver=QPSQL;PASSWORD = {Geh;eim3};User=u"
                                       << "Driver=QPSQL;PASSWORD = ***;User=u";
        QTest::newRow("nested braces") << "Driver=QPSQL;Password={ge{h{e}i}m5};User=u"
                                       << "Driver=QPSQL;Password=***;User=u";
        // With a brace that never closes there is no end to the value, so the rest of the string,
        // the User key included, goes under the mask.
        QTest::newRow("brace never closed") << "Driver=QPSQL;Password={geheim6;User=u"
                                            << "Driver=QPSQL;Password=***";
        // A closing brace without an opening one is part of an unbraced value and masked with it.
        QTest::newRow("stray closing brace") << "Driver=QPSQL;Password=ge}heim7;User=u"
                                             << "Driver=QPSQL;Password=***;User=u";
        // Passwords inside Options are found in libpq's key=value form, also quoted with a blank
        // and an escaped quote, and an sslpassword key too.
        QTest::newRow("in Options, as libpq reads it")
            << "Driver=QPSQL;Host=h;Options=connect_timeout=2 password=geheim11"
            << "Driver=QPSQL;Host=h;Options=connect_timeout=2 password=***";
        QTest::newRow("in braced Options, quoted with a blank")
            << "Driver=QPSQL;Options={sslmode=require;PASSWORD = 'geh eim\\'12' connect_timeout=2}"
            << "Driver=QPSQL;Options={sslmode=require;PASSWORD = *** connect_timeout=2}";
        QTest::newRow("sslpassword in Options") << "Driver=QPSQL;Options=sslpassword=geheim13"
                                                << "Driver=QPSQL;Options=sslpassword=***";
        // A PWD key inside a braced ODBC string is masked while the braces around it stay.
        QTest::newRow("inside an ODBC string")
            << "Driver=QODBC;Database={DRIVER={SQL Server};SERVER=s;UID=u;PWD=geheim14}"
            << "Driver=QODBC;Database={DRIVER={SQL Server};SERVER=s;UID=u;PWD=***}";
        QTest::newRow("jet")
            << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password=geheim15"
            << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password=***";
        // Without a password the text must come back unchanged.
        QTest::newRow("no password")
            << "Driver=QSQLITE;Database=measurement.db;Options=QSQLITE_BUSY_TIMEOUT=9"
            << "Driver=QSQLITE;Database=measurement.db;Options=QSQLITE_BUSY_TIMEOUT=9";
    }

    void passwordsAreMasked() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(redactConnectionString(text), shown);
        // The expected texts themselves hold no "geh" in any case, so a row cannot expect part of
        // a password to stay.
        QVERIFY(!shown.contains(QLatin1String("geh"), Qt::CaseInsensitive));
    }

    // The database's own text may quote the connection's options; the secrets are taken out of it
    // as whole words, so a short password does not blank out the words it is part of.
    void secretsLeaveServerTexts() {
        // The parse yields two secrets, the Password key and the quoted password inside Options;
        // the list holds them in that order with the quotes taken off.
        const ConnectionSettings settings = parseConnectionString(
            QStringLiteral(
                "Driver=QPSQL;Host=h;User=u;Password=ab;Options=connect_timeout=2 password='g 11'"),
            QStringLiteral("/prog"));
        const QStringList secrets = connectionSecrets(settings);
        QCOMPARE(secrets, (QStringList{"ab", "g 11"}));
        // "ab" inside "abc" stays because only whole words are replaced, while the quoted "ab" and
        // the blank-holding "g 11" become ***.
        QCOMPARE(withoutSecrets(QStringLiteral("missing \"=\" after \"g 11\" in connection info string; "
                                               "about \"ab\", abc"),
                                secrets),
                 QStringLiteral("missing \"=\" after \"***\" in connection info string; about \"***\", abc"));
    }

    void displayFormats_data() {
        // Each value with a format and the text expected in German (comma) and in the C locale
        // (point); "#0.000" shows three decimals and no thousands separator, even for 1234.5.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("english");
        QTest::newRow("weight") << 12.3456 << "#0.000"
                                << "12,346"
                                << "12.346";
        // 12.3455 must round up to 12.346 as its written digits do, whatever the nearest double
        // is.
        QTest::newRow("half as written") << 12.3455 << "#0.000"
                                         << "12,346"
                                         << "12.346";
        QTest::newRow("zero weight") << 0.0 << "#0.000"
                                     << "0,000"
                                     << "0.000";
        QTest::newRow("small weight") << 0.5 << "#0.000"
                                      << "0,500"
                                      << "0.500";
        QTest::newRow("thousands without separator") << 1234.5 << "#0.000"
                                                     << "1234,500"
                                                     << "1234.500";
        QTest::newRow("negative result") << -33.333333 << "0.00"
                                         << "-33,33"
                                         << "-33.33";
        // -0.001 rounds to zero and is shown without a minus sign.
        QTest::newRow("rounds to zero without sign") << -0.001 << "0.00"
                                                     << "0,00"
                                                     << "0.00";
        QTest::newRow("percent") << 400.0 << "0.00"
                                 << "400,00"
                                 << "400.00";
    }

    void displayFormats() {
        QFETCH(double, value);
        QFETCH(QString, format);
        QTEST(formatFloatDisplay(value, format, QLocale(QLocale::German, QLocale::Germany)), "german");
        QTEST(formatFloatDisplay(value, format, QLocale::c()), "english");
    }

    // OleDateTime counts days from 1899-12-30, so 0.0 is that midnight and 0.5 its noon; the text
    // keeps milliseconds, and a longer fraction, as in .007123, gives back the same moment. A
    // German date or a day that does not exist gives no value.
    void storedDateTimeText() {
        const OleDateTime moment = daysFromDateAndTime(QDate(2026, 3, 29), QTime(2, 30, 5, 7));
        QCOMPARE(sqlDateTimeText(moment), QStringLiteral("2026-03-29 02:30:05.007"));
        QCOMPARE(*parseSqlDateTime(u"2026-03-29 02:30:05.007"), moment);
        QCOMPARE(*parseSqlDateTime(u"2026-03-29T02:30:05.007123"), moment);
        QCOMPARE(*parseSqlDateTime(u"1899-12-30"), 0.0);
        QCOMPARE(sqlDateTimeText(0.5), QStringLiteral("1899-12-30 12:00:00.000"));
        QVERIFY(!parseSqlDateTime(u"29.03.2026"));
        QVERIFY(!parseSqlDateTime(u"2026-02-30 00:00:00"));
        // The text sorts like the time.
        QVERIFY(sqlDateTimeText(moment) < sqlDateTimeText(moment + 1.0 / 86400000 * 2));
    }

    void results_data() {
        addResultCases();
    }

    // Each case's three inputs and expected results come from addResultCases; the water content
    // comes as an optional and is dereferenced, the other two as plain numbers.
    void results() {
        QFETCH(double, E);
        QFETCH(double, W);
        QFETCH(double, D);
        QTEST(*waterContentInPercent(E, W, D), "water");
        QTEST(dampnessInPercent(E, W, D), "dampness");
        QTEST(dryMatterInPercent(E, W, D), "dryMatter");
    }

    // Water content gives no value when its first two arguments are equal, all zero included, and
    // 100 when the third equals the first; dampness throws when the third equals the first, dry
    // matter when the first two are equal.
    void zeroDivisors() {
        QVERIFY(!waterContentInPercent(10, 10, 12));
        QVERIFY(!waterContentInPercent(0, 0, 0));
        QCOMPARE(*waterContentInPercent(10, 20, 10), 100.0);
        QVERIFY_THROWS_EXCEPTION(DivisionByZeroError, dampnessInPercent(10, 20, 10));
        QVERIFY_THROWS_EXCEPTION(DivisionByZeroError, dryMatterInPercent(10, 10, 12));
    }

    // A dry weight a few milligrams below the wet one is the wet sample still on the balance; a
    // real loss, however small the limit, is not; a heavier dish is left to the plausibility check.
    void hardlyDriedWeights_data() {
        // The two weights are a first and a second reading, and minimumLoss the smallest drop that
        // counts as drying: a smaller drop is "hardly dried", a drop of exactly the limit is not
        // (25.123 to 25.113 loses 10 mg), and a heavier second reading is not either. Readings
        // within half a milligram count as the same even when the limit is smaller or zero.
        QTest::addColumn<double>("W");
        QTest::addColumn<double>("D");
        QTest::addColumn<double>("minimumLoss");
        QTest::addColumn<bool>("hardly");
        QTest::newRow("same reading") << 40.0 << 40.0 << 0.01 << true;
        QTest::newRow("drifting 2 mg") << 40.0 << 39.998 << 0.01 << true;
        QTest::newRow("9 mg lost") << 40.0 << 39.991 << 0.01 << true;
        QTest::newRow("exactly the minimum lost") << 25.123 << 25.113 << 0.01 << false;
        QTest::newRow("dried") << 40.0 << 35.0 << 0.01 << false;
        QTest::newRow("heavier") << 40.0 << 40.5 << 0.01 << false;
        QTest::newRow("limit off, same to the milligram") << 40.0 << 40.0004 << 0.0 << true;
        QTest::newRow("limit off, 1 mg lost") << 40.0 << 39.999 << 0.0 << false;
        QTest::newRow("under half a milligram is the same reading") << 12.3456 << 12.3453 << 0.0002 << true;
    }

    void hardlyDriedWeights() {
        QFETCH(double, W);
        QFETCH(double, D);
        QFETCH(double, minimumLoss);
        QTEST(hardlyDried(W, D, minimumLoss), "hardly");
    }

    // Seconds are turned into days for the call; fractions of a second are dropped (59.9 gives
    // 59s), the largest unit present picks the format, and an overdue time gets one minus in
    // front: -1815.5 s is 30 min 15 s. 3155760000 s is 36525 days exactly.
    void remainingTimeText_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0s";
        QTest::newRow("seconds") << 59.9 << "59s";
        QTest::newRow("minutes") << 61.5 << "1m, 1s";
        QTest::newRow("hours") << 3630.5 << "1h, 0m, 30s";
        QTest::newRow("days") << 93784.5 << "1d, 2h, 3m, 4s";
        QTest::newRow("overdue") << -1815.5 << "-30m, 15s";
        QTest::newRow("a century overdue") << -3155760000.0 << "-36525d, 0h, 0m, 0s";
    }

    void remainingTimeText() {
        QFETCH(double, seconds);
        // Four formats, from the one with days down to the one with seconds only.
        const RemainingTimeFormats german{"%dd, %dh, %dm, %ds", "%dh, %dm, %ds", "%dm, %ds", "%ds"};
        QTEST(formatRemainingTime(seconds / 86400, german), "text");
    }

    // When the next dry weighing of a series is due, as the grid and the windows name it: rounded
    // up to the minute, so it is never before the moment that counts, with the date when it is
    // not today; German and English conventions.
    void dueOfTheNextDryWeighing_data() {
        // The due time is the last weighing plus the interval, rounded up to the whole minute:
        // 10:00:01 plus 30 gives 10:31, 09:05:30 with no interval 09:06, and 23:50 plus 30 on 10
        // March lands on the next day and shows its date.
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QTime>("last");
        QTest::addColumn<double>("minutes");
        QTest::addColumn<QString>("due");
        const QLocale german(QLocale::German, QLocale::Germany);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("whole minutes") << german << QTime(10, 0) << 30.0 << "10:30";
        QTest::newRow("seconds round up") << german << QTime(10, 0, 1) << 30.0 << "10:31";
        QTest::newRow("C shows no seconds") << QLocale::c() << QTime(10, 0) << 30.0 << "10:30";
        QTest::newRow("English clock") << english << QTime(13, 15) << 45.0 << "2:00 PM";
        QTest::newRow("tomorrow: with the date") << german << QTime(23, 50) << 30.0 << "11.03.2026 00:20";
        QTest::newRow("no interval") << german << QTime(9, 5, 30) << 0.0 << "09:06";
    }

    void dueOfTheNextDryWeighing() {
        QFETCH(QLocale, locale);
        QFETCH(QTime, last);
        QFETCH(double, minutes);
        ConstantMassRule rule;
        // maxChange is fixed for every row; only the interval changes.
        rule.maxChange = 0.5;
        rule.minutes = minutes;
        // Every row weighs on the same day, so only the time and the interval decide whether the
        // date shows.
        const OleDateTime weighed = daysFromDateAndTime(QDate(2026, 3, 10), last);
        QTEST(dueText(nextDryWeighingDue(rule, weighed), weighed, locale), "due");
    }

    // Only %d takes values, in order, and %% becomes %; other conversions stay as written, and a
    // %d past the last value becomes empty, so "%s %n %d %d" with one value gives "%s %n 7 ". An
    // empty format gives an empty text.
    void formatIntegersIsSafe() {
        QCOMPARE(formatIntegers(QStringLiteral("%dh %d%%"), {3, 50}), QStringLiteral("3h 50%"));
        // A translated text with other conversions cannot read beyond the values.
        QCOMPARE(formatIntegers(QStringLiteral("%s %n %d %d"), {7}), QStringLiteral("%s %n 7 "));
        QCOMPARE(formatIntegers(QString(), {1}), QString());
        // A translation with widths is filled, not shown as written.
        const RemainingTimeFormats padded{"%dd %02dh", "%dh %02dm", "%dm %02ds", "%02ds"};
        // Widths such as %02d are honoured: 5 s gives "05s" and -65 s "-1m 05s", the minus once in
        // front.
        QCOMPARE(formatRemainingTime(5.0 / 86400, padded), QStringLiteral("05s"));
        QCOMPARE(formatRemainingTime(-65.0 / 86400, padded), QStringLiteral("-1m 05s"));
    }

    void sha256KnownAnswers_data() {
        // Each message with its expected lowercase hex digest: an empty input, a short one and one
        // that needs two blocks.
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("empty") << QByteArray()
                               << QByteArray(
                                      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        QTest::newRow("abc") << QByteArray("abc")
                             << QByteArray(
                                    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        QTest::newRow("two blocks")
            << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
            << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    }

    // The object is used again for each message, as the walk of the chain uses it.
    void sha256KnownAnswers() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, digest);
        // static keeps one object for every data row, so each digest must leave no state behind
        // for the next.
        static Sha256 sha;
        const Sha256::Hex hex = sha.hexDigest(message.constData(), static_cast<std::size_t>(message.size()));
        // The hex result is compared as bytes with the expected text.
        QCOMPARE(QByteArray(hex.data(), static_cast<qsizetype>(hex.size())), digest);
    }

    // The hashes of sealed rows stay what they were when the rows were sealed, or every existing
    // chain would fail its check. Expected values computed apart (Python's hashlib over the
    // previous hash and each cell as "-" or "<UTF-8 length>:<UTF-8 text>").
    void auditRowHashKeepsItsForm() {
        // A default QVariant stands for a NULL cell.
        const QVariant none;
        // The first row has no previous hash, so an empty QString takes its place; the second row
        // chains on the first row's hash.
        const QString first = auditRowHash(
            QString(),
            {1, 1, QStringLiteral("2026-12-14T09:00:00.000Z"), QStringLiteral("anna"),
             QStringLiteral("waage-3"), QStringLiteral("create"), 7, QStringLiteral("D6"), none, none,
             QStringLiteral("{\"Probename\":\"Weizen ä\"}"), none, QStringLiteral("balance")});
        QCOMPARE(first, QStringLiteral("9f646782bbb022be027c8c70a83104a65deaa0ffba26ef9abec316912592d8f1"));
        // An empty text is not a missing one, and texts that look like the separators stay texts.
        const QString second =
            auditRowHash(first, {2, 5, QStringLiteral("2026-12-14T09:01:00.000Z"), QStringLiteral("anna"),
                                 QStringLiteral("waage-3"), QStringLiteral("change"), 7, QStringLiteral("D6"),
                                 QStringLiteral("Leergewicht"), QStringLiteral(""), QStringLiteral("3:-"),
                                 none, QStringLiteral("-")});
        QCOMPARE(second, QStringLiteral("3fc1261a266242f5a9dd1d017a72f504e197accfd01af2388ac5d83f39ce3642"));
    }

    // A quoted ':x' and the cast b::text are no placeholders. Each occurrence is a slot of its
    // own, numbered left to right, so count is 3 and the text gets three "?"; slots with the same
    // name share their value: setting slot 2, the second :first, also fills slot 0, while slot 1
    // stays unset. An unknown name throws.
    void placeholderSlots() {
        QueryParameters p;
        p.parse(QStringLiteral("select ':x' as a, b::text from t where c = :first and d = :2 or e = :first"));
        QCOMPARE(p.count(), 3);
        QCOMPARE(p.name(0), QStringLiteral("first"));
        QCOMPARE(p.name(1), QStringLiteral("2"));
        QCOMPARE(p.positionalText(),
                 QStringLiteral("select ':x' as a, b::text from t where c = ? and d = ? or e = ?"));
        p.setValue(2, 5);
        QCOMPARE(p.value(0).toInt(), 5);
        QVERIFY(!p.value(1).isValid());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, p.setParameter(QStringLiteral("nope"), 1));
    }

    // The store's messages take their German from the i18n catalogue by key: a key the catalogue
    // does not list would leave a message empty.
    void builtInTextsComeFromTheCatalogue_data() {
        // Each built-in text and the German it must begin with; placeholders such as %1 are
        // compared unfilled.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("startsWith");
        const PlausibilityTexts plausibility;
        const ConnectionTexts connection;
        QTest::newRow("plausibility head") << plausibility.head << "Fehler:";
        QTest::newRow("water negative") << plausibility.waterNegative << "- Wassergehalt";
        QTest::newRow("water over 100") << plausibility.waterOver100 << "- Wassergehalt";
        QTest::newRow("dampness negative") << plausibility.dampnessNegative << "- Feuchte";
        QTest::newRow("dry matter negative") << plausibility.dryMatterNegative << "- Trockensubstanz";
        QTest::newRow("plausibility foot") << plausibility.foot << "Die Bearbeitung";
        QTest::newRow("driver missing") << connection.driverMissing << "Der Datenbanktreiber %1";
        QTest::newRow("no connection") << connection.noConnection << "Keine Verbindung zur Datenbank";
        QTest::newRow("file missing") << connection.fileMissing << "Die Datenbankdatei \"%1\" gibt es nicht";
        QTest::newRow("file unreadable")
            << connection.fileUnreadable << "Die Datenbankdatei \"%1\" ist nicht";
        QTest::newRow("file replaced")
            << connection.fileReplaced << "Die Datenbankdatei \"%1\" ist nicht mehr";
        QTest::newRow("not open") << connection.notOpen << "Die Datenbankverbindung";
        QTest::newRow("no schema") << connection.schema.noSchema << "Die Datenbank \"%1\" enthält keine";
        QTest::newRow("schema too old") << connection.schema.tooOld << "Die Datenbank \"%1\" stammt";
        QTest::newRow("schema too new") << connection.schema.tooNew << "Die Datenbank \"%1\" wurde";
        QTest::newRow("save failed") << DatabaseError::saveFailedText() << "Speichern nicht möglich";
        QTest::newRow("next step") << storeText("strNEXT_STEP_DONE") << "Fertig";
        QTest::newRow("next dry weighing")
            << storeText("strNEXT_STEP_DRY_AGAIN") << "Trockengewicht erneut ab %1";
    }

    void builtInTextsComeFromTheCatalogue() {
        QFETCH(QString, text);
        QFETCH(QString, startsWith);
        // QVERIFY2 prints the whole text on failure, so a wrong or empty text shows as it is.
        QVERIFY2(text.startsWith(startsWith), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestStoreLogic)
#include "tst_storelogic.moc"
