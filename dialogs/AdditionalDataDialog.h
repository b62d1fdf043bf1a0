// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/NoteEdit.h"

#include <QDialog>

class LinkedTextContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class MeasurementStore;

// Shows and edits the sample name and the two notes of the current active measurement. What is
// typed into a field is saved when the field is left (Enter in the name, Tab, a click elsewhere)
// and when the window closes. It opens over the main window, its title naming the dish and the
// sample. A note takes at most kMaxNoteCharacters characters; a longer one (written by another
// program) is shown whole but read-only, and the window says so.
class AdditionalDataDialog : public QDialog {
    Q_OBJECT

public:
    AdditionalDataDialog(MeasurementStore *store, QWidget *parent = nullptr);

    QWidget *buttonBar;
    QWidget *contentPanel;
    QWidget *buttonBarRight;
    QPushButton *closeButton;
    QLabel *note1Label;
    QLabel *note2Label;
    NoteEdit *note1Edit;
    NoteEdit *note2Edit;
    // Says that a note is too long to be edited here.
    QLabel *noteNotice;
    QLabel *sampleNameLabel;
    QLineEdit *sampleNameEdit;
    LinkedTextContainer *languageLink;

    void closeClicked();
    // Saves what was typed; a refusal of the database is shown and the change stays pending.
    void saveChanges();
    void updateStrings();

    static QString strNOTE_TOO_LONG;
    static QString strNOTE_READ_ONLY;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void showNoteNotice();

    MeasurementStore *_store;
};
