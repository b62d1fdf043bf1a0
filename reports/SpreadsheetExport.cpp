// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/SpreadsheetExport.h"

#include "reports/XlsWriter.h"
#include "reports/XlsxWriter.h"
#include "support/AtomicFile.h"

#include <QFile>
#include <QTemporaryDir>

QString spreadsheetFileName(const QString &chosen, SpreadsheetFormat format) {
    const QString extension =
        format == SpreadsheetFormat::Xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls");
    const qsizetype separator =
        std::max(chosen.lastIndexOf(QLatin1Char('/')), chosen.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = chosen.lastIndexOf(QLatin1Char('.'));
    if (dot > separator)
        return chosen.left(dot) + extension;
    return chosen + extension;
}

SpreadsheetFormat spreadsheetFormatOf(const QString &path) {
    return path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? SpreadsheetFormat::Xlsx
                                                                      : SpreadsheetFormat::Xls;
}

void writeSpreadsheet(const RowTable &table, const QString &path, SpreadsheetFormat format,
                      const QString &sheetName, const QLocale &locale) {
    checkSpreadsheetLimits(table, format);
    AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportWriteError(path, file.errorString());
    bool written = false;
    if (format == SpreadsheetFormat::Xls) {
        written = writeXls(table, sheetName, file, locale);
    } else {
        // libxlsxwriter writes to a file name of its own; its finished file is then copied into
        // the new file, so both formats reach the target the same way.
        QTemporaryDir work;
        if (!work.isValid())
            throw ExportWriteError(path, work.errorString());
        const QString temporary = work.filePath(QStringLiteral("export.xlsx"));
        writeXlsxFile(table, sheetName, temporary, locale);
        QFile finished(temporary);
        if (!finished.open(QIODevice::ReadOnly))
            throw ExportWriteError(path, finished.errorString());
        written = true;
        while (written && !finished.atEnd()) {
            const QByteArray chunk = finished.read(1 << 20);
            written = !chunk.isEmpty() && file.write(chunk) == chunk.size();
        }
    }
    if (!written) {
        const QString reason = file.errorString();
        file.discard();
        throw ExportWriteError(path, reason);
    }
    // Only a file that is whole on the disk replaces the old one.
    if (!file.commit())
        throw ExportWriteError(path, file.errorString());
}
