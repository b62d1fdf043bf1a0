// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/DataSet.h"

#include <QString>

#include <array>
#include <cstddef>

// A stored field of a measurement: its column, type, size and display format.
struct MeasurementField {
    QString name;
    FieldType type;
    int size = 0;          // characters, for a text column
    QString displayFormat; // numbers: "#0.000" for weights, "0.00" for results
};

// The stored fields by name, in the table's order.
enum class MeasurementFieldId {
    Id,
    Barcode,
    StartTime,
    EmptyWeight,
    EmptyWeightTime,
    SampleName,
    WetWeight,
    WetWeightTime,
    DryWeight,
    DryMatter,
    DryWeightTime,
    WaterContent,
    Dampness,
    Note1,
    Note2,
    Status,
};
constexpr std::size_t kMeasurementFieldCount = 16;

// The sixteen stored fields, in the order in which the archive, its reports ("Daten") and its
// export list them. The datasets, the report rows and the export all read this one table.
const std::array<MeasurementField, kMeasurementFieldCount> &measurementFields();
// The table's row of `id`.
const MeasurementField &measurementField(MeasurementFieldId id);

// Adds the stored fields to `dataSet` in the table's order; `last` (if any) goes to the end
// instead.
void addMeasurementFields(DataSet *dataSet, const QString &last = QString());
