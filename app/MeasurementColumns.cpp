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
GridColumn column(const char *view, const QString &field, bool visible, int width, bool readOnly = false,
                  bool multiLine = false) {
    GridColumn designed;
    designed.name = QLatin1String(view) + field;
    designed.field = field;
    designed.caption = builtInText(QStringLiteral("Form1"), designed.name + QStringLiteral(".Caption"));
    designed.visible = visible;
    designed.width = width;
    designed.readOnly = readOnly;
    designed.multiLine = multiLine;
    return designed;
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

// The stored fields a view shows, in their places, as the field table sets them out.
QList<GridColumn> storedFieldColumns(const char *view, GridDefault MeasurementField::*grid) {
    QList<const MeasurementField *> shown;
    for (const MeasurementField &field : measurementFields())
        if ((field.*grid).position >= 0)
            shown << &field;
    std::sort(shown.begin(), shown.end(), [grid](const MeasurementField *a, const MeasurementField *b) {
        return (a->*grid).position < (b->*grid).position;
    });
    QList<GridColumn> columns;
    for (const MeasurementField *field : shown) {
        const GridDefault &design = field->*grid;
        columns << column(view, field->name, design.visible, design.width, !field->archiveEditable,
                          field->type == FieldType::Memo);
    }
    return columns;
}

} // namespace

QList<GridColumn> activeViewColumns() {
    // The calculated fields follow the stored ones.
    QList<GridColumn> columns = storedFieldColumns("cxGrid1DBTableView1", &MeasurementField::activeGrid);
    columns << column("cxGrid1DBTableView1", QStringLiteral("RESTZEIT"), true, 47)
            << column("cxGrid1DBTableView1", QStringLiteral("NEXTSTEP"), true, 54);
    for (GridColumn &c : columns)
        c.readOnly = true;
    addSamples(columns);
    return columns;
}

QList<GridColumn> archiveViewColumns() {
    QList<GridColumn> columns = storedFieldColumns("cxGrid1DBTableView2", &MeasurementField::archiveGrid);
    addSamples(columns);
    return columns;
}
