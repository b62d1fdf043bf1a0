// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Independent readers of written spreadsheets for the tests: xlrd for .xls and LibreOffice
// headless for .xls and .xlsx (converted to CSV, or to .xls for xlrd).

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

// What xlsread.py reports about the first sheet of an .xls file; `rows` limits the rows listed.
inline QJsonObject readXls(const QString &path, const QStringList &rows = {}) {
    QProcess python;
    python.start(QStringLiteral(QUARVEL_PYTHON), QStringList{QStringLiteral(QUARVEL_XLSREAD), path} + rows);
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        qWarning("xlsread: %s", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

inline bool haveLibreOffice() {
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}

// Converts `files` in one LibreOffice run into `outDir` with the filter `target` ("csv:...",
// "xls"); a private profile keeps the run apart from any user's.
// `inFilter` names the import filter with its options, for a text file ("Text - txt - csv
// (StarCalc):9,34,76,1").
inline bool convertWithLibreOffice(const QStringList &files, const QString &target, const QString &outDir,
                                   const QString &inFilter = QString()) {
    static QTemporaryDir profile;
    QProcess office;
    QStringList arguments{QStringLiteral("-env:UserInstallation=") +
                              QUrl::fromLocalFile(profile.path()).toString(),
                          QStringLiteral("--headless")};
    if (!inFilter.isEmpty())
        arguments << QStringLiteral("--infilter=") + inFilter;
    arguments << QStringLiteral("--convert-to") << target << QStringLiteral("--outdir") << outDir;
    office.start(QStringLiteral("soffice"), arguments + files);
    if (!office.waitForFinished(240000)) {
        office.kill();
        return false;
    }
    return office.exitCode() == 0;
}

// LibreOffice's comma-separated UTF-8 text of the first sheet of `file`, as cells shown.
inline QList<QStringList> parseCsv(const QByteArray &bytes) {
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    const QString text = QString::fromUtf8(bytes);
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    cell += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << cell;
            cell.clear();
        } else if (c == QLatin1Char('\n')) {
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
        } else if (c != QLatin1Char('\r')) {
            cell += c;
        }
    }
    if (!cell.isEmpty() || !row.isEmpty()) {
        row << cell;
        rows << row;
    }
    return rows;
}
