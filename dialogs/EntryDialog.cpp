// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/EntryDialog.h"

#include "dialogs/DialogParts.h"
#include "i18n/LinkedTextContainer.h"
#include "support/GeneralError.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The illustrations are a resource of a static library, registered by name from the global
// namespace.
static void registerIllustrations() {
    Q_INIT_RESOURCE(illustrations);
}

QFont entryLabelFont(const DesignScale &scale) {
    return entryFieldFont(13, scale);
}

// Pixel size rather than point size, so the font follows DesignScale's vertical factor and not the
// screen's DPI. For example, 13 design pixels become scale.toScreenY(13).
QFont entryFieldFont(int pixels, const DesignScale &scale) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(scale.toScreenY(pixels));
    return font;
}

// Width and height are design pixels scaled together; the text colour is mid grey.
void styleEntryField(QLineEdit *field, int pixels, int width, int height, const DesignScale &scale) {
    field->setFont(entryFieldFont(pixels, scale));
    field->setFixedSize(scale.toScreen(QSize(width, height)));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, QColor(0x80, 0x80, 0x80));
    field->setPalette(palette);
}

EntryDialog::EntryDialog(QWidget *parent)
    : QDialog(parent) {
    // Registered before setIllustration, further down, loads a picture from the resource.
    registerIllustrations();
    setObjectName(QStringLiteral("NewEntry"));
    // An 8-point Tahoma base for the dialog; labels, fields and buttons override it with scaled
    // pixel sizes.
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    const DesignScale scale = designScale();
    resize(scale.toScreen(QSize(539, 295)));

    illustration = new QLabel(this);
    illustration->setObjectName(QStringLiteral("Image1"));
    illustration->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    promptLabel = new QLabel(this);
    promptLabel->setObjectName(QStringLiteral("Label1"));
    promptLabel->setFont(entryLabelFont(scale));
    valueEdit = new QLineEdit(this);
    valueEdit->setObjectName(QStringLiteral("txtValue"));
    styleEntryField(valueEdit, 21, 235, 32, scale);
    promptLabel->setBuddy(valueEdit);

    buttonBar = new QWidget(this);
    buttonBar->setObjectName(QStringLiteral("Panel1"));
    buttonBar->setFixedHeight(scale.toScreenY(43));
    saveButton = new QPushButton(buttonBar);
    saveButton->setObjectName(QStringLiteral("btnSave"));
    cancelButton = new QPushButton(buttonBar);
    cancelButton->setObjectName(QStringLiteral("btnCancel"));
    // No button is auto-default and Save is the default, so Enter presses Save whichever button
    // had focus last.
    for (QPushButton *button : {saveButton, cancelButton}) {
        button->setFixedSize(scale.toScreen(QSize(81, 33)));
        button->setFont(entryLabelFont(scale));
        button->setAutoDefault(false);
    }
    saveButton->setDefault(true);
    auto *buttons = new QHBoxLayout(buttonBar);
    buttons->setContentsMargins(scale.toScreen(QMargins(8, 4, 8, 6)));
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);

    // Kept in _content so further rows can be placed in this column later.
    auto *column = new QVBoxLayout;
    column->setContentsMargins(scale.toScreen(QMargins(12, 24, 12, 0)));
    column->addWidget(promptLabel);
    column->addWidget(valueEdit);
    column->addStretch();
    _content = column;

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(illustration, 0, Qt::AlignTop);
    body->addLayout(column, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(body, 1);
    outer->addWidget(buttonBar);

    // Tab moves from Save to Cancel and then back to the value edit.
    setTabOrder(saveButton, cancelButton);
    setTabOrder(cancelButton, valueEdit);
    setIllustration(QStringLiteral("barcode"), QSize(278, 251));

    // Both clicks run inside runGuarded: Save by way of saveRequested, Cancel by calling
    // cancelClicked directly.
    connect(saveButton, &QPushButton::clicked, this, [this] { saveRequested(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { runGuarded([this] { cancelClicked(); }); });
}

// Rendered from the SVG at the scaled size, so it stays sharp at any scale, and the label is fixed
// to that same size.
void EntryDialog::setIllustration(const QString &name, QSize size) {
    const QIcon picture(QStringLiteral(":/dialogs/illustrations/%1.svg").arg(name));
    const QSize scaled = designScale().toScreen(size);
    illustration->setPixmap(picture.pixmap(scaled));
    illustration->setFixedSize(scaled);
}

void EntryDialog::firstShow() {
    // A window with a language link has its captions in the chosen language already; the bare
    // prompt shows the German texts of the new-entry window.
    if (!_languageLink)
        showBuiltInTexts(this, QStringLiteral("NewEntry1"), {promptLabel, saveButton, cancelButton});
    // A window opened right as another closes is not always made active by the system; the
    // scanner's next characters must land here all the same.
    activateWindow();
    valueEdit->setFocus();
}

// Without a language link, every key yields an empty string.
QString EntryDialog::languageText(const QString &key) const {
    return _languageLink ? _languageLink->textOrDefault(key) : QString();
}

void EntryDialog::saveClicked() {
    accept();
}

void EntryDialog::saveRequested() {
    runGuarded([this] { saveClicked(); });
}

void EntryDialog::cancelClicked() {
    reject();
}

// firstShow runs on the first show only; a window shown again keeps its texts and focus as they
// are.
void EntryDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (_shown)
        return;
    _shown = true;
    firstShow();
}

// With _escapeCancels false, Esc is swallowed before QDialog can reject. Otherwise it reaches
// QDialog, which rejects the dialog.
void EntryDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && !_escapeCancels) {
        event->accept(); // no cancel button: Esc does nothing
        return;
    }
    QDialog::keyPressEvent(event);
}

// The extra captions come before the standard three. Setting _languageLink makes firstShow skip
// the built-in texts, and each languageChanged then calls the subclass's updateStrings.
LinkedTextContainer *EntryDialog::linkLanguage(const QString &section, const QString &linkName,
                                               std::initializer_list<QWidget *> moreCaptions) {
    QList<QWidget *> captioned(moreCaptions);
    captioned << promptLabel << saveButton << cancelButton;
    _languageLink = createDialogLanguageLink(this, section, linkName, captioned);
    connect(_languageLink, &LinkedTextContainer::languageChanged, this, [this] { updateStrings(); });
    return _languageLink;
}
