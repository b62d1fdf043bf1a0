// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SqliteHandle.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#ifdef __linux__
#include <dlfcn.h>
#endif

// Gives the sqlite3 pointer only after three checks: the connection is open, Qt's handle variant
// has type name "sqlite3*", and the driver plugin's own sqlite3_step resolves to the same address
// as this program's. dladdr on the driver object's first pointer (its vtable pointer under the
// usual C++ ABI) finds the plugin's file. RTLD_NOLOAD only reaches a plugin that is already
// loaded, and dlclose gives back the reference that dlopen took. Returns null on any other
// platform.
sqlite3 *sqliteHandle(const QSqlDatabase &db) {
#ifdef __linux__
    QSqlDriver *driver = db.driver();
    if (!driver || !db.isOpen())
        return nullptr;
    const QVariant handle = driver->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    Dl_info info{};
    if (dladdr(*reinterpret_cast<void **>(driver), &info) == 0 || !info.dli_fname)
        return nullptr;
    void *plugin = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!plugin)
        return nullptr;
    const bool same = dlsym(plugin, "sqlite3_step") == reinterpret_cast<void *>(&sqlite3_step);
    dlclose(plugin);
    return same ? *static_cast<sqlite3 *const *>(handle.constData()) : nullptr;
#else
    Q_UNUSED(db)
    return nullptr;
#endif
}
