// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/IniDocument.h"
#include "support/TextFileCodec.h"

#include <QString>

// An initialisation file on disk (config.ini, comport.ini, formsettings.ini). Nothing is cached:
// every read opens the file, every write rewrites it at once, keeping its encoding and all lines
// it does not change. A file that cannot be read reads as empty; a write that the file system
// refuses raises IniFileError "In <path> kann nicht geschrieben werden: <cause>" and leaves the
// file as it was.
class IniFile {
public:
    explicit IniFile(QString path);

    const QString &path() const { return _path; }

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    bool valueExists(const QString &section, const QString &key) const;
    bool sectionExists(const QString &section) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void deleteKey(const QString &section, const QString &key);

    // The whole file, for callers that read many values at once.
    IniDocument document() const;
    // The same, read with one opening of the file; a file that exists but cannot be read raises
    // IniFileError instead of reading as empty.
    IniDocument readableDocument() const;
    // Reads the file once, lets `edit` change it, and writes it once: for callers that write many
    // values together. Nothing is written if `edit` raises.
    template <typename Edit>
    void update(Edit &&edit) {
        Loaded loaded = load();
        edit(loaded.document);
        save(loaded);
    }

private:
    struct Loaded {
        IniDocument document;
        TextFileEncoding encoding = TextFileEncoding::Utf8;
        bool unreadable = false; // the file exists but could not be read
    };

    Loaded load() const;
    void save(const Loaded &loaded);
    [[noreturn]] void throwWriteError(const QString &cause = QString()) const;

    QString _path;
};
