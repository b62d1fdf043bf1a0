// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QSize>

class QFont;
class QWidget;

// The windows are designed in pixels for Tahoma 8 pt at 96 dpi. Another font, or another screen
// resolution (which enlarges a font given in points), needs more or fewer pixels for the same
// texts, so every designed size is scaled by the ratio of the running font's average character
// size to the designed font's, as the forms of the original platform are scaled. Widths follow
// the average character width, heights the character height. Stored sizes (column layouts) are
// kept in design units, so they fit on any screen.
class DesignScale {
public:
    // Tahoma 8 pt at 96 dpi: average character width and character height in pixels.
    static constexpr int kDesignCharWidth = 5;
    static constexpr int kDesignCharHeight = 13;

    // One to one.
    DesignScale() = default;
    DesignScale(double x, double y);

    // The scale for a font whose average character is `charWidth` x `charHeight` pixels; a size
    // of 0 or less counts as the designed one.
    static DesignScale fromCharSize(int charWidth, int charHeight);
    // The scale for `font` on the screens the program runs on.
    static DesignScale of(const QFont &font);
    // The scale for the widget's font.
    static DesignScale of(const QWidget *widget);

    double x() const { return _x; }
    double y() const { return _y; }

    int toScreenX(int designWidth) const;
    int toScreenY(int designHeight) const;
    QSize toScreen(QSize designSize) const;
    QMargins toScreen(const QMargins &designMargins) const;
    // Back to design units, rounded: toDesignX(toScreenX(w)) == w whenever x() >= 1.
    int toDesignX(int screenWidth) const;
    int toDesignY(int screenHeight) const;

    bool operator==(const DesignScale &other) const { return _x == other._x && _y == other._y; }
    bool operator!=(const DesignScale &other) const { return !(*this == other); }

private:
    double _x = 1.0;
    double _y = 1.0;
};

// The average character of `font` as the original platform measures it: the width of the 52
// letters A-Z and a-z divided by 52 (whole pixels, rounded down), and the line height.
QSize averageCharSize(const QFont &font);

// The room a window of `widget` has on its screen (the primary one before it is shown): a scaled
// design size is bounded by it, so a large font never makes a window larger than the screen.
QSize availableSize(const QWidget *widget);
