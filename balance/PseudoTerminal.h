// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair standing in for a balance's serial line (Unix only): the slave's path is
// opened as the port, and what is written to the master arrives there as if the balance sent it.
// The pair keeps a handle on the slave in raw mode, so it survives readers opening and closing it
// and bytes arrive unchanged even before a reader has set the line up.
class PseudoTerminal {
public:
    // Raises Exception when the system has no pseudo-terminal to give.
    PseudoTerminal();
    ~PseudoTerminal();

    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // The path to open as the port, "/dev/pts/N".
    const QString &portName() const { return _portName; }

    // Writes all bytes, waiting while the line's buffer is full. False when the master is closed or
    // the write fails.
    bool write(const QByteArray &bytes);
    // Writes what fits without waiting; false when not all bytes were taken (nobody reads the port).
    bool writeWithoutWaiting(const QByteArray &bytes);

    // What the program wrote to the port (a balance's commands), waiting at most `waitMs` for the
    // first byte; empty when nothing came.
    QByteArray readAvailable(int waitMs);

    // Pulls the cable: readers of the port get a read error.
    void closeMaster();

private:
    int _master = -1;
    int _slave = -1;
    QString _portName;
};
