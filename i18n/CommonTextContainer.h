// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// The common container (`commonTexts`) that every linked container names beside the dispatcher. It
// holds no text the program reads; it exists so that windows link the way the language module
// lays out, and gives a place for texts shared by several windows should they ever be needed.
class CommonTextContainer : public QObject {
    Q_OBJECT

public:
    explicit CommonTextContainer(QObject *parent = nullptr);
};
