// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Stand-ins for a weighing dialog's weight field and error label that remember what the balance
// reader wrote into them.

#include "balance/BalanceReader.h"
#include "balance/LineParsers.h"

#include <QString>
#include <QStringList>

struct RecordingField : IWeightField {
    QString text;
    int tag = -1;
    bool unstable = false;
    QStringList history;    // every text set, repeats folded
    QStringList freshTexts; // every text that was marked fresh
    int writes = 0;
    void setText(const QString &value) override {
        text = value;
        if (history.isEmpty() || history.last() != value)
            history.append(value);
        ++writes;
    }
    void setTag(int value) override {
        tag = value;
        if (value == kFreshWeightTag)
            freshTexts.append(text);
        ++writes;
    }
    void setUnstable(bool value) override { unstable = value; }
};

struct RecordingLabel : IErrorLabel {
    QString text;
    void setText(const QString &value) override { text = value; }
};
