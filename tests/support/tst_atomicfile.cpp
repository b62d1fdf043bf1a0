// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AtomicFile.h"
#include "tests/common/SmallFileSystem.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `work` in a child process as user "nobody" (whom file rights bind, unlike root); true when
// it returned true.
bool runAsNobody(const std::function<bool()> &work) {
    const pid_t child = fork();
    if (child == 0) {
        const bool done = setgid(65534) == 0 && setuid(65534) == 0 && work();
        _exit(done ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// A file is replaced whole or not at all.
class TestAtomicFile : public QObject {
    Q_OBJECT

private slots:
    void replacesTheFileAndKeepsItsRights() {
        QTemporaryDir dir;
        const QString path = writeFileIn(dir, QStringLiteral("a.ini"), "old content\n");
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QString cause;
        QVERIFY(writeFileAtomically(path, "new\n", &cause));
        QCOMPARE(readFile(path), QByteArray("new\n"));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0640u);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.ini"});

        // A new file is made as well.
        QVERIFY(writeFileAtomically(dir.filePath(QStringLiteral("b.ini")), "b", &cause));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("b.ini"))), QByteArray("b"));
    }

    void uncommittedWritesLeaveTheOldFile() {
        QTemporaryDir dir;
        const QString path = writeFileIn(dir, QStringLiteral("layout.qrl"), "old");
        {
            AtomicFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("half of the new"), qint64(15));
        }
        {
            AtomicFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("dropped");
            file.discard();
            QVERIFY(!file.isOpen());
        }
        QCOMPARE(readFile(path), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"layout.qrl"});
    }

    void writesWhereALinkPoints() {
        QTemporaryDir dir;
        const QString real = writeFileIn(dir, QStringLiteral("real.ini"), "old");
        const QString link = dir.filePath(QStringLiteral("link.ini"));
        QVERIFY(QFile::link(real, link));
        QVERIFY(writeFileAtomically(link, "new"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readFile(real), QByteArray("new"));
    }

    // A writer may go back and patch what it wrote (the PDF writer's information dictionary).
    void goesBackToPatch() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.pdf"));
        AtomicFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write("%PDF /Producer (Qt) end"), qint64(23));
        QVERIFY(file.seek(0));
        QCOMPARE(file.read(4), QByteArray("%PDF"));
        QVERIFY(file.seek(16));
        QCOMPARE(file.write("QV"), qint64(2));
        QCOMPARE(file.size(), qint64(23));
        QVERIFY(file.commit());
        QCOMPARE(readFile(path), QByteArray("%PDF /Producer (QV) end"));
    }

    void refusedFolderIsNamedWithItsCause() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("no/such/folder/config.ini"));
        QString cause;
        QVERIFY(!writeFileAtomically(path, "x", &cause));
        QCOMPARE(cause, QStringLiteral("No such file or directory"));
        // A folder in place of the file.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
        QVERIFY(!writeFileAtomically(dir.filePath(QStringLiteral("folder.ini")), "x", &cause));
        QVERIFY(!cause.isEmpty());
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder.ini"))).isDir());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // On a full disk the write fails, says why, and the old file keeps every byte.
    void fullDiskLeavesTheOldFile_data() {
        QTest::addColumn<int>("newSize");
        QTest::newRow("a few bytes") << 40;
        QTest::newRow("larger than the old file") << 100000;
    }

    void fullDiskLeavesTheOldFile() {
        QFETCH(int, newSize);
        SmallFileSystem disk;
        if (!disk.mounted())
            QSKIP("mounting a small file system needs root");
        QByteArray old;
        for (int i = 0; i < 2000; ++i)
            old += "line " + QByteArray::number(i) + "\n";
        const QString path = writeFile(disk.filePath(QStringLiteral("export.xls")), old);
        disk.fill();

        AtomicFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(newSize, 'n'));
        QVERIFY(!file.commit());
        QCOMPARE(file.errorString(), QStringLiteral("No space left on device"));
        QCOMPARE(readFile(path), old);
        QCOMPARE(disk.files(), QStringList{"export.xls"});

        // With room again the same write goes through.
        disk.empty();
        QVERIFY(writeFileAtomically(path, QByteArray(newSize, 'n')));
        QCOMPARE(readFile(path), QByteArray(newSize, 'n'));
    }

    // A folder that lets no new file be made: the file is rewritten in place, its room taken
    // first, so a full disk still leaves the old content.
    void inPlaceWhereTheFolderRefusesNewFiles() {
        SmallFileSystem disk;
        if (!disk.mounted())
            QSKIP("mounting a small file system needs root (and a user it does not bind)");
        // Others may reach the file system's folder and read it, but make no file in it.
        const QFile::Permissions readable =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(QFileInfo(disk.path()).absolutePath(), readable));
        QVERIFY(QFile::setPermissions(disk.path(), readable));
        const QByteArray old = "[CONFIG]\nT1=0.5\n";
        const QString path = writeFile(disk.filePath(QStringLiteral("config.ini")), old);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);

        // Without the fallback, the refusal is reported.
        QVERIFY(runAsNobody([&] {
            QString cause;
            return !writeFileAtomically(path, "x", &cause) && cause == QLatin1String("Permission denied");
        }));
        const auto writeInPlace = [&](const QByteArray &bytes) {
            return runAsNobody([&] {
                AtomicFile file(path);
                file.setInPlaceFallback(true);
                return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
            });
        };
        QVERIFY(writeInPlace("[CONFIG]\nT1=1\n"));
        QCOMPARE(readFile(path), QByteArray("[CONFIG]\nT1=1\n"));

        disk.fill();
        QVERIFY(!writeInPlace(QByteArray(64 * 1024, 'x')));
        QCOMPARE(readFile(path), QByteArray("[CONFIG]\nT1=1\n"));
        // What fits in the file's own room is written.
        QVERIFY(writeInPlace("[CONFIG]\nT1=2\n"));
        QCOMPARE(readFile(path), QByteArray("[CONFIG]\nT1=2\n"));
        QCOMPARE(disk.files(), QStringList{"config.ini"});
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
