// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowLayoutStorage.h"

#include "app/AppIniFileStorage.h"
#include "app/GridTableView.h"
#include "support/Exceptions.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <optional>

// The form is not owned here; `owner` only becomes the Qt parent of this object.
WindowLayoutStorage::WindowLayoutStorage(QWidget *form, QObject *owner)
    : QObject(owner)
    , _form(form) {}

void WindowLayoutStorage::addStoredProperty(const QString &name, std::function<QVariant()> read,
                                            std::function<void(QVariant)> write) {
    // Properties are saved and restored in the order they were added.
    _properties.append({name, std::move(read), std::move(write)});
}

void WindowLayoutStorage::addView(GridTableView *gridView) {
    _list.append(gridView);
}

void WindowLayoutStorage::removeView(GridTableView *gridView) {
    // Only the first occurrence is removed if a view was added twice.
    _list.removeOne(gridView);
}

GridTableView *WindowLayoutStorage::view(int index) const {
    // Positions run from 0 to `viewCount() - 1`; anything else throws `ListError`.
    if (index < 0 || index >= _list.size())
        throw ListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return _list[index];
}

QString WindowLayoutStorage::viewKey(const GridTableView *view) {
    // The key is the top-level window's object name, '_' and the view's object name, for example
    // "Main_grid".
    const QObject *owner = view->window();
    return owner->objectName() + QLatin1Char('_') + view->objectName();
}

QString WindowLayoutStorage::sectionPath() const {
    QString path = _storagePath;
    // With the default path "%FORM_NAME%\" and a form named "Main", the keys become "Main\Left",
    // "Main\Top" and so on.
    path.replace(QLatin1String("%FORM_NAME%"), _form->objectName());
    return path;
}

void WindowLayoutStorage::savePlacement() {
    const QString section = sectionPath();
    // For a maximized window `normalGeometry` gives the size it returns to. An invalid one falls
    // back to the current geometry.
    const QRect normal = _form->normalGeometry().isValid() ? _form->normalGeometry() : _form->geometry();
    _storage->writeInteger(section + QStringLiteral("Left"), normal.x());
    _storage->writeInteger(section + QStringLiteral("Top"), normal.y());
    _storage->writeInteger(section + QStringLiteral("Width"), normal.width());
    _storage->writeInteger(section + QStringLiteral("Height"), normal.height());
    // 2 marks a maximized window and 0 anything else; `restorePlacement` checks only for 2.
    _storage->writeInteger(section + QStringLiteral("WindowState"), _form->isMaximized() ? 2 : 0);
    for (const StoredProperty &property : std::as_const(_properties))
        _storage->writeString(section + property.name, property.read().toString());
}

std::optional<QRect> placementOnScreens(qint64 left, qint64 top, qint64 width, qint64 height,
                                        const QList<QRect> &screens) {
    // Missing values read as 0, so a window never saved gets no placement.
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const qint64 right = left + width;
    const qint64 bottom = top + height;
    const QRect *best = nullptr;
    qint64 bestArea = 0;
    for (const QRect &screen : screens) {
        // The overlap width is the shorter right edge minus the longer left edge. A window from
        // 100 to 900 on a screen from 0 to 1920 overlaps by 800; a negative result means no
        // overlap.
        const qint64 overlapWidth =
            std::min<qint64>(right, qint64(screen.x()) + screen.width()) - std::max<qint64>(left, screen.x());
        const qint64 overlapHeight = std::min<qint64>(bottom, qint64(screen.y()) + screen.height()) -
                                     std::max<qint64>(top, screen.y());
        if (overlapWidth <= 0 || overlapHeight <= 0)
            continue;
        const qint64 area = overlapWidth * overlapHeight;
        // Strictly greater, so with equal overlaps the screen listed first wins.
        if (area > bestArea) {
            bestArea = area;
            best = &screen;
        }
    }
    if (!best)
        return std::nullopt;
    // For example, left 1800 and width 800 on a screen from 0 to 1920 keep width 800. The left
    // edge is then clamped between 0 and 1120, so x becomes 1120.
    const qint64 w = std::min<qint64>(width, best->width());
    const qint64 h = std::min<qint64>(height, best->height());
    const qint64 x = std::clamp<qint64>(left, best->x(), qint64(best->x()) + best->width() - w);
    const qint64 y = std::clamp<qint64>(top, best->y(), qint64(best->y()) + best->height() - h);
    // The casts cannot overflow: after the clamps, x, y, w and h all lie within an `int` screen
    // rectangle.
    return QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
}

void WindowLayoutStorage::restorePlacement() {
    const QString section = sectionPath();
    QList<QRect> screens;
    // `availableGeometry` leaves out areas the desktop reserves, such as task bars.
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    // A placement from another screen arrangement (or a damaged file) must not put the window
    // out of reach or make it larger than the screen.
    const std::optional<QRect> placement =
        placementOnScreens(_storage->readInteger(section + QStringLiteral("Left"), 0),
                           _storage->readInteger(section + QStringLiteral("Top"), 0),
                           _storage->readInteger(section + QStringLiteral("Width"), 0),
                           _storage->readInteger(section + QStringLiteral("Height"), 0), screens);
    if (placement)
        _form->setGeometry(*placement);
    if (_storage->readInteger(section + QStringLiteral("WindowState"), 0) == 2)
        _form->setWindowState(_form->windowState() | Qt::WindowMaximized);
    for (const StoredProperty &property : std::as_const(_properties)) {
        const QString text = _storage->readString(section + property.name, QString());
        // An empty stored text is skipped, so a property that was never saved keeps its current
        // value.
        if (!text.isEmpty())
            property.write(text);
    }
}

void WindowLayoutStorage::save() {
    // Without a storage set, nothing is written and no error is raised.
    if (!_storage)
        return;
    // All writes go into one update. A throw abandons the whole update and is passed on, so a
    // half-written layout is never ended.
    _storage->beginUpdate();
    try {
        savePlacement();
        for (const GridTableView *view : std::as_const(_list)) {
            const QString key = viewKey(view);
            const QByteArray layout = view->storeLayout();
            // The length is stored beside the bytes, because `restore` needs it to read them back
            // and to check they are complete.
            _storage->writeInteger(key + QStringLiteral("length"), static_cast<int>(layout.size()));
            _storage->writeBinary(key, layout);
        }
    } catch (...) {
        _storage->abandonUpdate();
        throw;
    }
    _storage->endUpdate();
}

void WindowLayoutStorage::restore() {
    if (!_storage)
        return;
    restorePlacement();
    // Every view is tried; the first failure is reported after the others were restored.
    std::optional<Exception> failure;
    for (GridTableView *view : std::as_const(_list)) {
        const QString key = viewKey(view);
        const int length = _storage->readInteger(key + QStringLiteral("length"), 0);
        // Zero or no stored length means no layout was saved, so the view keeps its own.
        if (length <= 0)
            continue;
        try {
            const QByteArray layout = _storage->readBinary(key, length);
            // A shorter read than the stored length is reported instead of restoring a truncated
            // layout.
            if (layout.size() != length)
                throw Exception(
                    QStringLiteral("Das gespeicherte Spaltenlayout von %1 ist unvollständig.").arg(key));
            view->restoreLayout(layout);
        } catch (const Exception &error) {
            // Later failures are dropped; only the first is reported.
            if (!failure)
                failure = error;
        }
    }
    // The placement, properties and readable layouts are already applied when this throws.
    if (failure)
        throw *failure;
}
