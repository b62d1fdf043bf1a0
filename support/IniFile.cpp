// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/IniFile.h"

#include "support/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

IniFile::IniFile(QString path)
    : _path(std::move(path)) {}

IniFile::Loaded IniFile::load() const {
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly))
        return {IniDocument(), TextFileEncoding::Utf8, file.exists()};
    const DecodedText decoded = decodeTextFile(file.readAll());
    return {IniDocument(decoded.text), decoded.encoding, false};
}

void IniFile::throwWriteError() const {
    throw IniFileError(IniFileError::Reason::Unwritable, _path);
}

void IniFile::save(const Loaded &loaded) {
    const QFileInfo info(_path);
    // Rewriting a file whose old content could not be read would lose that content.
    if (loaded.unreadable || (info.exists() && (!info.isFile() || !info.isWritable())))
        throwWriteError();
    // Written to a temporary file and renamed, so a crash or a full disk never leaves half a file;
    // where the folder does not allow that, the file is written in place.
    QSaveFile file(_path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throwWriteError();
    const QByteArray bytes = encodeTextFile(loaded.document.toText(), loaded.encoding);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throwWriteError();
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const {
    return load().document.value(section, key).value_or(defaultValue);
}

bool IniFile::valueExists(const QString &section, const QString &key) const {
    return load().document.value(section, key).has_value();
}

bool IniFile::sectionExists(const QString &section) const {
    return load().document.hasSection(section);
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value) {
    Loaded loaded = load();
    try {
        loaded.document.setValue(section, key, value);
    } catch (const IniFileError &refused) {
        // The message names the file, as every other refusal to write it does.
        throw IniFileError(refused.reason(), _path, refused.key());
    }
    save(loaded);
}

void IniFile::deleteKey(const QString &section, const QString &key) {
    Loaded loaded = load();
    loaded.document.removeKey(section, key);
    save(loaded);
}

IniDocument IniFile::document() const {
    return load().document;
}

IniDocument IniFile::readableDocument() const {
    Loaded loaded = load();
    if (loaded.unreadable)
        throw IniFileError(IniFileError::Reason::Unreadable, _path);
    return std::move(loaded.document);
}
