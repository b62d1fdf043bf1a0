#pragma once

#include <QString>

#include <initializer_list>

class LinkedTextContainer;
class QPushButton;
class QWidget;

// Pieces the program's dialogs share.

// The dialog's language link, section `section`: its string-table keys (when it has a table), its
// title and the Caption of each of `captioned` (labels and buttons, by objectName), linked to the
// language module when that exists.
LinkedTextContainer *createDialogLanguageLink(QWidget *dialog, const QString &section,
                                              const QString &containerName,
                                              std::initializer_list<QWidget *> captioned,
                                              bool hasStringTable = true);

// A bottom bar `Panel1` of `height` pixels with a panel `Panel3` of `width` pixels at its right,
// which holds `buttons` side by side. Returns Panel1; *panel3 receives Panel3.
QWidget *createButtonBar(QWidget *dialog, int height, int width, std::initializer_list<QPushButton *> buttons,
                         QWidget **panel3);
