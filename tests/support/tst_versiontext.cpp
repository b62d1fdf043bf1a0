// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/VersionText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The four-part file version read from an executable file.
class TestVersionText : public QObject {
    Q_OBJECT

private slots:
    // Fixture and program paths come from build-time macros. A file without a version record and a
    // missing file both give an empty string.
    void versions_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("version");
        QTest::newRow("fixture 2.0.0.7") << VERSIONED_FIXTURE << "2.0.0.7";
        QTest::newRow("the program itself") << QUARVEL_EXECUTABLE << "1.4.3.60";
        QTest::newRow("no version record") << UNVERSIONED_FIXTURE << "";
        QTest::newRow("missing file") << "/no/such/executable"
                                      << "";
    }

    void versions() {
        QFETCH(QString, file);
        QTEST(getVersionString(file), "version");
    }

    // Each of these files must give an empty version rather than a crash.
    void garbageFilesGiveNoVersion_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("QVERSION is not an executable");
        QTest::newRow("truncated ELF header") << QByteArray("\x7F"
                                                            "ELF\x02\x01\x01",
                                                            7);
        // The seven opening bytes are padded with 57 bytes of 0xFF, 64 in all, so every header
        // field after them holds all one bits.
        QByteArray badOffsets("\x7F"
                              "ELF\x02\x01\x01",
                              7);
        badOffsets.append(QByteArray(57, '\xFF'));
        QTest::newRow("ELF header with absurd offsets") << badOffsets;
    }

    void garbageFilesGiveNoVersion() {
        QFETCH(QByteArray, content);
        // Each row writes its bytes to a fresh temporary file, because getVersionString takes a
        // path.
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("garbage")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QCOMPARE(getVersionString(file.fileName()), QString());
    }

    void truncatedExecutableGivesNoVersion() {
        QFile source(QStringLiteral(VERSIONED_FIXTURE));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        QTemporaryDir dir;
        QFile cut(dir.filePath(QStringLiteral("cut")));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(bytes.size() / 2));
        cut.close();
        QCOMPARE(getVersionString(cut.fileName()), QString());
    }
};

QTEST_GUILESS_MAIN(TestVersionText)
#include "tst_versiontext.moc"
