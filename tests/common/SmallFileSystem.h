// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small file system of its own (tmpfs) that a test can fill to the last byte, to see what a
// write does on a full disk. Mounting needs root; without it `mounted()` is false and the test
// skips itself.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString &size = QStringLiteral("1m")) {
        if (geteuid() != 0 || !_dir.isValid())
            return;
        _path = _dir.filePath(QStringLiteral("small"));
        QDir().mkpath(_path);
        _mounted = QProcess::execute(QStringLiteral("mount"),
                                     {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                      QStringLiteral("size=") + size, QStringLiteral("tmpfs"), _path}) == 0;
    }
    ~SmallFileSystem() {
        if (_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), _path});
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return _mounted; }
    QString path() const { return _path; }
    QString filePath(const QString &name) const { return _path + QLatin1Char('/') + name; }

    // Takes every free byte: the next write that needs room fails with "No space left on device".
    void fill() {
        QFile filler(filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::Append | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        while (filler.write("x", 1) == 1) {
        }
    }
    // Gives the room back.
    void empty() { QFile::remove(filePath(QStringLiteral(".filler"))); }

    // The files in the file system besides the filler: nothing a failed write left behind.
    QStringList files() const {
        QStringList names = QDir(_path).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }

private:
    QTemporaryDir _dir;
    QString _path;
    bool _mounted = false;
};
