// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/ReportRows.h"
#include "store/FieldFormats.h"

#include <QDateTime>
#include <QLocale>
#include <QVector>

// A small fixed archive of three finished measurements for the report tests, with the display
// texts the grid would show in the C locale. Its third row carries markup, Mustache braces and
// quotes in its texts, and nulls.
class FixtureRows : public ReportRows {
public:
    FixtureRows() {
        addRow(101, "S-01", dt(2026, 3, 2, 8, 15), 12.5, "Weizen", 27.125, 25.3, 4.8, 8.0, 90.0);
        addRow(102, "S-02", dt(2026, 3, 2, 9, 40), 11.875, "Gerste \"Sommer\"", 30.0, 28.0, 11.03, 12.4,
               88.97);
        addRow(103, "S-03", dt(2026, 3, 3, 7, 5), 12.0, "<script>alert('x')</script> {{ID}}", 22.0, 21.0,
               10.0, 11.11, 90.0);
        _rows[2][13] = QStringLiteral("a & b {{#Daten}}");
    }
    static QDateTime dt(int y, int mo, int d, int h, int mi) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi));
    }

    // Puts `text` into the first note (Zusatzdaten1) of `row`.
    void setNote(int row, const QString &text) {
        _rows[row][static_cast<int>(reportFieldNames().indexOf(QStringLiteral("Zusatzdaten1")))] = text;
    }

    // Keeps only the given rows (the record scope of one row).
    void keepOnly(int row) { _rows = {_rows.at(row)}; }
    void clear() { _rows.clear(); }
    // Sets a field of a row, by the field's name.
    void set(int row, const QString &field, const QVariant &value) {
        _rows[row][static_cast<int>(reportFieldNames().indexOf(field))] = value;
    }
    // Adds `count` rows like the first, numbered 1001 on, with dish barcodes "P0001" on.
    void appendNumbered(int count) {
        for (int i = 1; i <= count; ++i) {
            QVector<QVariant> row = _rows.first();
            row[0] = 1000 + i;
            row[1] = QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0'));
            _rows.append(row);
        }
    }

    int fieldCount() const override { return static_cast<int>(reportFieldNames().size()); }
    QString fieldName(int field) const override { return reportFieldNames().at(field); }
    QString displayFormat(int field) const override {
        const QString &name = reportFieldNames().at(field);
        if (name == QLatin1String("Leergewicht") || name == QLatin1String("Nassgewicht") ||
            name == QLatin1String("Trockengewicht"))
            return QStringLiteral("#0.000");
        if (name == QLatin1String("Wassergehalt") || name == QLatin1String("Feuchte") ||
            name == QLatin1String("Trockensubstanz"))
            return QStringLiteral("0.00");
        return QString();
    }
    int rowCount() const override { return static_cast<int>(_rows.size()); }
    QVariant value(int row, int field) const override { return _rows.at(row).at(field); }
    QString text(int row, int field) const override {
        const QVariant v = value(row, field);
        if (v.isNull())
            return QString();
        if (v.typeId() == QMetaType::QDateTime)
            return QLocale::c().toString(v.toDateTime(), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        if (v.typeId() == QMetaType::Double)
            return formatFloatDisplay(v.toDouble(), displayFormat(field), QLocale::c());
        return v.toString();
    }

private:
    void addRow(int id, const char *barcode, const QDateTime &start, double empty, const QString &sample,
                double wet, double dry, double water, double damp, double matter) {
        // Every report field; those not set (who weighed, with which balance) stay empty.
        QVector<QVariant> row(static_cast<int>(reportFieldNames().size()));
        row[0] = id;
        row[1] = QString::fromUtf8(barcode);
        row[2] = start;
        row[3] = empty;
        row[4] = start.addSecs(60);
        row[5] = sample;
        row[6] = wet;
        row[7] = start.addSecs(600);
        row[8] = dry;
        row[9] = matter;
        row[10] = start.addSecs(86400);
        row[11] = water;
        row[12] = damp;
        row[13] = QVariant(QMetaType(QMetaType::QString));
        row[14] = QVariant(QMetaType(QMetaType::QString));
        row[15] = 4;
        _rows.append(row);
    }

    QVector<QVector<QVariant>> _rows;
};
