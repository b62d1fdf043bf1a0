// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/DesignScale.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

// Zero or negative factors fall back to 1, so toDesignX and toDesignY never divide by zero.
DesignScale::DesignScale(double x, double y)
    : _x(x > 0 ? x : 1.0)
    , _y(y > 0 ? y : 1.0) {}

DesignScale DesignScale::fromCharSize(int charWidth, int charHeight) {
    // Ratio to the designed 5 x 13 pixels: a font whose average character is 7 x 16 gives x = 1.4
    // and y = 16/13, about 1.23.
    return {charWidth > 0 ? double(charWidth) / kDesignCharWidth : 1.0,
            charHeight > 0 ? double(charHeight) / kDesignCharHeight : 1.0};
}

QSize averageCharSize(const QFont &font) {
    // Point sizes are turned into pixels at the screen's resolution here, which brings the dpi in.
    const QFontMetrics metrics(font);
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Integer division rounds down: a total advance of 300 pixels gives 5 (300/52 = 5.77).
    return {metrics.horizontalAdvance(letters) / 52, metrics.height()};
}

DesignScale DesignScale::of(const QFont &font) {
    const QSize size = averageCharSize(font);
    return fromCharSize(size.width(), size.height());
}

DesignScale DesignScale::of(const QWidget *widget) {
    // The widget must not be null; unlike availableSize, this overload does not handle it.
    return of(widget->font());
}

namespace {

int scaled(int value, double factor) {
    // lround rounds halves away from zero: 13 at factor 1.5 is 19.5, giving 20.
    return static_cast<int>(std::lround(value * factor));
}

} // namespace

int DesignScale::toScreenX(int designWidth) const {
    return scaled(designWidth, _x);
}

int DesignScale::toScreenY(int designHeight) const {
    return scaled(designHeight, _y);
}

QSize DesignScale::toScreen(QSize designSize) const {
    return {toScreenX(designSize.width()), toScreenY(designSize.height())};
}

QMargins DesignScale::toScreen(const QMargins &designMargins) const {
    return {toScreenX(designMargins.left()), toScreenY(designMargins.top()), toScreenX(designMargins.right()),
            toScreenY(designMargins.bottom())};
}

int DesignScale::toDesignX(int screenWidth) const {
    // Divides by the factor: 20 at x = 1.4 is 14.29, giving 14.
    return scaled(screenWidth, 1.0 / _x);
}

int DesignScale::toDesignY(int screenHeight) const {
    return scaled(screenHeight, 1.0 / _y);
}

QSize availableSize(const QWidget *widget) {
    const QScreen *screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, both sides are QWIDGETSIZE_MAX, so the bound never limits a size.
    return screen ? screen->availableGeometry().size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}
