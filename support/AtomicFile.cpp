// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Turns an errno value into the system's message for the POSIX paths; the Windows paths use
// qt_error_string on GetLastError instead.
QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// Where the content really goes: the file a symbolic link points to, not the link.
QString resolvedTarget(const QString &target) {
    const QFileInfo info(target);
    if (!info.isSymLink())
        return info.absoluteFilePath();
    // canonicalFilePath follows the link and is empty when the file it points to does not exist;
    // the link's own target is used then, so a dangling link still names where the content goes.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// Six characters, each one of 36, so a clash with an existing name beside the target is rare;
// open() tries another name when one does clash.
QString randomSuffix() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))]);
    return suffix;
}

#ifdef Q_OS_WIN

bool syncFile(QFile &file, QString *cause) {
    // _get_osfhandle maps QFile's C runtime descriptor to a Win32 handle; an invalid handle is
    // skipped and counts as synced.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle != INVALID_HANDLE_VALUE && !FlushFileBuffers(handle)) {
        *cause = qt_error_string(int(GetLastError()));
        return false;
    }
    return true;
}

bool replaceFile(const QString &from, const QString &to, QString *cause) {
    // MOVEFILE_REPLACE_EXISTING lets the move overwrite the target, and MOVEFILE_WRITE_THROUGH
    // returns only once the move has been flushed to the disk.
    if (MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *cause = qt_error_string(int(GetLastError()));
    return false;
}

// The write-through rename is durable on its own.
bool syncFolder(const QString &, QString *) {
    return true;
}

#else

bool syncFile(QFile &file, QString *cause) {
    // fsync returns once the file's data has reached the device, so the later rename never exposes
    // content still held in cache.
    if (::fsync(file.handle()) == 0)
        return true;
    *cause = systemError(errno);
    return false;
}

bool replaceFile(const QString &from, const QString &to, QString *cause) {
    // rename() replaces the target in one step when both paths are on the same file system, which
    // holds because the temporary is made in the target's folder.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *cause = systemError(errno);
    return false;
}

// The rename is on the disk only once the folder is.
bool syncFolder(const QString &folder, QString *cause) {
    // O_DIRECTORY makes the open fail when the path is not a folder; a read-only descriptor is
    // enough for fsync.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *cause = systemError(errno);
        return false;
    }
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL; // a file system that cannot
    // errno is saved before close() can change it.
    const int error = errno;
    ::close(fd);
    if (!synced)
        *cause = systemError(error);
    return synced;
}

#endif

} // namespace

// Nothing on disk is touched here; the target is resolved again in open() and commit(), so a link
// changed in between is followed.
AtomicFile::AtomicFile(const QString &target)
    : _target(target) {}

AtomicFile::~AtomicFile() {
    // Destruction without commit() removes the temporary file, and the target stays as it was.
    discard();
}

bool AtomicFile::fail(const QString &cause) {
    // Only the first cause is stored, so a later failure cannot hide the one that started it;
    // errorString() is set on every call so it shows that cause again.
    if (!_failed) {
        _failed = true;
        _cause = cause;
    }
    setErrorString(_cause);
    return false;
}

bool AtomicFile::open(OpenMode mode) {
    // A second open while open is refused; a successful open clears the failure and in-place
    // state, so one object can be reused.
    if (isOpen())
        return false;
    _failed = false;
    _cause.clear();
    _inPlace = false;
    _inPlaceContent.clear();
    const QString target = resolvedTarget(_target);
    // NewOnly refuses a name that already exists, so no existing file is taken over; Unbuffered
    // sends each write straight to the file so a short write shows up in writeData.
    const OpenMode fileMode =
        (mode & ReadOnly) ? (ReadWrite | NewOnly | Unbuffered) : (WriteOnly | NewOnly | Unbuffered);
    // Up to 100 names are tried, but when the failed name does not exist the cause is not a clash
    // (a folder without write permission, say) and another name would fail the same way.
    for (int attempt = 0; attempt < 100; ++attempt) {
        _temporary = target + QLatin1Char('.') + randomSuffix();
        _file.setFileName(_temporary);
        if (_file.open(fileMode))
            return QIODevice::open(mode | Unbuffered);
        if (!QFileInfo::exists(_temporary))
            break;
    }
    const QString cause = _file.errorString();
    _temporary.clear();
    const QFileInfo existing(target);
    // With the fallback allowed and the target an existing writable file, writes are gathered in
    // memory instead; otherwise open fails with the temporary's error.
    if (_inPlaceAllowed && existing.isFile() && existing.isWritable()) {
        _inPlace = true;
        return QIODevice::open(mode | Unbuffered);
    }
    setErrorString(cause);
    return false;
}

qint64 AtomicFile::writeData(const char *data, qint64 size) {
    // After the first failure every write returns -1, so no later write can succeed past a lost
    // one.
    if (_failed)
        return -1;
    if (_inPlace) {
        const qint64 position = pos();
        // The buffer grows to cover the write: at position 10, a 5-byte write into an 8-byte
        // buffer resizes it to 15.
        if (position + size > _inPlaceContent.size())
            _inPlaceContent.resize(position + size);
        std::memcpy(_inPlaceContent.data() + position, data, static_cast<size_t>(size));
        return size;
    }
    const qint64 written = _file.write(data, size);
    // A short write counts as a failure, and its cause is kept for commit() to report.
    if (written != size) {
        fail(_file.errorString());
        return -1;
    }
    return written;
}

