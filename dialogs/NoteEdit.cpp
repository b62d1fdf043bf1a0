// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/NoteEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

NoteEdit::NoteEdit(QWidget *parent, int maxCharacters)
    : QPlainTextEdit(parent)
    , _maxCharacters(maxCharacters) {}

namespace {

// Qt's plain-text layout handles many short paragraphs in no time, but a paragraph of megabytes
// (a note without line breaks) takes it minutes: the text shown read-only is broken into
// paragraphs of at most this many characters, which then wrap as the lines of one would.
constexpr qsizetype kShownParagraph = 1000;

QString inShortParagraphs(const QString &text) {
    QString shown;
    shown.reserve(text.size() + text.size() / kShownParagraph);
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n')) {
            lineStart = i + 1;
        } else if (i - lineStart >= kShownParagraph && !c.isLowSurrogate()) {
            shown += QLatin1Char('\n');
            lineStart = i;
        }
        shown += c;
    }
    return shown;
}

} // namespace

void NoteEdit::showNote(const QString &text) {
    const bool tooLong = text.size() > _maxCharacters;
    setReadOnly(tooLong);
    setPlainText(tooLong ? inShortParagraphs(text) : text);
    if (tooLong != _tooLong) {
        _tooLong = tooLong;
        emit noteTooLongChanged(tooLong);
    }
}

qsizetype NoteEdit::room() const {
    const QTextCursor cursor = textCursor();
    // The document counts a paragraph end after its last block.
    const qsizetype length = document()->characterCount() - 1;
    return _maxCharacters - length + (cursor.selectionEnd() - cursor.selectionStart());
}

void NoteEdit::keyPressEvent(QKeyEvent *event) {
    const QString text = event->text();
    const bool inserts =
        !isReadOnly() && !text.isEmpty() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        (text.at(0).isPrint() || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
    if (inserts && text.size() > room()) {
        event->accept();
        emit refused();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void NoteEdit::inputMethodEvent(QInputMethodEvent *event) {
    if (!isReadOnly() && event->commitString().size() > room()) {
        event->accept();
        emit refused();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void NoteEdit::insertFromMimeData(const QMimeData *source) {
    const QString text = source ? source->text() : QString();
    const qsizetype fits = std::max<qsizetype>(0, room());
    if (text.size() <= fits) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // What fits is taken, never half a surrogate pair.
    qsizetype end = fits;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    if (end > 0)
        insertPlainText(text.left(end));
    emit refused();
}
