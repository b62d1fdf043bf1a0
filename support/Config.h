// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/DateTimeHelpers.h"
#include "support/IniFile.h"
#include "support/Interface.h"

#include <QString>

#include <memory>
#include <optional>

// The settings kept in "config.ini": the three step durations of the drying procedure (in days),
// the database connection string, the "to" date of the last archive query, the weighing limits and
// whether the program plays its sounds. An installed program reads a laboratory's shared config.ini
// first: a key the user's file lacks comes from it.
class IConfig : public IInterface {
public:
    // Below these (in grams) a weighing window saves nothing by itself: an empty weight lighter than
    // a dish, a wet weight whose sample (wet minus empty weight) weighs less.
    static constexpr double kDefaultMinimumEmptyWeight = 0.1;
    static constexpr double kDefaultMinimumSampleMass = 0.1;
    // A dry weight that lost less than this against the wet weight is most likely the wet sample
    // still on the balance (drifting a few milligrams as it cools or evaporates).
    static constexpr double kDefaultMinimumDryingLoss = 0.01;

    virtual QString getConnectionString() = 0;
    virtual double getT1() = 0;
    virtual double getT2() = 0;
    virtual double getT3() = 0;
    // The value read at creation or at the last refresh, not one written since by setLastFrom.
    virtual OleDateTime getLastFrom() = 0;
    virtual void setLastFrom(OleDateTime val) = 0;
    virtual void refresh() = 0;
    // Writes defaultValue as key `section` of section `HEADER`.
    virtual void writeFloat(const QString &HEADER, const QString &section, double defaultValue) = 0;
    // A configuration that keeps no such keys has the defaults.
    virtual double getMinimumEmptyWeight() { return kDefaultMinimumEmptyWeight; }
    virtual double getMinimumSampleMass() { return kDefaultMinimumSampleMass; }
    virtual double getMinimumDryingLoss() { return kDefaultMinimumDryingLoss; }
    virtual bool getSoundOn() { return true; }
    // Whether people sign in with a name and password of the database's user list ("UserList=1");
    // off, the operating system's user works as administrator. Signed in, the window locks after
    // this many minutes without a key or mouse input ("IdleMinutes"; 0 never).
    static constexpr double kDefaultIdleMinutes = 15;
    virtual bool getUserListOn() { return false; }
    virtual double getIdleMinutes() { return kDefaultIdleMinutes; }
    // The drying method the wet-weight window offers first ("DefaultMethod"; empty: none).
    virtual QString getDefaultMethod() { return QString(); }
};

using IConfigPtr = std::shared_ptr<IConfig>;

class Config final : public IConfig {
public:
    // Raises Exception "Error: Config-path does not exist. [Path: <configPath>]" when there is no
    // such file, and ConvertError when a number does not convert.
    static IConfigPtr create(const QString &configPath);
    // With a shared file read first, the user's file may be missing (the error then needs both
    // missing); setLastFrom then creates it, holding only that key.
    static IConfigPtr create(const QString &configPath, const QString &sharedConfigPath);

    explicit Config(const QString &configPath, const QString &sharedConfigPath = QString());

    QString getConnectionString() override { return _connectionString; }
    double getT1() override { return _t1; }
    double getT2() override { return _t2; }
    double getT3() override { return _t3; }
    OleDateTime getLastFrom() override { return _lastFrom; }
    void setLastFrom(OleDateTime val) override;
    void refresh() override;
    void writeFloat(const QString &HEADER, const QString &section, double defaultValue) override;
    double getMinimumEmptyWeight() override { return _minimumEmptyWeight; }
    double getMinimumSampleMass() override { return _minimumSampleMass; }
    double getMinimumDryingLoss() override { return _minimumDryingLoss; }
    bool getSoundOn() override { return _soundOn; }
    bool getUserListOn() override { return _userListOn; }
    double getIdleMinutes() override { return _idleMinutes; }
    QString getDefaultMethod() override { return _defaultMethod; }

private:
    // The file to check before every read or write: raises the missing-file error when neither
    // the user's nor a shared file is there.
    void checkPresent() const;
    // The key's value from the user's file, else from the shared one; nothing when neither has it.
    struct Found {
        QString value;
        QString path;
    };
    std::optional<Found> readValue(const QString &section, const QString &key) const;
    double readFloatValue(const QString &section, const QString &key, double missing = 0) const;

    IniFile _ini;
    QString _sharedPath;
    double _t1 = 0;
    double _t2 = 0;
    double _t3 = 0;
    OleDateTime _lastFrom = 0;
    QString _connectionString;
    double _minimumEmptyWeight = kDefaultMinimumEmptyWeight;
    double _minimumSampleMass = kDefaultMinimumSampleMass;
    double _minimumDryingLoss = kDefaultMinimumDryingLoss;
    bool _soundOn = true;
    bool _userListOn = false;
    double _idleMinutes = kDefaultIdleMinutes;
    QString _defaultMethod;
};
