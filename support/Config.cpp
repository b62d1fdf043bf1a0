// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Config.h"

#include "support/Exceptions.h"
#include "support/FloatText.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("CONFIG");

QString checkedPath(const QString &configPath) {
    if (!QFileInfo(configPath).isFile())
        throw ConfigMissingError(configPath);
    return configPath;
}

} // namespace

IConfigPtr Config::create(const QString &configPath) {
    return std::make_shared<Config>(configPath);
}

IConfigPtr Config::create(const QString &configPath, const QString &sharedConfigPath) {
    return std::make_shared<Config>(configPath, sharedConfigPath);
}

Config::Config(const QString &configPath, const QString &sharedConfigPath)
    : _ini(sharedConfigPath.isEmpty() ? checkedPath(configPath) : configPath)
    , _sharedPath(sharedConfigPath) {
    refresh();
}

void Config::checkPresent() const {
    if (_sharedPath.isEmpty() || !QFileInfo(_sharedPath).isFile())
        checkedPath(_ini.path());
}

std::optional<Config::Found> Config::readValue(const QString &section, const QString &key) const {
    if (const auto own = _ini.document().value(section, key))
        return Found{*own, _ini.path()};
    if (_sharedPath.isEmpty())
        return std::nullopt;
    if (const auto shared = IniFile(_sharedPath).document().value(section, key))
        return Found{*shared, _sharedPath};
    return std::nullopt;
}

double Config::readFloatValue(const QString &section, const QString &key, double missing) const {
    const std::optional<Found> found = readValue(section, key);
    if (!found)
        return missing;
    if (const auto value = parseInvariantFloat(found->value))
        return *value;
    // The message names the file that holds the bad number, the shared one included.
    throw ConfigValueError(found->path, key, found->value);
}

void Config::refresh() {
    // A file deleted while the program runs is reported; the values read before stay.
    checkPresent();
    // Each field takes its value as soon as it is read: a bad number leaves the later ones as they were.
    _t1 = readFloatValue(kSection, QStringLiteral("T1"));
    _t2 = readFloatValue(kSection, QStringLiteral("T2"));
    _t3 = readFloatValue(kSection, QStringLiteral("T3"));
    const std::optional<Found> connection = readValue(kSection, QStringLiteral("ConnectionString"));
    _connectionString = connection ? connection->value : QString();
    _lastFrom = readFloatValue(kSection, QStringLiteral("LastFrom"));
    _minimumEmptyWeight =
        readFloatValue(kSection, QStringLiteral("MinimumEmptyWeight"), kDefaultMinimumEmptyWeight);
    _minimumSampleMass =
        readFloatValue(kSection, QStringLiteral("MinimumSampleMass"), kDefaultMinimumSampleMass);
    _minimumDryingLoss =
        readFloatValue(kSection, QStringLiteral("MinimumDryingLoss"), kDefaultMinimumDryingLoss);
    _soundOn = readFloatValue(kSection, QStringLiteral("Sound"), 1) != 0;
    _userListOn = readFloatValue(kSection, QStringLiteral("UserList"), 0) != 0;
    const std::optional<Found> defaultMethod = readValue(kSection, QStringLiteral("DefaultMethod"));
    _defaultMethod = defaultMethod ? defaultMethod->value.trimmed() : QString();
    _idleMinutes =
        std::max(0.0, readFloatValue(kSection, QStringLiteral("IdleMinutes"), kDefaultIdleMinutes));
}

void Config::setLastFrom(OleDateTime val) {
    writeFloat(kSection, QStringLiteral("LastFrom"), val);
}

void Config::writeFloat(const QString &HEADER, const QString &section, double defaultValue) {
    // The program never creates config.ini: a file holding only this key would lose the rest.
    // Beside a shared file it loses nothing, and the user's own file takes the key.
    checkPresent();
    if (!_sharedPath.isEmpty())
        QDir().mkpath(QFileInfo(_ini.path()).absolutePath());
    _ini.writeString(HEADER, section, floatToStrInvariant(defaultValue));
}
