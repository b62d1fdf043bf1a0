// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small helpers the test suites share.

#include "support/MessageService.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <optional>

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

    // Questions for a reason are kept apart, so tests of other messages need not list them.
    std::optional<QString> askReason(const QString &question, const QStringList &choices) override {
        reasonsAsked << question;
        offeredReasons = choices;
        return reason;
    }

    QStringList shown;
    bool answerYes = true;
    QStringList reasonsAsked;
    QStringList offeredReasons;
    std::optional<QString> reason = QStringLiteral("Tippfehler");
};

// Writes a fixture file whole; returns its path.
inline QString writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The same, for a file named `name` in the folder `dir`.
inline QString writeFileIn(const QTemporaryDir &dir, const QString &name, const QByteArray &content) {
    return writeFile(dir.filePath(name), content);
}

inline QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a command-line tool left when it ended: its exit code and both outputs.
struct ToolRun {
    int exitCode;
    QString out;
    QString err;
};

// Runs `program` with `arguments` to its end, as a script would.
inline ToolRun runTool(const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                       int timeoutMs = 240000) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs))
        qFatal("%s did not finish", qPrintable(program));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}
