// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Exceptions.h"
#include "support/IniFile.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// Reading and writing initialisation files with the semantics of Windows profile files.
class TestIniFile : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    // Each row gives the file bytes, a section, a key and the expected value. "<missing>" is the
    // default passed to readString, so it marks a key that is not found.
    void readsValues_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << QByteArray("[CONFIG]\nT1=0.5\n") << "CONFIG"
                               << "T1"
                               << "0.5";
        // Section and key names match regardless of case.
        QTest::newRow("names without case") << QByteArray("[config]\nt1=2\n") << "CONFIG"
                                            << "T1"
                                            << "2";
        // Blanks around the key and the value are trimmed, while the blanks inside the value stay.
        QTest::newRow("blanks trimmed") << QByteArray("[A]\n  key  =   value with blanks   \n") << "A"
                                        << "key"
                                        << "value with blanks";
        // After trimming, one matching pair of quotes around the value is removed, and the blanks
        // inside it are kept.
        QTest::newRow("double quotes") << QByteArray("[A]\nk=\" quoted \"\n") << "A"
                                       << "k"
                                       << " quoted ";
        QTest::newRow("single quotes") << QByteArray("[A]\nk='x'\n") << "A"
                                       << "k"
                                       << "x";
        // Only the outer pair goes, so the inner quotes survive.
        QTest::newRow("only one pair removed") << QByteArray("[A]\nk=\"\"x\"\"\n") << "A"
                                               << "k"
                                               << "\"x\"";
        // Different quote characters at the two ends do not form a pair, so both stay.
        QTest::newRow("mismatched quotes kept") << QByteArray("[A]\nk=\"x'\n") << "A"
                                                << "k"
                                                << "\"x'";
        // The value starts after the first equals sign, and any later ones belong to the value.
        QTest::newRow("after the first equals sign")
            << QByteArray("[CONFIG]\nConnectionString=Driver=QSQLITE;Database=a=b.db\n") << "CONFIG"
            << "ConnectionString"
            << "Driver=QSQLITE;Database=a=b.db";
        QTest::newRow("empty value") << QByteArray("[A]\nk=\n") << "A"
                                     << "k"
                                     << "";
        // With duplicate sections or keys, the first occurrence is read.
        QTest::newRow("first section wins") << QByteArray("[A]\nk=1\n[A]\nk=2\n") << "A"
                                            << "k"
                                            << "1";
        QTest::newRow("first key wins") << QByteArray("[A]\nk=1\nk=2\n") << "A"
                                        << "k"
                                        << "1";
        // Section A has no k of its own, and the k in B must not be found.
        QTest::newRow("key of other section") << QByteArray("[B]\nk=1\n[A]\nj=2\n") << "A"
                                              << "k"
                                              << "<missing>";
        // "[]" is a section with an empty name, and it is reached with an empty string.
        QTest::newRow("empty section name") << QByteArray("[]\nPort=COM3\n") << ""
                                            << "Port"
                                            << "COM3";
        // A line starting with a semicolon is a comment, so the k=2 after it is the value read.
        QTest::newRow("comment line") << QByteArray("[A]\n;k=1\nk=2\n") << "A"
                                      << "k"
                                      << "2";
        // A line without an equals sign is skipped.
        QTest::newRow("line without equals") << QByteArray("[A]\njunk\nk=3\n") << "A"
                                             << "k"
                                             << "3";
        QTest::newRow("CRLF line ends") << QByteArray("[A]\r\nk=crlf\r\n") << "A"
                                        << "k"
                                        << "crlf";
        // The UTF-8 byte-order mark must not become part of the first section header.
        QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF[A]\nk=bom\n") << "A"
                                               << "k"
                                               << "bom";
        QTest::newRow("UTF-8 text") << QByteArray("[A]\nk=Gr\xC3\xBC\xC3\x9F\n") << "A"
                                    << "k" << QString::fromUtf8("Grüß");
        // Bytes that are not valid UTF-8 are read as Windows-1252.
        QTest::newRow("Windows-1252 text") << QByteArray("[A]\nk=Gr\xFC\xDF \x80\n") << "A"
                                           << "k" << QString::fromUtf8("Grüß €");
        // The length of 22 is given explicitly because the literal contains zero bytes, at which
        // the byte array would otherwise stop.
        QTest::newRow("UTF-16 with byte-order mark")
            << QByteArray("\xFF\xFE[\0A\0]\0\n\0k\0=\0w\0\n\0", 22) << "A"
            << "k"
            << "w";
        QTest::newRow("no final line end") << QByteArray("[A]\nk=last") << "A"
                                           << "k"
                                           << "last";
        // A first line of junk with a zero byte, again needing the explicit length, does not stop
        // the section after it from being read.
        QTest::newRow("junk bytes") << QByteArray("\x01\x02\xFF\xFE\x00\n[A]\nk=1\n", 15) << "A"
                                    << "k"
                                    << "1";
    }

    void readsValues() {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const IniFile ini(writeFileIn(_dir, QStringLiteral("read.ini"), content));
        QCOMPARE(ini.readString(section, key, QStringLiteral("<missing>")), expected);
    }

    // A 100 KiB value reads as 2047 characters. The key on the next line still reads correctly, so
    // the overlong line does not spill into it.
    void readsAtMost2047Characters() {
        const QByteArray longValue(100 * 1024, 'x');
        const IniFile ini(
            writeFileIn(_dir, QStringLiteral("long.ini"), "[A]\nk=" + longValue + "\nnext=1\n"));
        QCOMPARE(ini.readString(QStringLiteral("A"), QStringLiteral("k"), {}).size(), 2047);
        QCOMPARE(ini.readString(QStringLiteral("A"), QStringLiteral("next"), {}), QStringLiteral("1"));
    }

    // A missing file is no error: reads return their defaults, and no section exists.
    void missingFileReadsDefaults() {
        const IniFile ini(_dir.filePath(QStringLiteral("does-not-exist.ini")));
        QCOMPARE(ini.readString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("d")),
                 QStringLiteral("d"));
        QVERIFY(!ini.sectionExists(QStringLiteral("A")));
    }

    // Each row gives the file before, the value to write and the exact bytes expected afterwards.
    // Only the line written changes or is added.
    void writingKeepsEverythingElse_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        // The names are matched without case, but the existing line keeps its spelling "LastFrom",
        // and every other line stays byte for byte.
        QTest::newRow("replace in place, comments and unknown keys stay")
            << QByteArray(
                   "; lab settings\n[CONFIG]\nT1=0.5\n; keep me\nLastFrom=1\nUnknown=x\n[Other]\na=b\n")
            << "config"
            << "lastfrom"
            << "42989.75"
            << QByteArray("; lab settings\n[CONFIG]\nT1=0.5\n; keep "
                          "me\nLastFrom=42989.75\nUnknown=x\n[Other]\na=b\n");
        // A new key goes after the last key of its section, before the blank line that separates
        // the sections.
        QTest::newRow("new key at the end of its section")
            << QByteArray("[CONFIG]\nT1=0.5\n\n[Other]\na=b\n") << "CONFIG"
            << "LastFrom"
            << "3" << QByteArray("[CONFIG]\nT1=0.5\nLastFrom=3\n\n[Other]\na=b\n");
        QTest::newRow("new section at the end") << QByteArray("[A]\nk=1\n") << "B"
                                                << "x"
                                                << "y" << QByteArray("[A]\nk=1\n[B]\nx=y\n");
        // A null byte array means no file exists beforehand, so writing creates it.
        QTest::newRow("empty section name written as []") << QByteArray() << ""
                                                          << "Port"
                                                          << "COM3" << QByteArray("[]\nPort=COM3\n");
        // The file's line ends, byte-order mark and Windows-1252 bytes are kept as they were.
        QTest::newRow("CRLF kept") << QByteArray("[A]\r\nk=1\r\n") << "A"
                                   << "j"
                                   << "2" << QByteArray("[A]\r\nk=1\r\nj=2\r\n");
        QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF[A]\nk=1\n") << "A"
                                              << "k"
                                              << "2" << QByteArray("\xEF\xBB\xBF[A]\nk=2\n");
        QTest::newRow("Windows-1252 kept") << QByteArray("[A]\nname=M\xFCller\nk=1\n") << "A"
                                           << "k"
                                           << "2" << QByteArray("[A]\nname=M\xFCller\nk=2\n");
        // The last line gets its line end before the new key is added, so the file ends with a
        // line end.
        QTest::newRow("missing final line end") << QByteArray("[A]\nk=1") << "A"
                                                << "j"
                                                << "2" << QByteArray("[A]\nk=1\nj=2\n");
        // Lines that are not key=value pairs are kept unchanged, control bytes included.
        QTest::newRow("garbage lines kept") << QByteArray("[A]\n#?? \x01 junk\nk=1\n") << "A"
                                            << "k"
                                            << "5" << QByteArray("[A]\n#?? \x01 junk\nk=5\n");
    }

    void writingKeepsEverythingElse() {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        // Removing the file first gives each row a fresh start. before.isNull then decides between
        // no file and a written one.
        const QString path = _dir.filePath(QStringLiteral("write.ini"));
        QFile::remove(path);
        if (!before.isNull())
            writeFileIn(_dir, QStringLiteral("write.ini"), before);
        IniFile ini(path);
        ini.writeString(section, key, value);
        QCOMPARE(readFile(path), after);
        // Reading back after the write must return the value written.
        QCOMPARE(ini.readString(section, key, {}), value);
    }

    void deleteKeyRemovesOnlyThatLine() {
        const QString path = writeFileIn(_dir, QStringLiteral("delete.ini"),
                                         "[]\nBaudRate=Custom\nCustomBaudRate=31250\nPort=COM3\n");
        IniFile ini(path);
        // The key is matched without case in the empty-named section, and only its line is
        // removed.
        ini.deleteKey(QString(), QStringLiteral("customBaudRate"));
        QCOMPARE(readFile(path), QByteArray("[]\nBaudRate=Custom\nPort=COM3\n"));
    }

    // A value with a line break could add a new section to the file, so writeString must throw
    // IniFileError and leave the file unchanged.
    void lineBreaksInValuesAreRefused() {
        const QString path = writeFileIn(_dir, QStringLiteral("inject.ini"), "[A]\nk=1\n");
        IniFile ini(path);
        try {
            ini.writeString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("1\n[B]\nx=2"));
            QFAIL("a line break was written");
        } catch (const IniFileError &error) {
            // Said in the program's own words, naming the file and the key.
            QCOMPARE(error.message(),
                     QStringLiteral("In %1 kann nicht geschrieben werden: Der Wert für k enthält einen "
                                    "Zeilenumbruch und wird nicht gespeichert.")
                         .arg(path));
        }
        QCOMPARE(readFile(path), QByteArray("[A]\nk=1\n"));
    }

    void readOnlyFileRaisesWriteError() {
        // Root ignores file permissions, so a read-only file would not fail the write.
        if (geteuid() == 0)
            QSKIP("file permissions do not bind root");
        const QString path = writeFileIn(_dir, QStringLiteral("readonly.ini"), "[A]\nk=1\n");
        // With the file read-only, writeString must throw, and the message names only the file.
        // The final check shows the content is unchanged.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser);
        IniFile ini(path);
        try {
            ini.writeString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("2"));
            QFAIL("no error for a read-only file");
        } catch (const IniFileError &error) {
            QCOMPARE(error.message(), QStringLiteral("In %1 kann nicht geschrieben werden").arg(path));
        }
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(readFile(path), QByteArray("[A]\nk=1\n"));
    }

    // A folder at the file's path must make writing throw, and the folder must stay.
    void directoryInPlaceOfFileRaisesWriteError() {
        const QString path = _dir.filePath(QStringLiteral("folder.ini"));
        QVERIFY(QDir().mkpath(path));
        IniFile ini(path);
        QVERIFY_THROWS_EXCEPTION(
            IniFileError, ini.writeString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("1")));
        QVERIFY(QFileInfo(path).isDir());
    }

    // Missing parent folders are not created, and the write throws instead.
    void missingFolderRaisesWriteError() {
        IniFile ini(_dir.filePath(QStringLiteral("no/such/folder/x.ini")));
        QVERIFY_THROWS_EXCEPTION(
            IniFileError, ini.writeString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("1")));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
