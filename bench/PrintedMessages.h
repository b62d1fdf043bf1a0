// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/MessageService.h"

#include <QString>

#include <cstdio>

// Nothing on screen waits for an answer: what the program would show goes to stderr.
class PrintedMessages final : public IMessageService {
public:
    bool askYesNo(const QString &text) override {
        std::fprintf(stderr, "question: %s\n", qPrintable(text));
        return false;
    }
    void showWarning(const QString &text) override {
        std::fprintf(stderr, "warning: %s\n", qPrintable(text));
    }
    void showInformation(const QString &) override {}
    void showError(const QString &text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
};
