// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/LineParsers.h"

#include <QByteArray>
#include <QStringList>

#include <cstdio>
#include <vector>

// A stable line of `grams` in each protocol's own format, for the balance benchmarks.
inline QByteArray benchStableLine(BalanceProtocol protocol, double grams) {
    const QByteArray number = QByteArray::number(grams, 'f', 3);
    switch (protocol) {
    case BalanceProtocol::Sics:
        return "S S " + number.rightJustified(10, ' ') + " g\r\n";
    case BalanceProtocol::UnitOmitted:
        return "+" + number.rightJustified(11, ' ') + " g  \r\n";
    case BalanceProtocol::QuestionMark:
        return " " + number.rightJustified(10, ' ') + " g\r\n";
    case BalanceProtocol::StUs:
    case BalanceProtocol::Standard:
        break;
    }
    return "ST,+" + number.rightJustified(9, '0') + "  g\r\n";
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
        for (const QString &name : balanceProtocolNames())
            protocols.push_back(*balanceProtocolFromName(name));
    }
    return protocols;
}
