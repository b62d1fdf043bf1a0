// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the audit trail: a weighing with its audit rows through the real store (each of
// create, empty, wet and dry weight: the triggers write the rows, the store seals them before the
// commit), and `verify` walking a chain of many rows. Prints min / median / max and the machine's
// load; it never fails on a slow result.
//
//   bench_audit [--connection TEXT] [--weighings N] [--trail-rows N]
//
// Without --connection a scratch SQLite file is used; a PostgreSQL connection string names a
// database whose Quarvel tables are dropped and made again.

#include "store/AuditTrail.h"
#include "store/MeasurementStore.h"
#include "store/Schema.h"
#include "support/Config.h"
#include "support/MessageService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <vector>

namespace {

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly)
               ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
               : QStringLiteral("?");
}

double processCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void print(const char *what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("  %-34s min %8.3f  median %8.3f  max %8.3f ms  (%zu runs, load %s)\n", what, times.front(),
                times[times.size() / 2], times.back(), times.size(), qPrintable(loadAverage()));
}

// The three step times of config.ini; the benchmark's weighings do not wait for them.
class BenchConfig final : public IConfig {
public:
    QString getConnectionString() override { return {}; }
    double getT1() override { return 0.001; }
    double getT2() override { return 0.001; }
    double getT3() override { return 0.001; }
    OleDateTime getLastFrom() override { return 0; }
    void setLastFrom(OleDateTime) override {}
    void refresh() override {}
    void writeFloat(const QString &, const QString &, double) override {}
};

void exec(QSqlDatabase db, const QString &sql) {
    QSqlQuery query(db);
    if (!query.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
}

// A fresh schema in `db`: on PostgreSQL Quarvel's objects are dropped first.
void freshSchema(QSqlDatabase db) {
    if (db.driverName() == QLatin1String("QPSQL"))
        for (const char *sql : {"DROP TABLE IF EXISTS audittrail", "DROP TABLE IF EXISTS dryweighing",
                                "DROP TABLE IF EXISTS method", "DROP TABLE IF EXISTS measurement",
                                "DROP TABLE IF EXISTS schemaversion",
                                "DROP FUNCTION IF EXISTS quarvel_audit_measurement() CASCADE",
                                "DROP FUNCTION IF EXISTS quarvel_audit_refuse() CASCADE",
                                "DROP FUNCTION IF EXISTS quarvel_audit_setting(text)"})
            exec(db, QString::fromLatin1(sql));
    createSchema(db);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString connection;
    int weighings = 200;
    qint64 trailRows = 1000000;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--connection"))
            connection = args[i + 1];
        else if (args[i] == QLatin1String("--weighings"))
            weighings = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--trail-rows"))
            trailRows = args[i + 1].toLongLong();
    }
    QTemporaryDir scratch;
    if (connection.isEmpty())
        connection =
            QStringLiteral("Driver=QSQLITE;Database=") + scratch.filePath(QStringLiteral("audit.db"));

    MeasurementStore::setConfigFile(std::make_shared<BenchConfig>());
    MeasurementStore store;
    store.setConnectionString(connection);
    store.connection().setCreateMissingDatabase(true);
    store.connection().setCheckSchema(false);
    store.openConnection();
    QSqlDatabase db = store.connection().database();
    freshSchema(db);
    store.open();
    std::printf("bench_audit on %s (%s)\n", qPrintable(db.driverName()),
                qPrintable(store.connection().describe()));

    // Each step of a dish, timed from the call to the committed, sealed row.
    std::map<const char *, std::vector<double>> times;
    const auto timed = [&times](const char *step, const std::function<void()> &work) {
        QElapsedTimer timer;
        timer.start();
        work();
        times[step].push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    };
    for (int i = 0; i < weighings; ++i) {
        const QString barcode = QStringLiteral("B%1").arg(i);
        timed("create (1 audit row)", [&] { store.createMeasurement(barcode); });
        timed("empty weight (3 audit rows)",
              [&] { store.saveEmptyWeight(10.0 + i * 0.001, WeightSource::Balance); });
        timed("wet weight (4 audit rows)", [&] {
            store.saveWetWeight(20.0 + i * 0.001, QStringLiteral("Weizen"), WeightSource::TypedByHand);
        });
        timed("dry weight (6 audit rows)",
              [&] { store.saveDryWeight(17.0 + i * 0.001, WeightSource::Balance); });
    }
    std::printf("A weighing with its audit rows (%d dishes):\n", weighings);
    for (const auto &[step, values] : times)
        print(step, values);

    // A long chain: rows as the triggers write them, sealed a batch at a time as the program does.
    QElapsedTimer fill;
    fill.start();
    const qint64 batch = 50000;
    for (qint64 done = 0; done < trailRows; done += batch) {
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO AuditTrail (UserName, Workstation, Action, MeasurementID, "
                                      "Barcode, Field, OldValue, NewValue, Reason, Source) VALUES "
                                      "('anna', 'waage-3', 'change', ?, ?, 'Leergewicht', '10.0', ?, NULL, "
                                      "'balance')"));
        for (qint64 i = done; i < std::min(trailRows, done + batch); ++i) {
            insert.bindValue(0, i);
            insert.bindValue(1, QStringLiteral("B%1").arg(i));
            insert.bindValue(2, QString::number(10.0 + static_cast<double>(i % 1000) / 1000.0));
            if (!insert.exec())
                qFatal("insert: %s", qPrintable(insert.lastError().text()));
        }
        finishAuditedWrite(db);
        db.commit();
    }
    std::printf("Filled and sealed %lld audit rows in %.1f s\n", static_cast<long long>(trailRows),
                static_cast<double>(fill.elapsed()) / 1000.0);
    std::vector<double> verify;
    std::vector<double> verifyCpu;
    qint64 sealed = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = processCpuMilliseconds();
        const AuditVerification check = verifyAuditTrail(db);
        verify.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        verifyCpu.push_back(processCpuMilliseconds() - cpuBefore);
        sealed = check.sealedRows;
        if (check.outcome != AuditVerification::Intact)
            std::printf("  verify did not find the chain intact (outcome %d)\n", int(check.outcome));
    }
    std::printf("audit verify over %lld sealed rows:\n", static_cast<long long>(sealed));
    print("verify (wall clock)", verify);
    // On a shared machine the wall clock waits for the other processes; the CPU time does not.
    print("verify (CPU time of the process)", verifyCpu);
    return 0;
}
