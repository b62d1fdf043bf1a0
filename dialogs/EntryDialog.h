// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/DesignScale.h"

#include <QDialog>

#include <initializer_list>

class LinkedTextContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The base of the weighing windows and of the new-measurement prompt: an illustration on the
// left, a label and one large entry field on the right, "Speichern" and "Abbrechen" at the bottom.
// Enter presses "Speichern"; Esc closes the window only where a derived window says so.
class EntryDialog : public QDialog {
    Q_OBJECT

public:
    explicit EntryDialog(QWidget *parent = nullptr);

    QWidget *buttonBar;
    QPushButton *saveButton;
    QPushButton *cancelButton;
    QLabel *promptLabel;
    QLineEdit *valueEdit;
    QLabel *illustration;

    virtual void saveClicked();
    virtual void cancelClicked();

protected:
    // "Speichern" was pressed (or Enter): runs saveClicked inside the error guard.
    virtual void saveRequested();
    // Runs once, when the window is first shown.
    virtual void firstShow();

    // Creates the window's language link (section `section`, object `linkName`) over its title,
    // promptLabel, the two buttons and `moreCaptions`, and keeps updateStrings in step with the
    // language (the window calls it once itself, when the link is stored). Its captions then stay in the
    // chosen language when the window is shown, and languageText reads its string table.
    LinkedTextContainer *linkLanguage(const QString &section, const QString &linkName,
                                      std::initializer_list<QWidget *> moreCaptions = {});
    // Reads the window's string table into its text members, at creation and on every change of
    // the language.
    virtual void updateStrings() {}
    // A string-table text of the window's language link in the active language (German when the
    // language has none); empty without a link.
    QString languageText(const QString &key) const;
    // The window's language link, once linkLanguage has created it.
    LinkedTextContainer *windowLanguageLink() const { return _languageLink; }

    // Designed pixel sizes on this screen, by the window's font.
    DesignScale designScale() const { return DesignScale::of(this); }
    // The illustration, drawn from the dialogs' resources at `size` design pixels.
    void setIllustration(const QString &name, QSize size);
    // Whether Esc closes the window with Cancel (the window's cancel button).
    void setEscapeCancels(bool cancels) { _escapeCancels = cancels; }
    // The right-hand column (promptLabel over valueEdit); derived windows add rows of their own.
    QVBoxLayout *contentLayout() const { return _content; }

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QVBoxLayout *_content;
    LinkedTextContainer *_languageLink = nullptr;
    bool _escapeCancels = false;
    bool _shown = false;
};

// Fonts of the entry windows, their pixel sizes designed like the windows and scaled with them.
QFont entryLabelFont(const DesignScale &scale);             // Tahoma, 13 pixels
QFont entryFieldFont(int pixels, const DesignScale &scale); // Tahoma, grey text is set by the palette
// An entry field `width` x `height` design pixels with a font of `pixels` design pixels.
void styleEntryField(QLineEdit *field, int pixels, int width, int height, const DesignScale &scale);