qint64 AtomicFile::readData(char *data, qint64 maxSize) {
    if (_inPlace) {
        // The count is clamped at 0, so a read at or past the end returns 0 rather than a negative
        // size.
        const qint64 count = std::max<qint64>(0, std::min(maxSize, _inPlaceContent.size() - pos()));
        std::memcpy(data, _inPlaceContent.constData() + pos(), static_cast<size_t>(count));
        return count;
    }
    return _file.read(data, maxSize);
}

qint64 AtomicFile::size() const {
    return _inPlace ? _inPlaceContent.size() : _file.size();
}

bool AtomicFile::seek(qint64 position) {
    // QIODevice keeps the position used by readData and writeData; the temporary file is moved to
    // match so its next write lands there.
    if (!QIODevice::seek(position))
        return false;
    return _inPlace || _file.seek(position);
}

bool AtomicFile::commit() {
    if (!isOpen())
        return fail(QStringLiteral("not open"));
    if (_inPlace) {
        // discard() drops the buffer either way; on failure the first stored cause is reported.
        const bool done = !_failed && commitInPlace();
        discard();
        return done || fail(_cause);
    }
    const QString target = resolvedTarget(_target);
    QString cause;
    bool done = !_failed;
    // The order matters: the data is synced before the rename, the rights are copied while the
    // file is open, close is checked for a late write error, and only then is the target replaced.
    if (done && !syncFile(_file, &cause))
        done = fail(cause);
    if (done && QFileInfo::exists(target))
        _file.setPermissions(QFile::permissions(target)); // a new file keeps the old one's rights
    _file.close();
    // QFile::close flushes, so an error here means the content may not be whole.
    if (done && _file.error() != QFileDevice::NoError)
        done = fail(_file.errorString());
    if (done && !replaceFile(_temporary, target, &cause))
        done = fail(cause);
    // On any failure the temporary is removed, leaving the target untouched.
    if (!done) {
        discard();
        return fail(_cause); // closing forgets the device's error text
    }
    // Clearing the name keeps a later discard() from removing what is now the target.
    _temporary.clear();
    QIODevice::close();
    // The target already holds the new content here, so a folder sync failure is reported but not
    // undone.
    if (!syncFolder(QFileInfo(target).absolutePath(), &cause))
        return fail(cause);
    return true;
}

bool AtomicFile::commitInPlace() {
    const QString target = resolvedTarget(_target);
    const qint64 newSize = _inPlaceContent.size();
#ifdef Q_OS_WIN
    // The target is overwritten from its start and then cut to the new length, which drops old
    // bytes left past the end when the content shrank.
    QFile file(target);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return fail(file.errorString());
    QString cause;
    if (file.write(_inPlaceContent) != newSize || !file.resize(newSize))
        return fail(file.errorString());
    if (!syncFile(file, &cause))
        return fail(cause);
    return true;
#else
    const int fd = ::open(QFile::encodeName(target).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return fail(systemError(errno));
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail(systemError(errno));
#ifdef Q_OS_LINUX
    // Room for the growth is taken before the old content is touched, without changing the
    // file's size: a disk that is full now leaves the file as it was.
    if (newSize > info.st_size && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, newSize) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return fail(systemError(errno));
#endif
    qint64 done = 0;
    // pwrite may write fewer bytes than asked, so the loop resumes at the next offset; EINTR
    // retries, and a zero-byte write is reported as a full disk.
    while (done < newSize) {
        const ssize_t written = ::pwrite(fd, _inPlaceContent.constData() + done,
                                         static_cast<size_t>(newSize - done), static_cast<off_t>(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail(systemError(written < 0 ? errno : ENOSPC));
        done += written;
    }
    // ftruncate drops old bytes past the new end (100 old bytes and 60 new leave 60), and fsync
    // makes the result durable.
    if (::ftruncate(fd, static_cast<off_t>(newSize)) != 0 || ::fsync(fd) != 0)
        return fail(systemError(errno));
    return true;
#endif
}

void AtomicFile::discard() {
    // The temporary is closed before it is removed; each step checks its own state, so a second
    // call does nothing.
    if (_file.isOpen())
        _file.close();
    if (!_temporary.isEmpty()) {
        QFile::remove(_temporary);
        _temporary.clear();
    }
    _inPlace = false;
    _inPlaceContent.clear();
    if (isOpen())
        QIODevice::close();
}

void AtomicFile::close() {
    // close() never commits; what was written is dropped.
    discard();
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *cause) {
    AtomicFile file(path);
    // The chain stops at the first false; a failed open, a short write or a failed commit each
    // leave their cause in errorString(), and the destructor removes the temporary.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (cause)
            *cause = file.errorString();
        return false;
    }
    return true;
}
