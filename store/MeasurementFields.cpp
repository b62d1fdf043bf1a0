// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MeasurementFields.h"

namespace {

const QString kWeightFormat = QStringLiteral("#0.000");
const QString kResultFormat = QStringLiteral("0.00");

} // namespace

const std::array<MeasurementField, kMeasurementFieldCount> &measurementFields() {
    static const std::array<MeasurementField, kMeasurementFieldCount> fields = {{
        {QStringLiteral("ID"), FieldType::Integer, 0, {}},
        {QStringLiteral("Barcode_schale"), FieldType::String, 32, {}},
        {QStringLiteral("Startzeit"), FieldType::DateTime, 0, {}},
        {QStringLiteral("Leergewicht"), FieldType::Float, 0, kWeightFormat},
        {QStringLiteral("Wiegezeit"), FieldType::DateTime, 0, {}},
        {QStringLiteral("Probename"), FieldType::String, 255, {}},
        {QStringLiteral("Nassgewicht"), FieldType::Float, 0, kWeightFormat},
        {QStringLiteral("Nasszeit"), FieldType::DateTime, 0, {}},
        {QStringLiteral("Trockengewicht"), FieldType::Float, 0, kWeightFormat},
        {QStringLiteral("Trockensubstanz"), FieldType::Float, 0, kResultFormat},
        {QStringLiteral("Trockenzeit"), FieldType::DateTime, 0, {}},
        {QStringLiteral("Wassergehalt"), FieldType::Float, 0, kResultFormat},
        {QStringLiteral("Feuchte"), FieldType::Float, 0, kResultFormat},
        {QStringLiteral("Zusatzdaten1"), FieldType::Memo, 0, {}},
        {QStringLiteral("Zusatzdaten2"), FieldType::Memo, 0, {}},
        {QStringLiteral("Status"), FieldType::SmallInt, 0, {}},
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
