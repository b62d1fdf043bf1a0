// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/IniFile.h"

#include "support/AtomicFile.h"
#include "support/Exceptions.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

IniFile::IniFile(QString path)
    : _path(std::move(path)) {}

IniFile::Loaded IniFile::load() const {
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly))
        return {IniDocument(), TextFileEncoding::Utf8, file.exists()};
    const DecodedText decoded = decodeTextFile(file.readAll());
    return {IniDocument(decoded.text), decoded.encoding, false};
}

void IniFile::throwWriteError(const QString &cause) const {
    throw IniFileError(IniFileError::Reason::Unwritable, _path, QString(), cause);
}

void IniFile::save(const Loaded &loaded) {
    const QFileInfo info(_path);
    // Rewriting a file whose old content could not be read would lose that content.
    if (loaded.unreadable || (info.exists() && !info.isWritable()))
        throwWriteError(QString::fromLocal8Bit(std::strerror(EACCES)));
    if (info.exists() && !info.isFile())
        throwWriteError(QString::fromLocal8Bit(std::strerror(info.isDir() ? EISDIR : EINVAL)));
    // Written to a new file that replaces the old one only once it is whole on the disk, so a
    // crash or a full disk never leaves half a file; where the folder does not allow that, the
    // file is rewritten in place with its room reserved first.
    AtomicFile file(_path);
    file.setInPlaceFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throwWriteError(file.errorString());
    const QByteArray bytes = encodeTextFile(loaded.document.toText(), loaded.encoding);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throwWriteError(file.errorString());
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
