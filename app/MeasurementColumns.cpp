// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MeasurementColumns.h"

#include "i18n/WindowTexts.h"
#include "store/FieldFormats.h"
#include "store/MeasurementFields.h"
#include "support/DateTimeHelpers.h"

#include <QDateTime>

#include <algorithm>

namespace {

// A column's caption is the catalogue's where it lists one, else the field's label.
GridColumn column(const char *view, const char *field, bool visible, int width, bool readOnly = false,
                  bool multiLine = false) {
    const QString name = QLatin1String(view) + QLatin1String(field);
    return {name,
            QLatin1String(field),
            builtInText(QStringLiteral("Form1"), name + QStringLiteral(".Caption")),
            visible,
            width,
            readOnly,
            multiLine,
            QString()};
}

// Values that must be readable whole in a column as designed: an ID of seven digits, a date and
// time with a two-digit day in any month (whose name may be shown), weights and results with three
// digits before the decimal separator in their display formats, a remaining time of days.
void addSamples(QList<GridColumn> &columns) {
    QStringList dates;
    for (int month = 1; month <= 12; ++month)
        for (const int hour : {10, 22}) // both halves of a twelve-hour clock ("AM", "PM")
            dates << dateTimeToStr(QDateTime(QDate(2026, month, 28), QTime(hour, 58, 58)));
    const QString dateTime = dates.join(QLatin1Char('\n'));
    for (GridColumn &column : columns) {
        const auto field =
            std::find_if(measurementFields().begin(), measurementFields().end(),
                         [&column](const MeasurementField &spec) { return spec.name == column.field; });
        if (column.field == QLatin1String("ID"))
            column.sample = QStringLiteral("8888888");
        else if (column.field == QLatin1String("RESTZEIT"))
            column.sample = QStringLiteral("-28d, 23h, 58m, 58s");
        else if (field == measurementFields().end())
            continue;
        else if (field->type == FieldType::DateTime)
            column.sample = dateTime;
        else if (field->type == FieldType::Float)
            column.sample = formatFloatDisplay(888.888, field->displayFormat);
    }
}

} // namespace

QList<GridColumn> activeViewColumns() {
    const char *v = "cxGrid1DBTableView1";
    QList<GridColumn> columns{
        column(v, "ID", false, 87),
        column(v, "Probename", true, 86),
        column(v, "Wassergehalt", true, 87),
        column(v, "Trockensubstanz", true, 66),
        column(v, "Feuchte", true, 35),
        column(v, "Startzeit", true, 35),
        column(v, "Barcode_schale", true, 61),
        column(v, "Leergewicht", true, 49),
        column(v, "Nassgewicht", true, 50),
        column(v, "Trockengewicht", true, 60),
        column(v, "Wiegezeit", false, 34),
        column(v, "Nasszeit", false, 46),
        column(v, "Trockenzeit", false, 50),
        column(v, "Zusatzdaten1", true, 56, false, true),
        column(v, "Zusatzdaten2", true, 59, false, true),
        column(v, "Status", false, 47),
        column(v, "RESTZEIT", true, 47),
        column(v, "NEXTSTEP", true, 54),
    };
    for (GridColumn &c : columns)
        c.readOnly = true;
    addSamples(columns);
    return columns;
}

QList<GridColumn> archiveViewColumns() {
    const char *v = "cxGrid1DBTableView2";
    QList<GridColumn> columns{
        column(v, "ID", true, 20, true),
        column(v, "Barcode_schale", true, 80),
        column(v, "Startzeit", true, 46),
        column(v, "Leergewicht", true, 63, true),
        column(v, "Wiegezeit", true, 52, true),
        column(v, "Probename", true, 59),
        column(v, "Nassgewicht", true, 65, true),
        column(v, "Nasszeit", true, 45, true),
        column(v, "Trockengewicht", true, 80, true),
        column(v, "Trockensubstanz", true, 86),
        column(v, "Trockenzeit", true, 60, true),
        column(v, "Wassergehalt", true, 71, true),
        column(v, "Feuchte", true, 44, true),
        column(v, "Zusatzdaten1", true, 71, false, true),
        column(v, "Zusatzdaten2", true, 71, false, true),
    };
    addSamples(columns);
    return columns;
}
