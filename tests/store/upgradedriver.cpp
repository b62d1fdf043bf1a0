// SPDX-License-Identifier: GPL-3.0-or-later
// A test-only program that upgrades a database and dies inside the upgrade's transaction, after
// every step has run, the way a power cut or a killed process would end it.
//   quarvel-test-upgradedriver CONNECTION
// Exits 9 from inside the transaction; 1 when the upgrade failed before getting there.
#include "store/Schema.h"
#include "store/SqlConnection.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    try {
        SqlConnection connection;
        connection.setConnectionString(QString::fromLocal8Bit(argv[1]));
        connection.setCheckSchema(false);
        connection.open();
        QVector<SchemaStep> steps = schemaSteps();
        SchemaStep last;
        last.version = steps.last().version + 1;
        last.after = [](QSqlDatabase) {
            std::printf("killed after step %d\n", currentSchemaVersion() + 1);
            std::fflush(stdout);
            std::_Exit(9);
        };
        steps << last;
        upgradeSchema(connection.database(), steps);
    } catch (const DatabaseError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
    }
    return 1;
}
