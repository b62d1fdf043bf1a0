// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The shell's number for the common (all users') documents folder.
constexpr int kCommonDocumentsFolder = 46;

// The program's per-machine data folder: the common documents folder, then "volbrin", then the
// file name of exePath without its last four characters (".exe"), each followed by a separator.
// Created with its parents when missing; a failure to create it is not reported.
QString getDataFolder(const QString &exePath);

// The current path of a shell special folder, or the empty text. On Windows the shell answers
// (and a failing shell allocator is shown in a message box owned by ownerWindow); elsewhere the
// XDG folders stand in: common documents and (local) application data are $XDG_DATA_HOME,
// roaming application data $XDG_CONFIG_HOME, the personal folder the documents folder.
QString getSpecialFolderPath(void *ownerWindow, int folderNumber);
