// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/DataSet.h"

#include <QString>

#include <array>
#include <cstddef>

// Where and how a grid view shows a stored field until the user changes its layout.
struct GridDefault {
    int position = -1; // among the view's columns, from 0; -1: the view does not show the field
    int width = 0;     // designed pixels, before scaling to the running font
    bool visible = true;
};

// A stored field of a measurement: everything the program knows about its column. The field's
// name is also its report tag ({{Probename}}) and the export's field name; the language file keys
// on it through its owners' names ("ADOMeasurementDataSet" + name + ".DisplayLabel",
// "cxGrid1DBTableView1" + name + ".Caption"), so a stored field keeps its name for good.
struct MeasurementField {
    QString name;
    FieldType type;
    int size = 0;          // characters, for a text column
    QString displayFormat; // numbers: "#0.000" for weights, "0.00" for results
    GridDefault activeGrid;
    GridDefault archiveGrid;
    // Whether the archive grid lets a user correct the value (the weights and their times come
    // from the balance only).
    bool archiveEditable = false;
    // The schema version whose migration step added the column; 0 for those every Quarvel wrote.
    int sinceSchemaVersion = 0;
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
    Method,
    // Who weighed, on which workstation, with which balance (its serial number) and whether the
    // weight came from the balance or was typed: four per weighing.
    EmptyUser,
    EmptyWorkstation,
    EmptyBalance,
    EmptySource,
    WetUser,
    WetWorkstation,
    WetBalance,
    WetSource,
    DryUser,
    DryWorkstation,
    DryBalance,
    DrySource,
};
constexpr std::size_t kMeasurementFieldCount = 29;
// The fields every Quarvel wrote come first; those a later schema step added follow them.
constexpr std::size_t kBaseMeasurementFieldCount = 16;

// The stored fields, in the order in which the archive, its reports ("Daten") and its export
// list them. The datasets, the report rows and the export all read this one table.
const std::array<MeasurementField, kMeasurementFieldCount> &measurementFields();
// The table's row of `id`.
const MeasurementField &measurementField(MeasurementFieldId id);

// Adds the stored fields to `dataSet` in the table's order; `last` (if any) goes to the end
// instead.
void addMeasurementFields(DataSet *dataSet, const QString &last = QString());

// The largest length of a weighing's attribution columns (user, workstation, balance serial
// number); the source holds "balance" or "typed".
constexpr int kAttributionNameLength = 255;
constexpr int kBalanceSerialNumberLength = 64;
constexpr int kWeightSourceLength = 8;
