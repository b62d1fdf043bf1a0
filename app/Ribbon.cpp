// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Ribbon.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcutEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The "Blue" scheme: light blue tabs and groups with a darker caption strip.
const char *const kBlueScheme = R"(
Ribbon { background: #BFDBFF; font-family: "Segoe UI"; font-size: 9pt; }
Ribbon QTabBar::tab { background: transparent; color: #15428B; padding: 3px 14px; margin-top: 2px;
                      border: 1px solid transparent; border-bottom: none; }
Ribbon QTabBar::tab:selected { background: #E3EFFF; border-color: #8DB2E3;
                               border-top-left-radius: 3px; border-top-right-radius: 3px; }
Ribbon QTabBar::tab:hover:!selected { background: #D7E6F9; }
Ribbon QStackedWidget { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #E3EFFF, stop:1 #C4DDFF);
                        border: 1px solid #8DB2E3; }
RibbonTab { background: transparent; }
RibbonGroup { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #F0F6FF, stop:1 #D6E7FD);
              border: 1px solid #99BBE8; border-radius: 3px; }
RibbonGroup QLabel#ribbonGroupCaption { background: #C2D9F7; color: #15428B; border-top: 1px solid #99BBE8; }
RibbonGroup QToolButton { background: transparent; border: 1px solid transparent; border-radius: 2px;
                          color: #15428B; padding: 1px; }
RibbonGroup QToolButton:hover { background: #FFE7A2; border-color: #FFBD69; }
RibbonGroup QToolButton:pressed { background: #FFAB3F; border-color: #C2762B; }
RibbonGroup QToolButton:focus { border-color: #FFBD69; }
RibbonGroup QToolButton:disabled { color: #8FA3C4; }
RibbonGroup QLabel { color: #15428B; }
)";

// A button's access key runs its command at once. A button by itself would take the keyboard and
// click a tenth of a second later (its animated click); a barcode scanned right after the key
// would then go to the button, not to the command's prompt.
class AccessKeyRunsAtOnce final : public QObject {
public:
    // The filter is parented to the button, so it is destroyed together with the button.
    AccessKeyRunsAtOnce(QToolButton *button, QAction *action)
        : QObject(button)
        , _action(action) {
        button->installEventFilter(this);
    }

protected:
    // Only unambiguous shortcuts on an enabled button are taken. Other events, including an access
    // key shared by two buttons, go on to the button's usual handling.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Shortcut || static_cast<QShortcutEvent *>(event)->isAmbiguous() ||
            !static_cast<QWidget *>(watched)->isEnabled())
            return false;
        // The filter triggers the action directly and consumes the event, so the button never
        // animates a click or takes the keyboard.
        _action->trigger();
        return true;
    }

private:
    QAction *_action;
};

} // namespace

void bindButtonToAction(QToolButton *button, QAction *action) {
    // The button copies the action's icon, tooltip and enabled state. Its caption is set by the
    // group, not taken from the action's text.
    auto sync = [button, action] {
        button->setIcon(action->icon());
        button->setToolTip(action->toolTip());
        button->setEnabled(action->isEnabled());
    };
    sync();
    // The button is the connection's context, so the connection ends when the button is destroyed.
    QObject::connect(action, &QAction::changed, button, sync);
    // Clicks go through the action, so a click and the access key run the same trigger.
    QObject::connect(button, &QToolButton::clicked, action, [action] { action->trigger(); });
    new AccessKeyRunsAtOnce(button, action);
}

// ---- RibbonGroup ----

RibbonGroup::RibbonGroup(const QString &caption, QWidget *parent)
    : QFrame(parent) {
    // Items sit above a caption strip along the bottom, and the items row takes the free height.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 2, 0, 0);
    outer->setSpacing(0);
    _items = new QHBoxLayout;
    _items->setContentsMargins(3, 0, 3, 0);
    _items->setSpacing(2);
    outer->addLayout(_items, 1);
    _caption = new QLabel(caption, this);
    _caption->setObjectName(QStringLiteral("ribbonGroupCaption"));
    _caption->setAlignment(Qt::AlignCenter);
    outer->addWidget(_caption);
}

QString RibbonGroup::caption() const {
    return _caption->text();
}

void RibbonGroup::setCaption(const QString &caption) {
    _caption->setText(caption);
}

// A large button starts a new block, so the next small button or editor opens a fresh column to
// its right.
QToolButton *RibbonGroup::addLargeButton(QAction *action, const QString &caption, const QString &objectName) {
    beginBlock();
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(32, 32));
    // The 48 design units are converted to screen pixels by the window's DesignScale.
    button->setMinimumWidth(scale().toScreenX(48));
    // A large button never gets narrower than its caption.
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    bindButtonToAction(button, action);
    _items->addWidget(button);
    return button;
}

QToolButton *RibbonGroup::addSmallButton(QAction *action, const QString &caption, const QString &objectName,
                                         bool sameLine) {
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(16, 16));
    bindButtonToAction(button, action);
    // A same-line button is inserted before the row's trailing stretch, which keeps the row packed
    // to the left. Without a current button row (at the start of a block or after an editor row),
    // the button starts a new row.
    if (sameLine && _rowButtons) {
        _rowButtons->insertWidget(_rowButtons->count() - 1, button);
        return button;
    }
    nextRow();
    // Over both columns of captions and editors, from the left.
    _rowButtons = new QHBoxLayout;
    _rowButtons->setSpacing(2);
    _rowButtons->addWidget(button);
    _rowButtons->addStretch();
    // The button row spans both grid columns, caption and editor.
    _column->addLayout(_rowButtons, _row, 0, 1, 2);
    return button;
}

QLabel *RibbonGroup::addEditor(const QString &caption, QWidget *editor, int width, bool sameLine) {
    auto *label = new QLabel(caption, this);
    label->setBuddy(editor);
    editor->setParent(this);
    // The width is given in design units and fixed, so editors do not stretch with the group.
    editor->setFixedWidth(scale().toScreenX(width));
    // A same-line editor adds its caption and editor before the row's stretch. Two editors on one
    // line give label, editor, label, editor, stretch.
    if (sameLine && _rowEditors) {
        _rowEditors->insertWidget(_rowEditors->count() - 1, label);
        _rowEditors->insertWidget(_rowEditors->count() - 1, editor);
        return label;
    }
    nextRow();
    // Captions in the first column, editors in the second: the editors of a column line up.
    _column->addWidget(label, _row, 0);
    _rowEditors = new QHBoxLayout;
    _rowEditors->setSpacing(4);
    _rowEditors->addWidget(editor);
    _rowEditors->addStretch();
    _column->addLayout(_rowEditors, _row, 1);
    return label;
}

// This returns the direct child label whose buddy is the direct child named editorName. It returns
// null when there is no such editor or no label points to it.
QLabel *RibbonGroup::editorCaption(const QString &editorName) const {
    const auto *editor = findChild<QWidget *>(editorName, Qt::FindDirectChildrenOnly);
    for (auto *label : findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (editor && label->buddy() == editor)
            return label;
    }
    return nullptr;
}

// Clearing these makes the next small button or editor open a new column through nextRow.
void RibbonGroup::beginBlock() {
    _column = nullptr;
    _rowEditors = nullptr;
    _rowButtons = nullptr;
    _row = -1;
    _rowsInColumn = 0;
}

DesignScale RibbonGroup::scale() const {
    return DesignScale::of(window());
}

void RibbonGroup::nextRow() {
    // A new column is opened when none is open or the current one already holds kRowsPerColumn
    // rows. Row indices restart at 0 in each column.
    if (!_column || _rowsInColumn == kRowsPerColumn) {
        auto *holder = new QVBoxLayout;
        holder->setSpacing(0);
        _column = new QGridLayout;
        _column->setHorizontalSpacing(4);
        _column->setVerticalSpacing(2);
        // The column is centred vertically.
        holder->addStretch();
        holder->addLayout(_column);
        holder->addStretch();
        _items->addLayout(holder);
        _rowsInColumn = 0;
        _row = -1;
    }
    ++_row;
    ++_rowsInColumn;
    // A new row has no editor or button line yet; the next addition to it creates one.
    _rowEditors = nullptr;
    _rowButtons = nullptr;
}

// ---- RibbonTab ----

RibbonTab::RibbonTab(QWidget *parent)
    : QWidget(parent)
    , _groups(new QHBoxLayout(this)) {
    _groups->setContentsMargins(3, 3, 3, 3);
    _groups->setSpacing(3);
    // The trailing stretch keeps the groups packed to the left, and addGroup inserts each group
    // before it.
    _groups->addStretch();
}

RibbonGroup *RibbonTab::addGroup(const QString &caption, const QString &objectName) {
    auto *group = new RibbonGroup(caption, this);
    group->setObjectName(objectName);
    _groups->insertWidget(_groups->count() - 1, group);
    return group;
}

// ---- Ribbon ----

Ribbon::Ribbon(QWidget *parent)
    : QWidget(parent)
    , _tabBar(new QTabBar(this))
    , _pages(new QStackedWidget(this)) {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromLatin1(kBlueScheme));
    // The height is fixed at kHeight design units, scaled for the window the ribbon belongs to, or
    // for the ribbon itself when it has no parent.
    setFixedHeight(DesignScale::of(parent ? parent->window() : this).toScreenY(kHeight));
    _tabBar->setDrawBase(false);
    _tabBar->setExpanding(false);
    // The tab bar takes no focus, so clicking a tab leaves the keyboard where it was.
    _tabBar->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 2);
    layout->setSpacing(0);
    layout->addWidget(_tabBar);
    layout->addWidget(_pages, 1);
    // The tab bar drives the pages. addTab adds a tab and a page together, so their indices agree.
    connect(_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        _pages->setCurrentIndex(index);
        emit currentChanged(index);
    });
}

RibbonTab *Ribbon::addTab(const QString &caption, const QString &objectName) {
    auto *page = new RibbonTab(_pages);
    page->setObjectName(objectName);
    _pages->addWidget(page);
    _tabBar->addTab(caption);
    return page;
}

int Ribbon::count() const {
    return _tabBar->count();
}

int Ribbon::currentIndex() const {
    return _tabBar->currentIndex();
}

void Ribbon::setCurrentIndex(int index) {
    _tabBar->setCurrentIndex(index);
}

// qobject_cast returns null for an index out of range, because the stacked widget then returns no
// page.
RibbonTab *Ribbon::tab(int index) const {
    return qobject_cast<RibbonTab *>(_pages->widget(index));
}

QString Ribbon::tabCaption(int index) const {
    return _tabBar->tabText(index);
}

void Ribbon::setTabCaption(int index, const QString &caption) {
    _tabBar->setTabText(index, caption);
}
