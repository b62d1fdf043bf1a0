// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/BalanceReading.h"
#include "balance/LinePattern.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The balance protocols: how a balance's lines are read. Everything that knows the protocols
// reads them from the one table below (comport.ini, the setup's list and its detection, the
// reader, the simulator, the monitor, the benchmarks and the tests); adding a protocol is a row
// there, its reading function and its caption texts.

enum class BalanceProtocol {
    Standard,     // "standard": any common family, read safely
    Sics,         // "sics": "S S      12.345 g" stable, "S D ..." moving
    UnitOmitted,  // "unit-omitted": 16/22-character print lines, no unit while the value moves
    QuestionMark, // "question-mark": a "?" in the line while the value moves
    StUs,         // "st-us": "ST," stable, "US," moving, "OL," over or under, "QT," counting
    AnswerFrame,  // "answer-frame": "S    -      8.5 g", "SI ?     18.5 kg"
    Pattern,      // "pattern": a regular expression set up for the balance
};

// What the simulator and the benchmarks make a balance say.
struct SimulatedReading {
    bool stable = true;
    double value = 0;
    QString unit = QStringLiteral("g");
    int range = 0;      // 1: over the range, -1: under it (value and stability do not count)
    QByteArray command; // request mode: the command being answered
};

struct BalanceProtocolRow {
    BalanceProtocol protocol;
    const char *name;       // in comport.ini, the setup's list and the tools' options
    const char *captionKey; // what it understands: a key of the main window's string table
    // Reads a line body (see LineParsers.h); none for `pattern`, which reads with its expression.
    BalanceReading (*read)(const QString &body);
    // One line as a balance of the protocol sends it, line end included; the simulator sends
    // these, and the benchmarks send the stable ones.
    QByteArray (*simulatedLine)(const SimulatedReading &reading);
    // The command that makes such a balance answer, for the setup's detection; empty for
    // balances that send by themselves.
    const char *requestCommand;
    // The command that asks the balance for its serial number, asked once when a link opens;
    // empty where the protocol has none.
    const char *serialNumberCommand = "";
};

// The table, in the order the setup offers it.
const QList<BalanceProtocolRow> &balanceProtocols();
const BalanceProtocolRow &balanceProtocolRow(BalanceProtocol protocol);

const QStringList &balanceProtocolNames();
QString balanceProtocolName(BalanceProtocol protocol);
// Matched without regard to letter case and surrounding blanks; nothing for an unknown name.
std::optional<BalanceProtocol> balanceProtocolFromName(const QString &name);

// What a line says to a serial number command (see BalanceProtocolRow::serialNumberCommand).
struct SerialNumberAnswer {
    // The line answers the command: with the serial number, or with a refusal (a balance that
    // cannot tell it), when serialNumber is empty.
    bool answer = false;
    QString serialNumber;
};
// Reads `raw` (line end included) as an answer to `protocol`'s serial number command. A serial
// number is kept as printable ASCII of at most kMaxSerialNumberLength characters.
SerialNumberAnswer readSerialNumberAnswer(BalanceProtocol protocol, const QByteArray &raw);
constexpr int kMaxSerialNumberLength = 64;
// `text` as a serial number is kept: printable ASCII only, blanks around it dropped, at most
// kMaxSerialNumberLength characters; anything else reads as none.
QString sanitizedSerialNumber(const QString &text);

// The expression the simulator's `pattern` lines follow ("W:   +12.345 g ST"), as an example.
QString examplePattern();

// How a balance's lines are read: the protocol, and for `pattern` its expression.
struct BalanceLineFormat {
    BalanceProtocol protocol = BalanceProtocol::Standard;
    LinePattern pattern;

    // Reads one received line, line end included; the reading keeps the raw line. A blank line
    // carries no weight under any protocol.
    BalanceReading read(const QByteArray &raw) const;
};
