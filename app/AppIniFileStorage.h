// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/IniDocument.h"
#include "support/IniFile.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The per-user settings file (formsettings.ini) as a store of values addressed by paths: "Key"
// lies in the default section, "Section\Key" in the named one. Between beginUpdate and endUpdate
// values are collected in memory and the file is written once.
class AppIniFileStorage {
public:
    AppIniFileStorage(QString fileName, QString defaultSection);

    const QString &fileName() const { return _file.path(); }
    const QString &defaultSection() const { return _defaultSection; }

    void beginUpdate();
    // Writes what was collected; raises IniFileError when the file cannot be written.
    void endUpdate();
    // Drops what was collected since beginUpdate, writing nothing.
    void abandonUpdate();

    QString readString(const QString &path, const QString &defaultValue) const;
    void writeString(const QString &path, const QString &value);
    int readInteger(const QString &path, int defaultValue) const;
    void writeInteger(const QString &path, int value);
    // Binary values are written as two upper-case hexadecimal digits per byte. Reading takes at
    // most `length` bytes; text that is no hexadecimal raises Exception.
    QByteArray readBinary(const QString &path, int length) const;
    void writeBinary(const QString &path, const QByteArray &value);

private:
    std::pair<QString, QString> split(const QString &path) const;
    std::optional<QString> value(const QString &path) const;

    IniFile _file;
    QString _defaultSection;
    std::optional<IniDocument> _pending; // set between beginUpdate and endUpdate
    int _updateDepth = 0;
};
