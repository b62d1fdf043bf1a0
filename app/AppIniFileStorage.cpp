// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppIniFileStorage.h"

#include "support/Exceptions.h"

AppIniFileStorage::AppIniFileStorage(QString fileName, QString defaultSection)
    : _file(std::move(fileName))
    , _defaultSection(std::move(defaultSection)) {}

// Only the outermost call copies the file's document into _pending; nested calls just count. For
// begin, begin, end, end the depth goes 1, 2, 1, 0, and the file is written once, at the last end.
void AppIniFileStorage::beginUpdate() {
    if (_updateDepth++ == 0)
        _pending = _file.document();
}

void AppIniFileStorage::endUpdate() {
    // An end with no open update does nothing and the depth never goes below zero. Only the call
    // that brings the depth back to zero writes.
    if (_updateDepth == 0 || --_updateDepth > 0)
        return;
    // The collected document is taken out and cleared before writing. If the update raises
    // IniFileError, the storage is then already back to writing straight to the file.
    const IniDocument document = std::move(*_pending);
    _pending.reset();
    // The whole collected document replaces what the file holds. Anything written to the file by
    // other means since beginUpdate does not survive.
    _file.update([&document](IniDocument &onDisk) { onDisk = document; });
}

void AppIniFileStorage::abandonUpdate() {
    // Ends every nested level at once, however deep the nesting was.
    _updateDepth = 0;
    _pending.reset();
}

std::pair<QString, QString> AppIniFileStorage::split(const QString &path) const {
    // Splits at the last backslash: "A\B\Key" gives section "A\B" and key "Key", and "\Key" gives
    // an empty section name.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    if (slash < 0)
        return {_defaultSection, path};
    return {path.left(slash), path.mid(slash + 1)};
}

std::optional<QString> AppIniFileStorage::value(const QString &path) const {
    const auto [section, key] = split(path);
    // Layouts are longer than the 2047 characters a configuration value may have.
    constexpr int wholeValue = -1;
    // While an update is open, reads come from the collected copy, so a value written since
    // beginUpdate reads back before it reaches the file.
    if (_pending)
        return _pending->value(section, key, wholeValue);
    return _file.document().value(section, key, wholeValue);
}

QString AppIniFileStorage::readString(const QString &path, const QString &defaultValue) const {
    return value(path).value_or(defaultValue);
}

void AppIniFileStorage::writeString(const QString &path, const QString &text) {
    const auto [section, key] = split(path);
    if (_pending)
        _pending->setValue(section, key, text);
    else
        _file.writeString(section, key, text);
}

int AppIniFileStorage::readInteger(const QString &path, int defaultValue) const {
    const auto text = value(path);
    if (!text)
        return defaultValue;
    bool ok = false;
    // Surrounding blanks are allowed, so " 42 " reads 42. Empty or non-numeric text such as "4a"
    // gives the default.
    const int number = text->trimmed().toInt(&ok);
    return ok ? number : defaultValue;
}

void AppIniFileStorage::writeInteger(const QString &path, int number) {
    writeString(path, QString::number(number));
}

QByteArray AppIniFileStorage::readBinary(const QString &path, int length) const {
    // A missing value reads as empty text and so gives an empty array.
    const QString text = readString(path, QString()).trimmed();
    // The digit count is checked on the whole text before it is cut to `length`.
    if (text.size() % 2 != 0)
        throw Exception(QStringLiteral("Der Wert %1 in %2 ist unlesbar.").arg(path, _file.path()));
    QByteArray bytes;
    // For "0A1B2C" with length 2, count is 2 and the bytes are 0x0A, 0x1B; the rest is ignored. A
    // length of zero or less gives an empty array.
    const int count = std::min<int>(length, static_cast<int>(text.size() / 2));
    bytes.reserve(count);
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        // Base 16 also accepts lower-case digits, although writeBinary writes upper case.
        const uint byte = QStringView(text).mid(2 * i, 2).toUInt(&ok, 16);
        if (!ok)
            throw Exception(QStringLiteral("Der Wert %1 in %2 ist unlesbar.").arg(path, _file.path()));
        bytes.append(static_cast<char>(byte));
    }
    return bytes;
}

void AppIniFileStorage::writeBinary(const QString &path, const QByteArray &bytes) {
    writeString(path, QString::fromLatin1(bytes.toHex().toUpper()));
}
