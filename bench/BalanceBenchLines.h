// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/BalanceProtocols.h"
#include "balance/PseudoTerminal.h"
#include "balance/SerialSettings.h"

#include <QByteArray>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

// A stable line of `grams` as a balance of the protocol sends it (the protocol table's line).
inline QByteArray benchStableLine(BalanceProtocol protocol, double grams) {
    SimulatedReading reading;
    reading.value = grams;
    return balanceProtocolRow(protocol).simulatedLine(reading);
}

// Settings that read the protocol's lines: the `pattern` protocol gets the expression its lines
// follow.
inline void useProtocol(SerialSettings &settings, BalanceProtocol protocol) {
    settings.protocol = protocol;
    settings.pattern = protocol == BalanceProtocol::Pattern ? examplePattern() : QString();
}

// The protocols named on the command line after the first argument, or all.
inline std::vector<BalanceProtocol> benchProtocols(int argc, char *argv[]) {
    std::vector<BalanceProtocol> protocols;
    for (int i = 2; i < argc; ++i) {
        if (const auto protocol = balanceProtocolFromName(QString::fromLocal8Bit(argv[i])))
            protocols.push_back(*protocol);
        else
            std::fprintf(stderr, "unknown protocol %s\n", argv[i]);
    }
    if (protocols.empty() && argc <= 2) {
        for (const BalanceProtocolRow &row : balanceProtocols())
            protocols.push_back(row.protocol);
    }
    return protocols;
}

// Writes `line` into the pseudo-terminal one byte every `byteGap`, as a balance's serial line
// delivers it (9600 baud: about a byte a millisecond), and returns when its last byte went in.
inline std::chrono::steady_clock::time_point
writeBytePaced(PseudoTerminal &pty, const QByteArray &line,
               std::chrono::microseconds byteGap = std::chrono::milliseconds(1)) {
    auto next = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last = next;
    for (int i = 0; i < line.size(); ++i) {
        if (i > 0) {
            next += byteGap;
            std::this_thread::sleep_until(next);
        }
        pty.write(line.mid(i, 1));
        last = std::chrono::steady_clock::now();
    }
    return last;
}
