// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The fixed file version of the executable fileName as "major.minor.release.build", read from the
// file itself: the VERSIONINFO resource on Windows, the ".quarvel_version" ELF section elsewhere.
// A file without a version (or one that cannot be read) gives the empty text.
QString getVersionString(const QString &fileName);
