// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/DesignScale.h"

#include <QFrame>
#include <QList>
#include <QWidget>

class QAction;
class QBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

// A group of a ribbon tab: large buttons, and small items (small buttons and captioned editors)
// stacked in columns of up to three rows, with the group's caption underneath.
class RibbonGroup : public QFrame {
    Q_OBJECT

public:
    explicit RibbonGroup(const QString &caption, QWidget *parent = nullptr);

    QString caption() const;
    void setCaption(const QString &caption);

    // A 32 x 32 button with its caption underneath. The caption is the ribbon's own (with its
    // access key) and may differ from the action's; the button takes the action's icon, hint and
    // enabled state and triggers it.
    QToolButton *addLargeButton(QAction *action, const QString &caption, const QString &objectName);
    // A 16 x 16 button with its caption beside it, as a small item. With sameLine it joins the
    // row of the previous small button instead of starting a row of its own.
    QToolButton *addSmallButton(QAction *action, const QString &caption, const QString &objectName,
                                bool sameLine = false);
    // A captioned editor as a small item, the editor `width` design pixels wide. With sameLine the
    // item joins the row of the previous one instead of starting a row of its own. The captions
    // and editors of one column line up. Returns the caption.
    QLabel *addEditor(const QString &caption, QWidget *editor, int width, bool sameLine = false);
    // The next small item starts a new column.
    void beginBlock();
    // The caption label of the editor with that objectName, or nullptr.
    QLabel *editorCaption(const QString &editorName) const;

private:
    static constexpr int kRowsPerColumn = 3;

    // Starts the next row of the current column (or a new column).
    void nextRow();
    // Designed sizes on this screen: the window's font decides, as for the whole window.
    DesignScale scale() const;

    QHBoxLayout *_items = nullptr;
    QLabel *_caption = nullptr;
    QGridLayout *_column = nullptr;
    QHBoxLayout *_rowEditors = nullptr; // the editors of the current row, side by side
    QHBoxLayout *_rowButtons = nullptr; // the small buttons of the current row, side by side
    int _row = -1;
    int _rowsInColumn = 0;
};

// One page of the ribbon: its groups side by side.
class RibbonTab : public QWidget {
    Q_OBJECT

public:
    explicit RibbonTab(QWidget *parent = nullptr);
    RibbonGroup *addGroup(const QString &caption, const QString &objectName);

private:
    QHBoxLayout *_groups;
};

// A ribbon of our own: a row of tabs over the active tab's groups, drawn in a blue scheme.
class Ribbon : public QWidget {
    Q_OBJECT

public:
    // Designed height in pixels, scaled to the window's font.
    static constexpr int kHeight = 126;

    explicit Ribbon(QWidget *parent = nullptr);

    RibbonTab *addTab(const QString &caption, const QString &objectName);
    int count() const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    RibbonTab *tab(int index) const;
    QString tabCaption(int index) const;
    void setTabCaption(int index, const QString &caption);

signals:
    void currentChanged(int index);

private:
    QTabBar *_tabBar;
    QStackedWidget *_pages;
};

// Keeps a button in step with an action (icon, hint, enabled state) and triggers the action on
// click, while the button keeps a caption of its own.
void bindButtonToAction(QToolButton *button, QAction *action);
