#pragma once

// Small helpers the test suites share.

#include "support/MessageService.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Answers questions as told and records every message, "kind: text".
class ScriptedMessages : public IMessageService {
public:
    bool askYesNo(const QString &text) override {
        shown << QStringLiteral("question: ") + text;
        return answerYes;
    }
    void showWarning(const QString &text) override { shown << QStringLiteral("warning: ") + text; }
    void showInformation(const QString &text) override { shown << QStringLiteral("information: ") + text; }
    void showError(const QString &text) override { shown << QStringLiteral("error: ") + text; }

    QStringList shown;
    bool answerYes = true;
};

inline void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
}

inline QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
