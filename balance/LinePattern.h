// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/BalanceReading.h"

#include <QRegularExpression>
#include <QString>

// The `pattern` protocol: a regular expression (Perl syntax) that a technician writes for a
// balance no other protocol reads, with named parts:
//
//     value     the number (required): sign, digits, "." or "," as decimal mark
//     unit      the unit; without this part the value is in grams
//     stable    present when the value has settled
//     unstable  present while the value moves
//
// A line that matches is stable unless its `unstable` part took part in the match, or the
// expression has a `stable` part that did not; an expression with neither part takes every value
// as stable. Units convert as in every protocol (g, kg, mg); a settled value whose unit part is
// empty is refused. A line that does not match, or whose value is no plain number, is
// unreadable. The whole line body must match: the expression is anchored at both ends. For
// lines such as "W:   +12.345 g ST" and "W:   +12.350 g US":
//
//     W:\s*(?<value>[+-]?[\d.]+)\s*(?<unit>\w+)\s+(?:(?<stable>ST)|(?<unstable>US))
class LinePattern {
public:
    enum class Problem {
        None,
        Empty,   // no expression
        Syntax,  // the expression does not compile: errorText() and errorOffset() say where
        NoValue, // the expression has no part named "value"
    };

    LinePattern() = default;
    explicit LinePattern(const QString &expression);

    const QString &expression() const { return _expression; }
    Problem problem() const { return _problem; }
    bool isUsable() const { return _problem == Problem::None; }
    // The regular expression library's description of a syntax error (English), and the
    // character it stands at (from 1).
    const QString &errorText() const { return _errorText; }
    qsizetype errorOffset() const { return _errorOffset; }

    // Reads one line body; Unreadable for any line while the expression is not usable.
    BalanceReading read(const QString &body) const;

private:
    QString _expression;
    QRegularExpression _regex;
    Problem _problem = Problem::Empty;
    QString _errorText;
    qsizetype _errorOffset = 0;
    bool _hasStable = false;
    bool _hasUnstable = false;
    bool _hasUnit = false;
};
