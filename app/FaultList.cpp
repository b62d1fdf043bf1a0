// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FaultList.h"

#include <QRegularExpression>
#include <QTime>

FaultList::FaultList(QWidget *parent)
    : QLabel(parent) {
    setObjectName(QStringLiteral("lblFaults"));
    setTextFormat(Qt::PlainText);
    // However long a fault, the window keeps its width: the line is cut instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
    QPalette red = palette();
    red.setColor(QPalette::WindowText, QColor(0xB0, 0x20, 0x20));
    setPalette(red);
}

void FaultList::setFormat(const QString &format) {
    // A format without "%1" would leave the faults out of the line, so it falls back to the bare
    // "%1": "Zuletzt gemeldet" alone becomes "%1".
    _format = format.contains(QLatin1String("%1")) ? format : QStringLiteral("%1");
    refresh();
}

void FaultList::add(const QString &text, const QTime &when) {
    // A message of several lines (the plausibility list) becomes one line.
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n\\t]+\\s*"));
    const QString line = QString(text).replace(breaks, QStringLiteral(" ")).trimmed();
    // Prepending keeps the newest fault first, stamped with the time it was reported.
    _faults.prepend(when.toString(QStringLiteral("hh:mm:ss")) + QLatin1Char(' ') + line);
    // With kKept at 3, a fourth fault pushes out the oldest one.
    while (_faults.size() > kKept)
        _faults.removeLast();
    refresh();
}

void FaultList::clear() {
    _faults.clear();
    refresh();
}

void FaultList::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    // The cut depends on the label's width, so the text is worked out again at every resize.
    refresh();
}

void FaultList::refresh() {
    if (_faults.isEmpty()) {
        setText(QString());
        setToolTip(QString());
        return;
    }
    const QString whole = _format.arg(_faults.join(QStringLiteral("  ·  ")));
    // The line joins the faults with " · " and is cut to the contents width, never below 0. The
    // tool tip below has one fault per line and is never cut.
    setText(fontMetrics().elidedText(whole, Qt::ElideRight, std::max(0, contentsRect().width())));
    setToolTip(_format.arg(_faults.join(QLatin1Char('\n'))));
}
