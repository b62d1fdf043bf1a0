// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/BalanceProtocols.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The print families the balance simulator speaks: one per protocol of the protocol table (its
// own simulated line), and variants that a protocol reads too, as balances of other makes print
// them.
struct SimulatedFormat {
    QString name;             // the --format name
    BalanceProtocol protocol; // the protocol that reads it
    QByteArray (*line)(const SimulatedReading &reading);
    bool movingLines = true; // false: the family prints only settled values
    QString description;
};

// Every format: the protocols in the table's order, then the variants.
const QList<SimulatedFormat> &simulatedFormats();
// "stable" stands for st-us; "unit-omitted-16" for unit-omitted.
std::optional<SimulatedFormat> simulatedFormatFromName(const QString &name);

// The line end a balance is set to: "crlf", "cr" or "lf".
std::optional<QByteArray> lineEndFromName(const QString &name);
// `line` (ending in CR LF) with `lineEnd` instead.
QByteArray withLineEnd(const QByteArray &line, const QByteArray &lineEnd);
