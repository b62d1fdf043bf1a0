// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

// Checks and fills printf-style number formats such as "%dd, %dh, %dm, %ds". Formats come from
// the language file, which anyone can edit, so they are never handed to a varargs function
// unchecked: a translation is used only when its placeholders equal those of the built-in text.

// The conversion letters of a format in order ("dddd" for the text above; "%i" counts as "d",
// "%%" as none). Returns false when the format holds something that cannot be checked: a "*"
// width, a width or precision of more than two digits, or a "%" at the very end.
bool formatConversions(const QString &format, QString *conversions);

// Whether both formats are checkable and take the same conversions in the same order.
bool samePlaceholders(const QString &format, const QString &reference);

// Formats integers without varargs: "%d" and "%i" (with flags "-", "0", "+", " " and a width of
// up to two digits) take the next value, "%%" gives "%"; any other "%" sequence is copied as
// written. A placeholder without a value is left out.
QString formatIntegers(const QString &format, const QList<qint64> &values);
