// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QVariant>

#include <functional>
#include <optional>

class AppIniFileStorage;
class GridTableView;
class QWidget;

// Where a stored placement puts a window on the available screen areas: nothing when it has no
// size or lies on none of them; otherwise on the screen it touches most first, no larger than
// that screen and moved inside it. Computed in 64 bits, so values from a damaged settings file
// (2147483647) cannot overflow into a placement that only looks reachable.
std::optional<QRect> placementOnScreens(qint64 left, qint64 top, qint64 width, qint64 height,
                                        const QList<QRect> &screens);

// Keeps a window's placement, a list of its properties and the layouts of its grid views in the
// per-user settings file. The window restores once, before it is first shown, and saves when it
// is closed.
class WindowLayoutStorage : public QObject {
    Q_OBJECT

public:
    WindowLayoutStorage(QWidget *form, QObject *owner = nullptr);

    void setAppStorage(AppIniFileStorage *storage) { _storage = storage; }
    // "%FORM_NAME%\" stands for the window's name: its placement and properties go to that section.
    void setAppStoragePath(const QString &path) { _storagePath = path; }
    // A stored property such as "languageCombo.ItemIndex".
    void addStoredProperty(const QString &name, std::function<QVariant()> read,
                           std::function<void(QVariant)> write);

    void addView(GridTableView *gridView);
    void removeView(GridTableView *gridView);
    // Raises ListError for a position outside 0 to viewCount() - 1.
    GridTableView *view(int index) const;
    int viewCount() const { return static_cast<int>(_list.size()); }

    // Writes placement, properties and view layouts in one go.
    void save();
    // Reads them back; the views' layouts after placement and properties.
    void restore();
    void restoreAll() { restore(); }

    static QString viewKey(const GridTableView *view);

private:
    struct StoredProperty {
        QString name;
        std::function<QVariant()> read;
        std::function<void(QVariant)> write;
    };

    QString sectionPath() const;
    void savePlacement();
    void restorePlacement();

    QWidget *_form;
    AppIniFileStorage *_storage = nullptr;
    QString _storagePath = QStringLiteral("%FORM_NAME%\\");
    QList<StoredProperty> _properties;
    QList<GridTableView *> _list;
};
