// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/DesignScale.h"

#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>

class LinkedTextContainer;
class QPushButton;
class QWidget;

// Pieces the program's dialogs share.

// Puts the text catalogue's German texts of `section` on the dialog's title ("<section>.Caption")
// and on each of `captioned` ("<objectName>.Caption"): the dialogs write no texts of their own.
void showBuiltInTexts(QWidget *dialog, const QString &section, const QList<QWidget *> &captioned);

// The dialog's language link, section `section`: its string-table keys (when it has a table), its
// title and the Caption of each of `captioned` (labels and buttons, by objectName), starting from
// the catalogue's German texts (showBuiltInTexts), linked to the language module when that exists.
LinkedTextContainer *createDialogLanguageLink(QWidget *dialog, const QString &section,
                                              const QString &containerName, const QList<QWidget *> &captioned,
                                              bool hasStringTable = true);

// A bottom bar `buttonBar` of `height` design pixels with a panel `buttonBarRight` of `width` design pixels
// at its right, which holds `buttons` side by side. Returns buttonBar; *panel3 receives buttonBarRight.
QWidget *createButtonBar(QWidget *dialog, int height, int width, std::initializer_list<QPushButton *> buttons,
                         QWidget **panel3, const DesignScale &scale);

class QLineEdit;

// Holds a line edit to at most `maxCharacters` characters as a database column counts them (code
// points): an emoji counts once and is never cut in half, as a plain maximum length in UTF-16
// units would do. Text beyond the limit (a long paste) is cut at a character boundary and
// `onCut` is called, so the window can say so.
void limitToCharacters(QLineEdit *edit, int maxCharacters, std::function<void()> onCut = {});

// The number of characters of `text` as a database column counts them (code points).
int characterCount(const QString &text);
// The first `maxCharacters` characters of `text`, never ending in half a surrogate pair.
QString leftCharacters(const QString &text, int maxCharacters);

// What keeps a text from being a dish barcode: a barcode is printable text (no control
// character, no line break, no NUL), without blanks at either end, of at most as many characters
// as its column holds.
enum class BarcodeProblem { None, NotPrintable, Blanks, TooLong };
BarcodeProblem barcodeProblem(const QString &barcode);

// Whether the text in `field` is a barcode. Anything else is never cut or trimmed (what is left
// may be another dish's barcode): the window says what is wrong (`text` gives the dialog's texts
// strBARCODE_NOT_PRINTABLE, strBARCODE_BLANKS, strBARCODE_TOO_LONG), and the field keeps the
// focus with its text selected for the next scan.
bool barcodeFits(QLineEdit *field, const std::function<QString(const QString &key)> &text);
