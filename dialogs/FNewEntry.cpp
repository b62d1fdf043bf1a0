/*
 * Provides the entry windows' font and field helpers and the base entry window: an illustration on
 * the left, a prompt over one large field on the right, and a Save and Cancel bar at the bottom.
 * The constructor registers the illustration resources, builds the layout and keeps the right
 * column so derived windows can add rows to it. The first show runs FormShow once; it applies
 * German built-in captions when there is no language link, activates the window and focuses the
 * field. Save runs through the virtual saveRequested and the error guard and accepts; Cancel
 * rejects inside the guard. Esc is swallowed unless a derived window enables it.
 */
#include "dialogs/FNewEntry.h"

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
    // The label font is the field font at 13 design pixels.
    return entryFieldFont(13, scale);
}

QFont entryFieldFont(int pixels, const DesignScale &scale) {
    QFont font(QStringLiteral("Tahoma"));
    // The pixel size is scaled by the vertical factor, so the text follows the window's height.
    font.setPixelSize(scale.toScreenY(pixels));
    return font;
}

void styleEntryField(QLineEdit *field, int pixels, int width, int height, const DesignScale &scale) {
    field->setFont(entryFieldFont(pixels, scale));
    field->setFixedSize(scale.toScreen(QSize(width, height)));
    // The field's own palette is copied and only the text colour is changed, so its other colours
    // are kept.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, QColor(0x80, 0x80, 0x80));
    field->setPalette(palette);
}

TNewEntry::TNewEntry(QWidget *parent)
    : QDialog(parent) {
    // Registration comes before setIllustration at the end of the constructor loads a picture from
    // these resources.
    registerIllustrations();
    setObjectName(QStringLiteral("NewEntry"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    // The scale is taken after setFont, because it depends on the window's font.
    const DesignScale scale = designScale();
    resize(scale.toScreen(QSize(539, 295)));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(entryLabelFont(scale));
    txtValue = new QLineEdit(this);
    txtValue->setObjectName(QStringLiteral("txtValue"));
    styleEntryField(txtValue, 21, 235, 32, scale);
    Label1->setBuddy(txtValue);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(scale.toScreenY(43));
    btnSave = new QPushButton(Panel1);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(Panel1);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *button : {btnSave, btnCancel}) {
        button->setFixedSize(scale.toScreen(QSize(81, 33)));
        button->setFont(entryLabelFont(scale));
        // With auto-default off, focusing a button does not make Enter press it; together with
        // Save being the default, Enter in the field presses Save.
        button->setAutoDefault(false);
    }
    btnSave->setDefault(true);
    auto *buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(scale.toScreen(QMargins(8, 4, 8, 6)));
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(scale.toScreen(QMargins(12, 24, 12, 0)));
    column->addWidget(Label1);
    column->addWidget(txtValue);
    column->addStretch();
    // Kept so that contentLayout can hand the column to derived windows; the wet-weight window,
    // for example, inserts its name rows at positions 0 and 1, above the prompt.
    _content = column;

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(Image1, 0, Qt::AlignTop);
    body->addLayout(column, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(body, 1);
    outer->addWidget(Panel1);

    // The field comes last in the tab chain, but FormShow gives it the focus anyway.
    setTabOrder(btnSave, btnCancel);
    setTabOrder(btnCancel, txtValue);
    setIllustration(QStringLiteral("barcode"), QSize(278, 251));

    // Save goes through the virtual saveRequested so a derived window can replace the guarded
    // call, while Cancel is guarded directly here.
    connect(btnSave, &QPushButton::clicked, this, [this] { saveRequested(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { runGuarded([this] { btnCancelClick(); }); });
}

void TNewEntry::setIllustration(const QString &name, QSize size) {
    // The name "wet", for example, loads ":/dialogs/illustrations/wet.svg".
    const QIcon picture(QStringLiteral(":/dialogs/illustrations/%1.svg").arg(name));
    // The size is given in design pixels; 278 by 251, for example, is scaled to this screen, and
    // the label takes that same size.
    const QSize scaled = designScale().toScreen(size);
    Image1->setPixmap(picture.pixmap(scaled));
    Image1->setFixedSize(scaled);
}

void TNewEntry::FormShow() {
    // A window with a language link has its captions in the chosen language already; the bare
    // prompt shows the German texts of the new-entry window.
    if (!_languageLink)
        showBuiltInTexts(this, QStringLiteral("NewEntry1"), {Label1, btnSave, btnCancel});
    // A window opened right as another closes is not always made active by the system; the
    // scanner's next characters must land here all the same.
    activateWindow();
    txtValue->setFocus();
}

QString TNewEntry::languageText(const QString &key) const {
    // Without a language link this returns an empty string, so callers show no text rather than
    // failing.
    return _languageLink ? _languageLink->GetTextOrDefault(key) : QString();
}

void TNewEntry::btnSaveClick() {
    accept();
}

void TNewEntry::saveRequested() {
    runGuarded([this] { btnSaveClick(); });
}

void TNewEntry::btnCancelClick() {
    reject();
}

void TNewEntry::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // showEvent runs on every show, but _shown limits FormShow to the first one.
    if (_shown)
        return;
    _shown = true;
    FormShow();
}

void TNewEntry::keyPressEvent(QKeyEvent *event) {
    // Without this branch, QDialog would reject on Esc.
    if (event->key() == Qt::Key_Escape && !_escapeCancels) {
        event->accept(); // no cancel button: Esc does nothing
        return;
    }
    QDialog::keyPressEvent(event);
}

LinkedTextContainer *TNewEntry::linkLanguage(const QString &section, const QString &linkName,
                                             std::initializer_list<QWidget *> moreCaptions) {
    QList<QWidget *> captioned(moreCaptions);
    // The extra captions come first, followed by the prompt and both buttons.
    captioned << Label1 << btnSave << btnCancel;
    _languageLink = createDialogLanguageLink(this, section, linkName, captioned);
    // A language change calls the virtual UpdateStrings, so each derived window refills its own
    // string table.
    connect(_languageLink, &LinkedTextContainer::OnChangeLanguage, this, [this] { UpdateStrings(); });
    return _languageLink;
}
