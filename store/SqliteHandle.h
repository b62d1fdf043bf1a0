// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSqlDatabase>

struct sqlite3;

// The SQLite handle of an open connection of Qt's driver, when that driver works with the very
// library this program links (a driver with a copy of its own must not be handed to this one);
// null otherwise.
sqlite3 *sqliteHandle(const QSqlDatabase &db);
