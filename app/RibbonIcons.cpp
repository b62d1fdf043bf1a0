// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RibbonIcons.h"

// The icons are a resource of a static library, which has to be registered by name; that works
// only from the global namespace.
static void registerIconResource() {
    Q_INIT_RESOURCE(icons);
}

namespace {

QIcon svg(const char *name) {
    return QIcon(QStringLiteral(":/icons/icons/%1.svg").arg(QLatin1String(name)));
}

} // namespace

RibbonIcons::RibbonIcons(QObject *owner)
    : QObject(owner) {
    setObjectName(QStringLiteral("MirtavalImageDataModule"));
    registerIconResource();
    _images = {svg("copy"),   svg("exit"),    svg("notes"),  svg("dish"),    svg("dry"),
               svg("wet"),    svg("new"),     svg("export"), svg("load"),    svg("balance"),
               svg("layout"), svg("print"),   svg("chart"),  svg("history"), svg("audittrail"),
               svg("users"),  svg("methods"), svg("samples")};
    _applicationIcon = svg("quarvel");
}

QIcon RibbonIcons::image(int index) const {
    return index >= 0 && index < _images.size() ? _images[index] : QIcon();
}
