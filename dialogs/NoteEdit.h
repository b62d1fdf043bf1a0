// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/NoteText.h"

#include <QPlainTextEdit>

// The editor of a note. It takes at most `maxCharacters` characters: typing or pasting beyond that
// is refused (of a paste, what fits is taken) and `refused` is emitted, so the window can say so.
// A note that is already longer (written by another program) is shown whole but read-only: it
// keeps its text, and no keystroke has to handle megabytes.
class NoteEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit NoteEdit(QWidget *parent = nullptr, int maxCharacters = kMaxNoteCharacters);

    int maxCharacters() const { return _maxCharacters; }
    // Shows `text`; read-only when it is longer than the editor takes (its long lines then broken
    // into paragraphs of a thousand characters, which Qt lays out at once where one of megabytes
    // would take minutes).
    void showNote(const QString &text);
    bool noteTooLong() const { return _tooLong; }

signals:
    void refused();
    void noteTooLongChanged(bool tooLong);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // How many characters may still come in, the selection they replace counted back.
    qsizetype room() const;

    int _maxCharacters;
    bool _tooLong = false;
};
