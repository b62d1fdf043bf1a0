#include "store/MeasurementFields.h"

namespace {

const QString kWeightFormat = QStringLiteral("#0.000");
const QString kResultFormat = QStringLiteral("0.00");

} // namespace

const std::array<MeasurementField, 16> &measurementFields() {
    static const std::array<MeasurementField, 16> fields = {{
        {QStringLiteral("ID"), TFieldType::Integer, 0, {}},
        {QStringLiteral("Barcode_schale"), TFieldType::String, 32, {}},
        {QStringLiteral("Startzeit"), TFieldType::DateTime, 0, {}},
        {QStringLiteral("Leergewicht"), TFieldType::Float, 0, kWeightFormat},
        {QStringLiteral("Wiegezeit"), TFieldType::DateTime, 0, {}},
        {QStringLiteral("Probename"), TFieldType::String, 255, {}},
        {QStringLiteral("Nassgewicht"), TFieldType::Float, 0, kWeightFormat},
        {QStringLiteral("Nasszeit"), TFieldType::DateTime, 0, {}},
        {QStringLiteral("Trockengewicht"), TFieldType::Float, 0, kWeightFormat},
        {QStringLiteral("Trockensubstanz"), TFieldType::Float, 0, kResultFormat},
        {QStringLiteral("Trockenzeit"), TFieldType::DateTime, 0, {}},
        {QStringLiteral("Wassergehalt"), TFieldType::Float, 0, kResultFormat},
        {QStringLiteral("Feuchte"), TFieldType::Float, 0, kResultFormat},
        {QStringLiteral("Zusatzdaten1"), TFieldType::Memo, 0, {}},
        {QStringLiteral("Zusatzdaten2"), TFieldType::Memo, 0, {}},
        {QStringLiteral("Status"), TFieldType::SmallInt, 0, {}},
    }};
    return fields;
}

void addMeasurementFields(TDataSet *dataSet, const QString &last) {
    const auto add = [dataSet](const MeasurementField &spec) {
        TField *field = dataSet->addField(spec.name, spec.type, spec.size);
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
