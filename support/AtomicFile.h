// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

// Replaces a file whole or not at all. What is written goes into a new file beside the target;
// commit() checks that every write reached it, syncs it to the disk, renames it over the target
// and syncs the folder, so that a full disk, a crash or a power loss leaves either the old file
// or the new one, never a mixture. Until commit() succeeds the target is untouched; a new file
// that was not committed is removed. A target that is a symbolic link is written where it
// points.
//
// The device is random-access (a writer may go back and patch what it wrote) and opens in
// WriteOnly or ReadWrite mode. Every failure is kept: errorString() then gives its cause in the
// system's words ("No space left on device"), and commit() fails.
class AtomicFile : public QIODevice {
public:
    explicit AtomicFile(const QString &target);
    ~AtomicFile() override;

    const QString &target() const { return _target; }

    // A folder that lets no new file be made (but the existing target may be written) gets the
    // file rewritten in place instead: the room for the new content is reserved first, so a full
    // disk still leaves the old content, but a crash while writing may not. Off by default.
    void setInPlaceFallback(bool allowed) { _inPlaceAllowed = allowed; }

    bool open(OpenMode mode) override;
    // Makes what was written the target's content. False, with the cause in errorString(), when
    // anything did not reach the disk whole; the target is then as it was before.
    bool commit();
    // Drops what was written; the target stays as it was.
    void discard();
    // Closing without commit() discards.
    void close() override;

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 position) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool fail(const QString &cause);
    bool commitInPlace();

    QString _target;
    QString _temporary;
    QFile _file;
    QByteArray _inPlaceContent; // in-place mode: everything written, kept until commit()
    bool _inPlace = false;
    bool _inPlaceAllowed = false;
    bool _failed = false;
    QString _cause; // of the first failure
};

// Writes `bytes` as the whole content of `path` through AtomicFile. False, with the cause in
// `*cause`, when it did not; the file is then as it was before.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *cause = nullptr);
