// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "bench/BenchFigures.h"

#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

// The moment the weight field is first painted showing `expected`.
class PaintedText : public QObject {
public:
    // Parented to the edit, so the filter is deleted along with the field it watches.
    explicit PaintedText(QLineEdit *edit)
        : QObject(edit)
        , _edit(edit) {
        edit->installEventFilter(this);
    }
    // Clears any earlier moment, so each new expected text is timed from its own first matching
    // paint.
    void expect(const QString &text) {
        _expected = text;
        painted.reset();
    }
    std::optional<SteadyClock::time_point> painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // Only the first matching paint counts; later paints leave the moment as it was.
        if (event->type() == QEvent::Paint && !painted && _edit->text() == _expected)
            painted = SteadyClock::now();
        // Returning false lets the field paint as usual.
        return false;
    }

private:
    QLineEdit *_edit;
    QString _expected;
};
