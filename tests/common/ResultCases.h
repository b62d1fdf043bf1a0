// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The table of weighings and their results that the formulas and the store are both checked
// against: empty, wet and dry weight in grams; water content, dampness and dry matter in percent.

#include <QtTest>

inline void addResultCases() {
    QTest::addColumn<double>("E");
    QTest::addColumn<double>("W");
    QTest::addColumn<double>("D");
    QTest::addColumn<double>("water");
    QTest::addColumn<double>("dampness");
    QTest::addColumn<double>("dryMatter");
    QTest::newRow("80 / 400 / 20") << 10.0 << 20.0 << 12.0 << 80.0 << 400.0 << 20.0;
    QTest::newRow("50 / 100 / 50") << 10.0 << 20.0 << 15.0 << 50.0 << 100.0 << 50.0;
    QTest::newRow("sample gained weight") << 10.0 << 20.0 << 25.0 << -50.0 << -100.0 / 3 << 150.0;
}
