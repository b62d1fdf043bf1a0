#include "ReportRows.h"

const QStringList &reportFieldNames() {
    static const QStringList names = {QStringLiteral("ID"),
                                      QStringLiteral("Barcode_schale"),
                                      QStringLiteral("Startzeit"),
                                      QStringLiteral("Leergewicht"),
                                      QStringLiteral("Wiegezeit"),
                                      QStringLiteral("Probename"),
                                      QStringLiteral("Nassgewicht"),
                                      QStringLiteral("Nasszeit"),
                                      QStringLiteral("Trockengewicht"),
                                      QStringLiteral("Trockensubstanz"),
                                      QStringLiteral("Trockenzeit"),
                                      QStringLiteral("Wassergehalt"),
                                      QStringLiteral("Feuchte"),
                                      QStringLiteral("Zusatzdaten1"),
                                      QStringLiteral("Zusatzdaten2"),
                                      QStringLiteral("Status")};
    return names;
}
