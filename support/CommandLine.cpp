// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CommandLine.h"

#include <QCoreApplication>

QStringList commandLineParameters() {
    // Without an application object there are no arguments to read, so the list is empty.
    if (!QCoreApplication::instance())
        return {};
    // mid(1) drops the program's own path.
    return QCoreApplication::arguments().mid(1);
}

bool isSwitchPresent(const QString &switchName) {
    return isSwitchPresent(commandLineParameters(), switchName);
}

bool isSwitchPresent(const QStringList &parameters, const QString &switchName) {
    return parameters.contains(switchName, Qt::CaseSensitive);
}

QString getSwitchValue(const QString &switchName) {
    return getSwitchValue(commandLineParameters(), switchName);
}

QString getSwitchValue(const QStringList &parameters, const QString &switchName) {
    // The loop stops one short of the end, so a match in the last place has no value: in
    // {"-a","x"}, "-a" gives "x".
    for (qsizetype i = 0; i + 1 < parameters.size(); ++i) {
        if (parameters[i] == switchName)
            return parameters[i + 1];
    }
    return {};
}
