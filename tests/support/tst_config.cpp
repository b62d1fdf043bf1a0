// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Config.h"
#include "support/Exceptions.h"
#include "support/FloatText.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <cmath>

// The configuration file: reading the durations, the connection string and the archive date,
// writing the archive date back, and the locale-independent number conversions behind it.
class TestConfig : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Counts the files written so far, so each gets its own name (config1.ini, config2.ini, …).
    // The temporary folder lives as long as the test object and is shared by all test functions,
    // so names must never repeat.
    int _files = 0;

    QString writeConfig(const QByteArray &bytes) {
        return writeFileIn(_dir, QStringLiteral("config%1.ini").arg(++_files), bytes);
    }

private slots:
    // Keys that are missing read as 0.0, or as an empty connection string. The rows show the
    // parser's rules: blanks around a value are dropped, quotes are removed, and names of sections
    // and keys are matched without regard to case. Keys outside [CONFIG] and unknown keys are
    // ignored. CRLF line ends and a UTF-8 byte-order mark are accepted.
    void readsValues_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<double>("t1");
        QTest::addColumn<double>("t2");
        QTest::addColumn<double>("t3");
        QTest::addColumn<QString>("connection");
        QTest::addColumn<double>("lastFrom");

        QTest::newRow("only the section line") << QByteArray("[CONFIG]\n") << 0.0 << 0.0 << 0.0 << "" << 0.0;
        // An empty file, not even holding the section line, is no error; every value takes its
        // default.
        QTest::newRow("empty file") << QByteArray() << 0.0 << 0.0 << 0.0 << "" << 0.0;
        // LastFrom keeps its fraction (.75), so it must be read as a double and not as a whole
        // number.
        QTest::newRow("all keys") << QByteArray(
                                         "[CONFIG]\nT1=0.5\nT2=1\nT3=0.25\nConnectionString=Driver=QSQLITE\n"
                                         "LastFrom=42989.75\n")
                                  << 0.5 << 1.0 << 0.25 << "Driver=QSQLITE" << 42989.75;
        QTest::newRow("blanks around a number")
            << QByteArray("[CONFIG]\nT1=   2   \n") << 2.0 << 0.0 << 0.0 << "" << 0.0;
        QTest::newRow("exponent form")
            << QByteArray("[CONFIG]\nT1=1.5E-2\nT2=2e1\n") << 0.015 << 20.0 << 0.0 << "" << 0.0;
        // A leading "+" and a number starting with the point are both accepted.
        QTest::newRow("sign and quotes")
            << QByteArray("[CONFIG]\nT1=\"-0.5\"\nT2=+.5\n") << -0.5 << 0.5 << 0.0 << "" << 0.0;
        QTest::newRow("lower-case names")
            << QByteArray("[config]\nt1=0.5\nconnectionstring=x\n") << 0.5 << 0.0 << 0.0 << "x" << 0.0;
        // Only the first "=" splits key from value; everything after it, further "=" and ";"
        // included, is the connection string.
        QTest::newRow("connection string with = and ;")
            << QByteArray("[CONFIG]\nConnectionString=Driver=QPSQL;Host=lab;Options={a=b;c=d}\n") << 0.0
            << 0.0 << 0.0 << "Driver=QPSQL;Host=lab;Options={a=b;c=d}" << 0.0;
        // T1=9 sits in [OTHER] and is not read, so T1 stays 0; Colour is an unknown key and is
        // skipped.
        QTest::newRow("other sections and keys ignored")
            << QByteArray("[OTHER]\nT1=9\n[CONFIG]\nColour=blue\nT2=3\n") << 0.0 << 3.0 << 0.0 << "" << 0.0;
        QTest::newRow("CRLF and byte-order mark")
            << QByteArray("\xEF\xBB\xBF[CONFIG]\r\nT1=0.5\r\n") << 0.5 << 0.0 << 0.0 << "" << 0.0;
    }

    // QTEST compares each getter with the data column of the same name.
    void readsValues() {
        QFETCH(QByteArray, content);
        const IConfigPtr config = Config::create(writeConfig(content));
        QTEST(config->getT1(), "t1");
        QTEST(config->getT2(), "t2");
        QTEST(config->getT3(), "t3");
        QTEST(config->getConnectionString(), "connection");
        QTEST(config->getLastFrom(), "lastFrom");
    }

    // The weighing limits and the sound: missing keys take their defaults, set ones are read as
    // numbers with a point, and a bad one is refused like any other number of the file.
    void weighingLimitsAndSound_data() {
        // Missing keys take the defaults 0.1, 0.1 and 0.01, with sound on. Key names match without
        // regard to case, as "minimumsamplemass" shows.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<double>("minimumEmpty");
        QTest::addColumn<double>("minimumSample");
        QTest::addColumn<double>("minimumLoss");
        QTest::addColumn<bool>("sound");
        QTest::newRow("missing keys") << QByteArray("[CONFIG]\nT1=1\n") << 0.1 << 0.1 << 0.01 << true;
        QTest::newRow("set") << QByteArray("[CONFIG]\nMinimumEmptyWeight=5\nminimumsamplemass=0.25\n"
                                           "MinimumDryingLoss=0.002\nSound=0\n")
                             << 5.0 << 0.25 << 0.002 << false;
        // An explicit 0 is kept as 0 and not replaced by the default 0.1.
        QTest::newRow("zero turns the limit off")
            << QByteArray("[CONFIG]\nMinimumEmptyWeight=0\nSound=1\n") << 0.0 << 0.1 << 0.01 << true;
    }

    void weighingLimitsAndSound() {
        QFETCH(QByteArray, content);
        const IConfigPtr config = Config::create(writeConfig(content));
        QTEST(config->getMinimumEmptyWeight(), "minimumEmpty");
        QTEST(config->getMinimumSampleMass(), "minimumSample");
        QTEST(config->getMinimumDryingLoss(), "minimumLoss");
        QTEST(config->getSoundOn(), "sound");
        // Beyond the row's file, a decimal comma in one of these keys must be refused with
        // ConfigValueError naming the key as the code spells it.
        try {
            Config::create(writeConfig("[CONFIG]\nMinimumSampleMass=0,1\n"));
            QFAIL("a decimal comma was taken");
        } catch (const ConfigValueError &error) {
            QCOMPARE(error.key(), QStringLiteral("MinimumSampleMass"));
        }
    }

    // The user list is off unless switched on; the idle time has its default and is never negative.
    void userListAndIdleTime_data() {
        // The user list is off unless set; the idle time defaults to 15 minutes.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("userList");
        QTest::addColumn<double>("idleMinutes");
        QTest::newRow("missing keys") << QByteArray("[CONFIG]\nT1=1\n") << false << 15.0;
        QTest::newRow("on, 5 minutes") << QByteArray("[CONFIG]\nUserList=1\nidleminutes=5\n") << true << 5.0;
        QTest::newRow("off, never") << QByteArray("[CONFIG]\nUserList=0\nIdleMinutes=0\n") << false << 0.0;
        // A negative idle time is read as 0, like IdleMinutes=0.
        QTest::newRow("negative is never")
            << QByteArray("[CONFIG]\nUserList=1\nIdleMinutes=-3\n") << true << 0.0;
    }

    void userListAndIdleTime() {
        QFETCH(QByteArray, content);
        const IConfigPtr config = Config::create(writeConfig(content));
        QTEST(config->getUserListOn(), "userList");
        QTEST(config->getIdleMinutes(), "idleMinutes");
    }

    // The message quotes the raw value between apostrophes, so "T3=" gives "''". An empty value is
    // therefore an error, unlike a missing key. "inf" and "0x10" are refused as well, though C's
    // strtod would accept both.
    void badNumbersRaiseConversionError_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");

        QTest::newRow("decimal comma")
            << QByteArray("[CONFIG]\nT1=0,5\n") << "'0,5' ist kein gültiger Gleitkommawert";
        QTest::newRow("thousands separator")
            << QByteArray("[CONFIG]\nT2=1.000,5\n") << "'1.000,5' ist kein gültiger Gleitkommawert";
        QTest::newRow("empty value") << QByteArray("[CONFIG]\nT3=\n")
                                     << "'' ist kein gültiger Gleitkommawert";
        QTest::newRow("words") << QByteArray("[CONFIG]\nLastFrom=yesterday\n")
                               << "'yesterday' ist kein gültiger Gleitkommawert";
        QTest::newRow("infinity") << QByteArray("[CONFIG]\nT1=inf\n")
                                  << "'inf' ist kein gültiger Gleitkommawert";
        QTest::newRow("hex") << QByteArray("[CONFIG]\nT1=0x10\n")
                             << "'0x10' ist kein gültiger Gleitkommawert";
        QTest::newRow("two points") << QByteArray("[CONFIG]\nT1=1.2.3\n")
                                    << "'1.2.3' ist kein gültiger Gleitkommawert";
        QTest::newRow("exponent without digits")
            << QByteArray("[CONFIG]\nT1=1E\n") << "'1E' ist kein gültiger Gleitkommawert";
        // A line without "=" counts as a missing key, and reading goes on, so the error comes from
        // T2.
        QTest::newRow("no equals sign means missing, the next is bad")
            << QByteArray("[CONFIG]\nT1\nT2=x\n") << "'x' ist kein gültiger Gleitkommawert";
    }

    // Each bad row must raise ConfigValueError; a file that loads fails the test.
    void badNumbersRaiseConversionError() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        try {
            Config::create(writeConfig(content));
            QFAIL("no conversion error");
        } catch (const ConfigValueError &error) {
            // The text, then which key of which file, so the technician knows where to look.
            QCOMPARE(error.message(),
                     QStringLiteral("%1 (%2 in %3)").arg(message, error.key(), error.path()));
            // Every row's bad key is one of T1, T2, T3 or LastFrom, given in its canonical
            // spelling.
            QVERIFY(QRegularExpression(QStringLiteral("^T[123]$|^LastFrom$")).match(error.key()).hasMatch());
            QVERIFY(error.path().endsWith(QLatin1String(".ini")));
        }
    }

    void brokenFilesNeverCrash_data() {
        QTest::addColumn<QByteArray>("content");
        // A fixed byte pattern, (i * 7919) % 256 (i = 1 gives 239), so a failure can be repeated
        // exactly.
        QByteArray junk(4096, '\0');
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = static_cast<char>((i * 7919) % 256);
        QTest::newRow("junk bytes") << junk;
        // A 100 KB run of digits, either refused or read as a value that must still be finite.
        QTest::newRow("100 KB number") << QByteArray("[CONFIG]\nT1=") + QByteArray(100 * 1024, '7') + "\n";
        QTest::newRow("100 KB connection string")
            << QByteArray("[CONFIG]\nConnectionString=") + QByteArray(100 * 1024, 'c') + "\nT1=1\n";
        QTest::newRow("100 KB line without equals") << QByteArray("[CONFIG]\n") + QByteArray(100 * 1024, 'a');
        // A section line without "]" must be survived; T1 below it need not be read.
        QTest::newRow("unterminated section") << QByteArray("[CONFIG\nT1=0.5\n");
    }

    // Either outcome passes: a file that loads must give a finite T1, and a refusal must be a
    // ConfigValueError with the usual text. Any other exception escapes and fails the test.
    void brokenFilesNeverCrash() {
        QFETCH(QByteArray, content);
        try {
            const IConfigPtr config = Config::create(writeConfig(content));
            QVERIFY(std::isfinite(config->getT1()));
        } catch (const ConfigValueError &error) {
            QVERIFY(error.message().contains(QStringLiteral("ist kein gültiger Gleitkommawert (")));
        }
    }

    // ConvertError is caught before Exception, so a conversion error is reported as the wrong kind
    // instead of passing as the expected one. The message must name the exact path given.
    void missingFileRaisesWithExactPath() {
        const QString path = _dir.filePath(QStringLiteral("nowhere/config.ini"));
        try {
            Config::create(path);
            QFAIL("no error for a missing file");
        } catch (const ConvertError &) {
            QFAIL("wrong error kind");
        } catch (const Exception &error) {
            QCOMPARE(error.message(),
                     QStringLiteral("Error: Config-path does not exist. [Path: %1]").arg(path));
        }
    }

    // A folder under the file's name counts as a missing file and raises Exception.
    void directoryCountsAsMissing() {
        QVERIFY(QDir(_dir.path()).mkpath(QStringLiteral("dir.ini")));
        QVERIFY_THROWS_EXCEPTION(Exception, Config::create(_dir.filePath(QStringLiteral("dir.ini"))));
    }

    // setLastFrom writes the file at once, but the value held in memory stays at 100 until
    // refresh() reads the file again.
    void setLastFromWritesButGetReturnsOldUntilRefresh() {
        const QString path = writeConfig("[CONFIG]\nT1=0.5\nLastFrom=100\n");
        const IConfigPtr config = Config::create(path);
        config->setLastFrom(42989.75);
        QCOMPARE(config->getLastFrom(), 100.0);
        QVERIFY(readFile(path).contains("LastFrom=42989.75\n"));
        config->refresh();
        QCOMPARE(config->getLastFrom(), 42989.75);
    }

    // The key is added as the last line of [CONFIG], before the blank line that ends it. The
    // hand-written comment, the blank line and the later section all stay byte for byte.
    void setLastFromAddsMissingKey() {
        const QString path = writeConfig("; hand-edited\n[CONFIG]\nT1=0.5\n\n[Notes]\nx=1\n");
        Config::create(path)->setLastFrom(43000);
        QCOMPARE(readFile(path),
                 QByteArray("; hand-edited\n[CONFIG]\nT1=0.5\nLastFrom=43000\n\n[Notes]\nx=1\n"));
    }

    // Each of the three operations that touch the file after creation.
    void fileDeletedWhileRunning_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("refresh") << "refresh";
        QTest::newRow("setLastFrom") << "setLastFrom";
        QTest::newRow("WriteFloat") << "WriteFloat";
    }

    // Reported as missing, the values read before stay, and no file with a single key appears.
    void fileDeletedWhileRunning() {
        // Every operation must throw FileOpenError with the missing-path message. No new file may
        // appear, and all five values read at creation must remain.
        QFETCH(QString, operation);
        const QString path = writeConfig("[CONFIG]\nT1=0.5\nT2=1\nT3=2\nConnectionString=x\nLastFrom=7\n");
        const IConfigPtr config = Config::create(path);
        QVERIFY(QFile::remove(path));
        try {
            if (operation == QLatin1String("refresh"))
                config->refresh();
            else if (operation == QLatin1String("setLastFrom"))
                config->setLastFrom(43000);
            else
                config->writeFloat(QStringLiteral("CONFIG"), QStringLiteral("T1"), 3);
            QFAIL("no error for a deleted file");
        } catch (const FileOpenError &error) {
            QCOMPARE(error.message(),
                     QStringLiteral("Error: Config-path does not exist. [Path: %1]").arg(path));
        }
        QVERIFY(!QFile::exists(path));
        QCOMPARE(config->getT1(), 0.5);
        QCOMPARE(config->getT2(), 1.0);
        QCOMPARE(config->getT3(), 2.0);
        QCOMPARE(config->getConnectionString(), QStringLiteral("x"));
        QCOMPARE(config->getLastFrom(), 7.0);
    }

    // refresh() takes values in file order and stops at the first bad one. T1, read before the bad
    // T2, becomes 10; T2 and every key after it keep their old values.
    void refreshStopsAtTheBadKey() {
        const QString path = writeConfig("[CONFIG]\nT1=1\nT2=2\nT3=3\nConnectionString=a\nLastFrom=5\n");
        const IConfigPtr config = Config::create(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[CONFIG]\nT1=10\nT2=oops\nT3=30\nConnectionString=b\nLastFrom=50\n");
        file.close();
        // ConvertError is the expected kind here.
        QVERIFY_THROWS_EXCEPTION(ConvertError, config->refresh());
        QCOMPARE(config->getT1(), 10.0);
        QCOMPARE(config->getT2(), 2.0);
        QCOMPARE(config->getT3(), 3.0);
        QCOMPARE(config->getConnectionString(), QStringLiteral("a"));
        QCOMPARE(config->getLastFrom(), 5.0);
    }

    // An installed program reads a laboratory's shared config.ini first; the user's file wins for
    // every key it holds.
    void sharedFileIsReadFirst_data() {
        // "-" stands for a user's file that is not there, so its path is given but never written.
        QTest::addColumn<QByteArray>("shared");
        QTest::addColumn<QByteArray>("own"); // "-": no file of the user's
        QTest::addColumn<double>("t1");
        QTest::addColumn<double>("t2");
        QTest::addColumn<QString>("connection");

        QTest::newRow("shared alone")
            << QByteArray("[CONFIG]\nT1=0.5\nT2=2\nConnectionString=Driver=QPSQL;Host=lab\n")
            << QByteArray("-") << 0.5 << 2.0 << "Driver=QPSQL;Host=lab";
        // The user's file overrides per key and without regard to case ("[config]" and "t2"
        // replace T2). Keys it does not hold still come from the shared file.
        QTest::newRow("own keys win")
            << QByteArray("[CONFIG]\nT1=0.5\nT2=2\nConnectionString=Driver=QPSQL;Host=lab\n")
            << QByteArray("[config]\nt2=3\n") << 0.5 << 3.0 << "Driver=QPSQL;Host=lab";
        QTest::newRow("own connection string wins")
            << QByteArray("[CONFIG]\nConnectionString=Driver=QPSQL;Host=lab\n")
            << QByteArray("[CONFIG]\nConnectionString=Driver=QSQLITE;Database=x.db\n") << 0.0 << 0.0
            << "Driver=QSQLITE;Database=x.db";
        // An empty shared file is accepted; the user's file supplies what it has, and the rest
        // defaults.
        QTest::newRow("empty shared file")
            << QByteArray() << QByteArray("[CONFIG]\nT1=1\n") << 1.0 << 0.0 << "";
    }

    void sharedFileIsReadFirst() {
        QFETCH(QByteArray, shared);
        QFETCH(QByteArray, own);
        const QString sharedPath = writeConfig(shared);
        const QString ownPath = own == "-" ? _dir.filePath(QStringLiteral("absent.ini")) : writeConfig(own);
        // The user's path comes first, the shared path second.
        const IConfigPtr config = Config::create(ownPath, sharedPath);
        QTEST(config->getT1(), "t1");
        QTEST(config->getT2(), "t2");
        QTEST(config->getConnectionString(), "connection");
    }

    // A bad number in the shared file is reported with the shared file's path and the key.
    void badSharedNumberNamesTheSharedFile() {
        const QString shared = writeConfig("[CONFIG]\nT3=1,5\n");
        try {
            Config::create(writeConfig("[CONFIG]\nT1=1\n"), shared);
            QFAIL("no conversion error");
        } catch (const ConfigValueError &error) {
            QCOMPARE(error.path(), shared);
            QCOMPARE(error.key(), QStringLiteral("T3"));
        }
        // The user's own good value hides the shared bad one.
        QCOMPARE(Config::create(writeConfig("[CONFIG]\nT3=2\n"), shared)->getT3(), 2.0);
    }

    // With neither file present, ConfigMissingError names the user's path, not the shared one.
    void missingBothRaisesForTheUsersFile() {
        const QString own = _dir.filePath(QStringLiteral("user/config.ini"));
        try {
            Config::create(own, _dir.filePath(QStringLiteral("no-shared.ini")));
            QFAIL("created without any file");
        } catch (const ConfigMissingError &error) {
            QCOMPARE(error.path(), own);
        }
    }

    // Beside a shared file, the user's file is created for the archive's date alone, and the
    // shared file is never written.
    void lastFromGoesToTheUsersOwnFile() {
        // Neither the user's file nor its folders exist yet. setLastFrom creates the file holding
        // only the LastFrom key, and leaves the shared file unchanged.
        const QByteArray sharedText = "[CONFIG]\nT1=0.5\nConnectionString=Driver=QPSQL;Host=lab\n";
        const QString shared = writeConfig(sharedText);
        const QString own = _dir.filePath(QStringLiteral("new-user/Quarvel/config.ini"));
        const IConfigPtr config = Config::create(own, shared);
        config->setLastFrom(42989.75);
        QCOMPARE(readFile(own), QByteArray("[CONFIG]\nLastFrom=42989.75\n"));
        QCOMPARE(readFile(shared), sharedText);
        // After refresh the merged view holds both the new LastFrom and the shared T1.
        config->refresh();
        QCOMPARE(config->getLastFrom(), 42989.75);
        QCOMPARE(config->getT1(), 0.5);
        // Without a shared file the program still never creates config.ini.
        const QString lone = _dir.filePath(QStringLiteral("lone/config.ini"));
        // The folder must exist before the file is written into it.
        QDir().mkpath(QFileInfo(lone).absolutePath());
        const IConfigPtr alone = Config::create(writeFile(lone, "[CONFIG]\n"));
        QVERIFY(QFile::remove(lone));
        // Once the lone file has been deleted, setLastFrom raises ConfigMissingError and does not
        // recreate it.
        QVERIFY_THROWS_EXCEPTION(ConfigMissingError, alone->setLastFrom(1));
        QVERIFY(!QFile::exists(lone));
    }

    // Output uses at most 15 significant digits and drops trailing zeros. It switches to exponent
    // form with "E" below 0.00001 or from 16 integer digits on. Example: 1234567890123456 rounded
    // to 15 digits gives "1.23456789012346E15". Rounding can carry all the way, so
    // 0.99999999999999999 gives "1".
    void writeFloatFormats_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("fraction") << 42989.5 << "42989.5";
        QTest::newRow("whole") << 43000.0 << "43000";
        QTest::newRow("quarter") << 0.25 << "0.25";
        QTest::newRow("small uses exponent") << 1e-6 << "1E-6";
        QTest::newRow("0.00001 stays fixed") << 0.00001 << "0.00001";
        QTest::newRow("just above 0.00001") << 0.0000123 << "0.0000123";
        QTest::newRow("below 0.00001") << 0.00000999 << "9.99E-6";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative") << -2.5 << "-2.5";
        QTest::newRow("15 significant digits") << 42989.123456789012345 << "42989.123456789";
        QTest::newRow("rounding carries") << 0.99999999999999999 << "1";
        QTest::newRow("time of day") << 42989.75 << "42989.75";
        QTest::newRow("15 integer digits fixed") << 999999999999999.0 << "999999999999999";
        QTest::newRow("16 integer digits exponent") << 1234567890123456.0 << "1.23456789012346E15";
        QTest::newRow("one third") << 1.0 / 3.0 << "0.333333333333333";
    }

    // Besides the exact text, reading the text back must give the value within a relative 1e-14.
    void writeFloatFormats() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(floatToStrInvariant(value), text);
        // Whatever is written reads back as (nearly) the same number.
        QVERIFY(std::fabs(strToFloatInvariant(floatToStrInvariant(value)) - value) <=
                std::fabs(value) * 1e-14);
    }

    // "0" demands a digit and "#" allows dropping it; optional places drop trailing zeros. Halves
    // round up as the decimal is written, so 12.3455 gives "12,346" even though its binary value
    // lies just below. Digits are never grouped. A result that rounds to zero loses its minus
    // sign, and NaN and infinity come out as "nan" and "-inf".
    void displayPatterns_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::newRow("weight") << 12.3456 << "#0.000"
                                << "12,346";
        QTest::newRow("half rounds up as written") << 12.3455 << "#0.000"
                                                   << "12,346";
        QTest::newRow("result half as written") << 1.005 << "0.00"
                                                << "1,01";
        QTest::newRow("below half") << 12.34549 << "#0.000"
                                    << "12,345";
        QTest::newRow("carry into the integer part") << 999.9995 << "#0.000"
                                                     << "1000,000";
        QTest::newRow("zero keeps its places") << 0.0 << "#0.000"
                                               << "0,000";
        QTest::newRow("negative") << -33.333333 << "0.00"
                                  << "-33,33";
        QTest::newRow("rounds to zero without sign") << -0.0004 << "#0.000"
                                                     << "0,000";
        QTest::newRow("negative zero") << -0.0 << "0.00"
                                       << "0,00";
        QTest::newRow("no grouping") << 1234567.5 << "#0.000"
                                     << "1234567,500";
        QTest::newRow("optional places drop zeros") << 2.5 << "0.##"
                                                    << "2,5";
        QTest::newRow("optional places all zero") << 2.0 << "0.##"
                                                  << "2";
        QTest::newRow("lone zero omitted by #") << 0.5 << "#.00"
                                                << ",50";
        QTest::newRow("leading zeros demanded") << 7.0 << "000"
                                                << "007";
        QTest::newRow("whole number format rounds") << 2.5 << "0"
                                                    << "3";
        QTest::newRow("large whole number") << 1e22 << "0"
                                            << "10000000000000000000000";
        QTest::newRow("tiny") << 1e-300 << "#0.000"
                              << "0,000";
        QTest::newRow("not a number") << std::nan("") << "#0.000"
                                      << "nan";
        QTest::newRow("infinite") << -HUGE_VAL << "#0.000"
                                  << "-inf";
    }

    // One formatter for every number shown: the grid, the weighing windows, reports and exports.
    void displayPatterns() {
        // The pattern always marks the decimal point with "."; the separator argument only sets
        // the mark in the output. Each row is checked with "," and with ".".
        QFETCH(double, value);
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QCOMPARE(formatFloatPattern(value, pattern, QLatin1Char(',')), text);
        QCOMPARE(formatFloatPattern(value, pattern, QLatin1Char('.')),
                 QString(text).replace(QLatin1Char(','), QLatin1Char('.')));
    }

    // The locales are restored before any QCOMPARE, since a failing comparison returns from the
    // function and would leave the process in German settings.
    void conversionsIgnoreTheProcessLocale() {
        // A decimal-comma C locale and Qt default locale must not change the files' "." form.
        const char *previous = std::setlocale(LC_NUMERIC, nullptr);
        const QByteArray saved = previous ? QByteArray(previous) : QByteArray("C");
        // Is false when de_DE.UTF-8 is not installed; the test then runs with only Qt's default
        // locale switched.
        const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString text = floatToStrInvariant(0.5);
        const double parsed = strToFloatInvariant(QStringLiteral("0.5"));
        std::setlocale(LC_NUMERIC, saved.constData());
        QLocale::setDefault(QLocale::c());
        QCOMPARE(text, QStringLiteral("0.5"));
        QCOMPARE(parsed, 0.5);
        if (!german)
            qInfo("de_DE.UTF-8 is not installed; only Qt's default locale was switched");
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
