// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where the program's files live.

// The program directory, holding config.ini, comport.ini, the language file and the default
// database: QUARVEL_HOME when set (tests, packages), otherwise the executable's directory.
QString programDirectory();

// A file of the program directory.
QString programFilePath(const QString &fileName);

// The folder of per-user settings (formsettings.ini): roaming AppData\Quarvel on Windows,
// $XDG_CONFIG_HOME/Quarvel (by default ~/.config/Quarvel) elsewhere.
QString userSettingsFolder();

// The executable path from which getDataFolder derives the product's folder name. Windows
// executables are named "Quarvel.exe"; elsewhere the executable has no extension, so the product's
// Windows name is handed on instead, keeping the data folder ".../volbrin/Quarvel/" everywhere.
QString dataFolderExecutablePath();
