// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Command-line look-ups. Parameters are those of the process without the program's own path.
// Matching is exact and case-sensitive on whole parameters.

QStringList commandLineParameters();

bool isSwitchPresent(const QString &switchName);
bool isSwitchPresent(const QStringList &parameters, const QString &switchName);

// The parameter after the first one equal to switchName; empty when there is none or when the
// only match is the last parameter. The value is not examined (it may look like a switch).
QString getSwitchValue(const QString &switchName);
QString getSwitchValue(const QStringList &parameters, const QString &switchName);
