// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Config.h"

#include "support/Exceptions.h"
#include "support/FloatText.h"

#include <QFileInfo>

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

Config::Config(const QString &configPath)
    : _ini(checkedPath(configPath)) {
    refresh();
}

double Config::readFloatValue(const QString &section, const QString &key, double missing) const {
    const QString text = _ini.readString(section, key, floatToStrInvariant(missing));
    if (const auto value = parseInvariantFloat(text))
        return *value;
    throw ConfigValueError(_ini.path(), key, text);
}

void Config::refresh() {
    // A file deleted while the program runs is reported; the values read before stay.
    checkedPath(_ini.path());
    // Each field takes its value as soon as it is read: a bad number leaves the later ones as they were.
    _t1 = readFloatValue(kSection, QStringLiteral("T1"));
    _t2 = readFloatValue(kSection, QStringLiteral("T2"));
    _t3 = readFloatValue(kSection, QStringLiteral("T3"));
    _connectionString = _ini.readString(kSection, QStringLiteral("ConnectionString"), QString());
    _lastFrom = readFloatValue(kSection, QStringLiteral("LastFrom"));
    _minimumEmptyWeight =
        readFloatValue(kSection, QStringLiteral("MinimumEmptyWeight"), kDefaultMinimumEmptyWeight);
    _minimumSampleMass =
        readFloatValue(kSection, QStringLiteral("MinimumSampleMass"), kDefaultMinimumSampleMass);
    _soundOn = readFloatValue(kSection, QStringLiteral("Sound"), 1) != 0;
}

void Config::setLastFrom(OleDateTime val) {
    writeFloat(kSection, QStringLiteral("LastFrom"), val);
}

void Config::writeFloat(const QString &HEADER, const QString &section, double defaultValue) {
    // The program never creates config.ini: a file holding only this key would lose the rest.
    checkedPath(_ini.path());
    _ini.writeString(HEADER, section, floatToStrInvariant(defaultValue));
}
