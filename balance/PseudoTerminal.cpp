// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/PseudoTerminal.h"

#include "support/Exceptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads errno, so it must be called straight after the failing call, before anything else can
// change errno.
[[noreturn]] void fail(const char *step) {
    throw Exception(QStringLiteral("No pseudo-terminal (%1: %2)")
                        .arg(QString::fromLatin1(step), QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

PseudoTerminal::PseudoTerminal() {
    // O_NOCTTY keeps the master from becoming this process's controlling terminal. The slave below
    // is opened the same way.
    _master = posix_openpt(O_RDWR | O_NOCTTY);
    if (_master < 0)
        fail("posix_openpt");
    if (grantpt(_master) != 0 || unlockpt(_master) != 0)
        fail("grantpt");
    // ptsname_r fails rather than truncates when the path does not fit in the buffer.
    char name[128] = {};
    if (ptsname_r(_master, name, sizeof name) != 0)
        fail("ptsname_r");
    _portName = QString::fromLocal8Bit(name);
    // This handle keeps the slave side alive while readers open and close the port.
    _slave = ::open(name, O_RDWR | O_NOCTTY);
    if (_slave < 0)
        fail("open");
    termios settings{};
    if (tcgetattr(_slave, &settings) != 0)
        fail("tcgetattr");
    // Raw mode turns off echo and CR/LF translation. With echo on, bytes written to the master
    // would come back in readAvailable.
    cfmakeraw(&settings);
    if (tcsetattr(_slave, TCSANOW, &settings) != 0)
        fail("tcsetattr");
    ::fcntl(_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(_slave, F_SETFD, FD_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal() {
    closeMaster();
    if (_slave >= 0)
        ::close(_slave);
}

bool PseudoTerminal::write(const QByteArray &bytes) {
    qsizetype done = 0;
    // EINTR retries at once. EAGAIN waits up to 100 ms for room, then retries. A zero-byte write
    // loops again. If closeMaster runs meanwhile, the loop stops with done short and the result is
    // false.
    while (_master >= 0 && done < bytes.size()) {
        const ssize_t written =
            ::write(_master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written > 0) {
            done += written;
        } else if (written < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        } else if (written < 0 && errno == EAGAIN) {
            pollfd waitFor{_master, POLLOUT, 0};
            ::poll(&waitFor, 1, 100);
        }
    }
    return done == bytes.size();
}

bool PseudoTerminal::writeWithoutWaiting(const QByteArray &bytes) {
    if (_master < 0)
        return false;
    pollfd room{_master, POLLOUT, 0};
    // A zero timeout only checks for room, so a full buffer returns false without writing
    // anything.
    if (::poll(&room, 1, 0) <= 0 || !(room.revents & POLLOUT))
        return false;
    // Non-blocking only for this one write, so a partial write returns instead of blocking. The
    // flags are restored straight after, and a partial write gives false.
    const int flags = ::fcntl(_master, F_GETFL);
    ::fcntl(_master, F_SETFL, flags | O_NONBLOCK);
    const ssize_t written = ::write(_master, bytes.constData(), static_cast<size_t>(bytes.size()));
    ::fcntl(_master, F_SETFL, flags);
    return written == bytes.size();
}

QByteArray PseudoTerminal::readAvailable(int waitMs) {
    QByteArray bytes;
    if (_master < 0)
        return bytes;
    pollfd input{_master, POLLIN, 0};
    int timeout = waitMs;
    // Only the first poll waits waitMs; later polls use 0 to drain what is already buffered.
    // Example: with 300 bytes waiting, the first read takes 256, the next takes 44, and the third
    // poll finds nothing and returns.
    while (::poll(&input, 1, timeout) > 0 && (input.revents & POLLIN)) {
        char chunk[256];
        const ssize_t n = ::read(_master, chunk, sizeof chunk);
        if (n <= 0)
            break;
        bytes.append(chunk, n);
        timeout = 0;
    }
    return bytes;
}

void PseudoTerminal::closeMaster() {
    if (_master >= 0) {
        ::close(_master);
        // -1 makes write, writeWithoutWaiting and readAvailable return at once, and keeps the
        // destructor from closing the master twice.
        _master = -1;
    }
}
