// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MeasurementFields.h"

namespace {

const QString kWeightFormat = QStringLiteral("#0.000");
const QString kResultFormat = QStringLiteral("0.00");

// The schema step that added the weighings' attribution columns.
constexpr int kAttributionSchemaVersion = 5;

// The `index`th attribution column: after the base columns and the method in both grids, hidden
// there.
MeasurementField attribution(const QString &name, int size, int index) {
    MeasurementField field{
        name, FieldType::String, size, {}, {17 + index, 80, false}, {16 + index, 80, false}, false};
    field.sinceSchemaVersion = kAttributionSchemaVersion;
    return field;
}

} // namespace

const std::array<MeasurementField, kMeasurementFieldCount> &measurementFields() {
    static const std::array<MeasurementField, kMeasurementFieldCount> fields = {{
        // name, type, size, display format, {active grid}, {archive grid}, editable in the archive
        {QStringLiteral("ID"), FieldType::Integer, 0, {}, {0, 87, false}, {0, 20}, false},
        {QStringLiteral("Barcode_schale"), FieldType::String, 32, {}, {6, 61}, {1, 80}, true},
        {QStringLiteral("Startzeit"), FieldType::DateTime, 0, {}, {5, 35}, {2, 46}, true},
        {QStringLiteral("Leergewicht"), FieldType::Float, 0, kWeightFormat, {7, 49}, {3, 63}, false},
        {QStringLiteral("Wiegezeit"), FieldType::DateTime, 0, {}, {10, 34, false}, {4, 52}, false},
        {QStringLiteral("Probename"), FieldType::String, 255, {}, {1, 86}, {5, 59}, true},
        {QStringLiteral("Nassgewicht"), FieldType::Float, 0, kWeightFormat, {8, 50}, {6, 65}, false},
        {QStringLiteral("Nasszeit"), FieldType::DateTime, 0, {}, {11, 46, false}, {7, 45}, false},
        {QStringLiteral("Trockengewicht"), FieldType::Float, 0, kWeightFormat, {9, 60}, {8, 80}, false},
        {QStringLiteral("Trockensubstanz"), FieldType::Float, 0, kResultFormat, {3, 66}, {9, 86}, true},
        {QStringLiteral("Trockenzeit"), FieldType::DateTime, 0, {}, {12, 50, false}, {10, 60}, false},
        {QStringLiteral("Wassergehalt"), FieldType::Float, 0, kResultFormat, {2, 87}, {11, 71}, false},
        {QStringLiteral("Feuchte"), FieldType::Float, 0, kResultFormat, {4, 35}, {12, 44}, false},
        {QStringLiteral("Zusatzdaten1"), FieldType::Memo, 0, {}, {13, 56}, {13, 71}, true},
        {QStringLiteral("Zusatzdaten2"), FieldType::Memo, 0, {}, {14, 59}, {14, 71}, true},
        // The archive's grid leaves the status out.
        {QStringLiteral("Status"), FieldType::SmallInt, 0, {}, {15, 47, false}, {}, false},
        // The drying method the measurement follows (empty: T1-T3 of config.ini); shown on request.
        {QStringLiteral("Methode"), FieldType::String, 64, {}, {16, 80, false}, {15, 80, false}, false, 4},
        // Who, where and with what each weighing was made: offered in both grids, hidden until a
        // user shows them; only a weighing writes them.
        attribution(QStringLiteral("LeerBenutzer"), kAttributionNameLength, 0),
        attribution(QStringLiteral("LeerArbeitsplatz"), kAttributionNameLength, 1),
        attribution(QStringLiteral("LeerWaage"), kBalanceSerialNumberLength, 2),
        attribution(QStringLiteral("LeerQuelle"), kWeightSourceLength, 3),
        attribution(QStringLiteral("NassBenutzer"), kAttributionNameLength, 4),
        attribution(QStringLiteral("NassArbeitsplatz"), kAttributionNameLength, 5),
        attribution(QStringLiteral("NassWaage"), kBalanceSerialNumberLength, 6),
        attribution(QStringLiteral("NassQuelle"), kWeightSourceLength, 7),
        attribution(QStringLiteral("TrockenBenutzer"), kAttributionNameLength, 8),
        attribution(QStringLiteral("TrockenArbeitsplatz"), kAttributionNameLength, 9),
        attribution(QStringLiteral("TrockenWaage"), kBalanceSerialNumberLength, 10),
        attribution(QStringLiteral("TrockenQuelle"), kWeightSourceLength, 11),
    }};
    return fields;
}

const MeasurementField &measurementField(MeasurementFieldId id) {
    return measurementFields().at(static_cast<std::size_t>(id));
}

void addMeasurementFields(DataSet *dataSet, const QString &last) {
    const auto add = [dataSet](const MeasurementField &spec) {
        DataField *field = dataSet->addField(spec.name, spec.type, spec.size);
        if (!spec.displayFormat.isEmpty())
            field->setDisplayFormat(spec.displayFormat);
        // An Access file the old program wrote lacks what a schema step added since.
        field->setOptionalColumn(spec.sinceSchemaVersion > 0);
        // The key is the database's to give.
        if (spec.name == QLatin1String("ID"))
            field->setReadOnly(true);
    };
    for (const MeasurementField &spec : measurementFields()) {
        if (spec.name != last)
            add(spec);
    }
    for (const MeasurementField &spec : measurementFields()) {
        if (spec.name == last)
            add(spec);
    }
}
