// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where the program's files live. The program runs in one of three ways:
// - portable: the executable's folder holds config.ini, and everything is there (a folder copied
//   to a stick, a Windows install kept as before, a build tree made so by hand);
// - QUARVEL_HOME names the program folder (tests, benchmarks, a laboratory's own layout);
// - installed: the user's own folders, config.ini and comport.ini under the XDG config folder, the
//   embedded database under the XDG data folder, with the laboratory's shared
//   /etc/quarvel/config.ini read before the user's config.ini.
enum class ProgramFolderKind { Portable, Home, PerUser };

// What the choice looks at: absolute paths, whether or not they exist; an unset QUARVEL_HOME is
// the empty text.
struct ProgramFolderCandidates {
    QString executableFolder;
    QString homeVariable;     // QUARVEL_HOME
    QString userConfigFolder; // $XDG_CONFIG_HOME/Quarvel
    QString userDataFolder;   // $XDG_DATA_HOME/Quarvel
    QString sharedConfigFile; // /etc/quarvel/config.ini
    QString shippedFolder;    // <prefix>/share/quarvel beside the executable's bin folder
};

struct ProgramFolders {
    ProgramFolderKind kind = ProgramFolderKind::Portable;
    // config.ini and comport.ini.
    QString settingsFolder;
    // Relative database paths of a connection string point here.
    QString dataFolder;
    // The laboratory's config.ini, read before the user's; empty unless installed and present.
    QString sharedConfigFile;
    // The files that come with the program: language file, sample layouts, default config.ini.
    QString shippedFolder;

    QString configFile() const;
    // Installed, and neither the user's config.ini nor a shared one is there yet: the first start
    // sets the program up for its user.
    bool unconfigured() const;
};

// The choice, a pure function of what is there. Portable beats QUARVEL_HOME, which beats the
// per-user folders; the shared configuration counts only for an installed program.
ProgramFolders resolveProgramFolders(const ProgramFolderCandidates &candidates);

// The system-wide configuration file a laboratory puts in place for every user.
QString systemConfigFilePath();

// What this process sees now: the executable, QUARVEL_HOME and the XDG variables are read at each
// call, so a change of the environment (tests) takes effect at once.
ProgramFolderCandidates currentProgramFolderCandidates();
ProgramFolders currentProgramFolders();

// The folder of config.ini and comport.ini.
QString programDirectory();

// A file of the program directory (config.ini, comport.ini).
QString programFilePath(const QString &fileName);

// Where relative database paths point: the program directory, or for an installed program the
// user's data folder.
QString programDataDirectory();

// A file that comes with the program (quarvel.sil, layouts): in the program directory when it is
// portable or named by QUARVEL_HOME, else in the shipped folder.
QString shippedFilePath(const QString &fileName);

// The shared config.ini read before the program directory's, or the empty text.
QString sharedConfigPath();

// The folder of per-user settings (formsettings.ini): roaming AppData\Quarvel on Windows,
// $XDG_CONFIG_HOME/Quarvel (by default ~/.config/Quarvel) elsewhere.
QString userSettingsFolder();

// The folder of per-user data (the embedded database of an installed program): local AppData\Quarvel
// on Windows, $XDG_DATA_HOME/Quarvel (by default ~/.local/share/Quarvel) elsewhere.
QString userDataFolder();

// The executable path from which getDataFolder derives the product's folder name. Windows
// executables are named "Quarvel.exe"; elsewhere the executable has no extension, so the product's
// Windows name is handed on instead, keeping the data folder ".../volbrin/Quarvel/" everywhere.
QString dataFolderExecutablePath();
