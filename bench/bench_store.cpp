// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the measurement store on a database filled by quarvel-admin (see
// bench/run-bench.sh): opening the active list, the archive query for one month and for
// everything since 2000 with a name pattern (until the first rows are there, and until all are),
// closing and starting it again, the main window's timer tick on the active rows, and the memory
// the month query takes. The first run in the process (cold) and the median of the repeats
// (warm) are printed apart; the month read beside the sqlite3 shell is timed as whole processes.
// The database given is only read: the save of a weighing runs on a scratch copy of the active
// rows (SQLite only). Prints figures; it never fails on a slow result.
//
//   bench_store --connection TEXT

#include "store/FieldFormats.h"
#include "store/MeasurementStore.h"
#include "store/Schema.h"
#include "support/Config.h"
#include "support/Exceptions.h"
#include "support/MessageService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

QTextStream out(stdout);

double rssMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

struct Figures {
    double median; // of the runs after the first (warm)
    double best;
    double worst;
    double first; // the first run in this process (cold)
};

Figures measure(int runs, const std::function<void()> &prepare, const std::function<void()> &body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        body();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    const double first = times.front();
    if (times.size() > 1)
        times.erase(times.begin());
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back(), first};
}

void report(const QString &what, const Figures &f, const QString &goal) {
    out << QStringLiteral("%1: cold %2 ms; warm median %3 ms (best %4, worst %5)  [goal %6]\n")
               .arg(what, -58)
               .arg(f.first, 0, 'f', 2)
               .arg(f.median, 0, 'f', 2)
               .arg(f.best, 0, 'f', 2)
               .arg(f.worst, 0, 'f', 2)
               .arg(goal);
    out.flush();
}

// Whole processes, one after the other, the first of each apart: the program's own month read
// (bench_store --read-month) and the sqlite3 shell running the same SQL.
Figures processes(int runs, const QString &program, const QStringList &arguments, const QByteArray &input) {
    return measure(
        runs, [] {},
        [&] {
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            process.start(program, arguments);
            if (!input.isEmpty())
                process.write(input);
            process.closeWriteChannel();
            process.waitForFinished(-1);
        });
}

QString sqlLiteral(const QVariant &value) {
    if (value.typeId() == QMetaType::QDateTime)
        return QLatin1Char('\'') + sqlDateTimeText(daysFromDateTime(value.toDateTime())) + QLatin1Char('\'');
    if (value.typeId() == QMetaType::QString)
        return QLatin1Char('\'') + value.toString().replace(QLatin1Char('\''), QStringLiteral("''")) +
               QLatin1Char('\'');
    return value.toString();
}

// The SQL with its placeholders replaced by the values bound, for the sqlite3 shell.
QString withLiterals(QString text, const QVariantList &slotValues) {
    int slot = 0;
    QString result;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char(':') && i + 1 < text.size() && text[i + 1].isDigit()) {
            int end = i + 1;
            while (end < text.size() && text[end].isDigit())
                ++end;
            result += sqlLiteral(slotValues.at(slot++));
            i = end - 1;
        } else {
            result += text[i];
        }
    }
    return result;
}

Figures shell(const QString &sqlite3, const QString &file, const QString &sql, int runs) {
    const QByteArray script = ".output /dev/null\n" + sql.toUtf8() + ";\n";
    return processes(runs, sqlite3, {QStringLiteral("-batch"), QStringLiteral("-readonly"), file}, script);
}

// The archive's month: from the first day of last month up to the first of this month.
QVariantList monthSlotValues() {
    const QDate today = QDate::currentDate();
    const QDate monthStart = QDate(today.year(), today.month(), 1).addMonths(-1);
    return {QDateTime(monthStart, QTime(0, 0)),
            QDateTime(monthStart.addMonths(1), QTime(0, 0)),
            0,
            999999999,
            QStringLiteral("%"),
            QStringLiteral("%"),
            QStringLiteral("%")};
}

// A fresh process that reads every row of the month through the archive dataset, as an export
// does, and ends: the whole process is what is timed.
int readMonth(const QString &connection) {
    MeasurementStore m;
    m.setConnectionString(connection);
    m.openConnection();
    DataSet *archive = &m.archive();
    const QVariantList slotValues = monthSlotValues();
    for (int i = 0; i < 6; ++i)
        archive->parameters().setValue(i, slotValues.at(i));
    archive->open();
    qint64 cells = 0;
    // Every cell of every row is read into the dataset's rows; the visit counts the set ones.
    archive->forEachStoredRow(DataSet::RowOrder::Dataset, [&cells](const RowValues &values) {
        for (int i = 0; i < values.size(); ++i)
            cells += values.isNull(i) ? 0 : 1;
        return true;
    });
    std::printf("%lld\n", static_cast<long long>(cells));
    return 0;
}

// A fresh process that holds every row of the month in plain (not windowed) datasets of the
// archive's fields and prints the resident bytes per row: what a second copy of the rows adds,
// so that the database's page cache and the statement, which the first one brought in, do not
// count.
int rowBytes(const QString &connection) {
    MeasurementStore m;
    m.setConnectionString(connection);
    m.openConnection();
    const DataSet *archive = &m.archive();
    const QVariantList slotValues = monthSlotValues();
    std::vector<std::unique_ptr<DataSet>> copies;
    std::vector<double> resident;
    for (int i = 0; i < 2; ++i) {
        auto plain = std::make_unique<DataSet>(QStringLiteral("Plain"));
        plain->setConnection(&m.connection());
        plain->setCommandText(archive->commandText());
        for (const DataField *field : archive->fields())
            plain->addField(field->fieldName(), field->dataType(), field->size(), field->calculated());
        for (int slot = 0; slot < 6; ++slot)
            plain->parameters().setValue(slot, slotValues.at(slot));
        plain->open();
        resident.push_back(rssMegabytes());
        copies.push_back(std::move(plain));
    }
    const int rows = copies.back()->recordCount();
    std::printf("%d %.0f\n", rows, rows > 0 ? (resident[1] - resident[0]) * 1024.0 * 1024.0 / rows : 0.0);
    return 0;
}

// The active rows of the database in a scratch SQLite file, for benchmarks that write.
QString scratchCopy(const QString &folder, MeasurementStore &m) {
    const QString file = folder + QStringLiteral("/scratch.db");
    {
        QSqlDatabase scratch =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("scratch"));
        scratch.setDatabaseName(file);
        scratch.open();
        createSchema(scratch);
        QSqlQuery read(m.connection().database());
        read.exec(QStringLiteral("SELECT Barcode_schale, Startzeit, Leergewicht, Wiegezeit, Status FROM "
                                 "Measurement WHERE Status IN (0,1,2,3)"));
        QSqlQuery write(scratch);
        scratch.transaction();
        write.prepare(QStringLiteral("INSERT INTO Measurement (Barcode_schale, Startzeit, Leergewicht, "
                                     "Wiegezeit, Status) VALUES (?, ?, ?, ?, ?)"));
        while (read.next()) {
            for (int c = 0; c < 5; ++c)
                write.addBindValue(read.value(c));
            write.exec();
        }
        scratch.commit();
        scratch.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("scratch"));
    return QStringLiteral("Driver=QSQLITE;Database=") + file;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString connection;
    bool readMonthOnly = false;
    bool rowBytesOnly = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--connection") && i + 1 < args.size())
            connection = args[i + 1];
        if (args[i] == QLatin1String("--read-month"))
            readMonthOnly = true;
        if (args[i] == QLatin1String("--row-bytes"))
            rowBytesOnly = true;
        if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            std::printf("Aufruf: bench_store --connection TEXT\n"
                        "  misst die Datenbank der Verbindung, ohne sie zu ändern\n");
            return 0;
        }
    }
    if (connection.isEmpty()) {
        std::fprintf(stderr, "Aufruf: bench_store --connection TEXT\n");
        return 2;
    }
    if (readMonthOnly || rowBytesOnly) {
        try {
            return readMonthOnly ? readMonth(connection) : rowBytes(connection);
        } catch (const Exception &error) {
            std::fprintf(stderr, "bench_store: %s\n", error.what());
            return 1;
        }
    }
    const double emptyProgram = rssMegabytes();

    try {
        MeasurementStore::setConfigFile(nullptr);
        MeasurementStore m;
        m.setConnectionString(connection);
        m.openConnection();
        const bool sqlite = m.connection().settings().isSqlite();
        {
            QSqlQuery count(m.connection().database());
            count.exec(
                QStringLiteral("SELECT SUM(CASE WHEN Status >= 4 THEN 1 ELSE 0 END), "
                               "SUM(CASE WHEN Status BETWEEN 0 AND 3 THEN 1 ELSE 0 END) FROM Measurement"));
            count.next();
            out << "Database: " << m.connection().describe() << "\n  " << count.value(0).toLongLong()
                << " finished, " << count.value(1).toLongLong() << " active measurements\n\n";
        }

        // A configuration with durations, as in the program, and the texts of the remaining time.
        class BenchConfig final : public IConfig {
        public:
            QString getConnectionString() override { return QString(); }
            double getT1() override { return 0.0625; }
            double getT2() override { return 1; }
            double getT3() override { return 1; }
            OleDateTime getLastFrom() override { return 0; }
            void setLastFrom(OleDateTime) override {}
            void refresh() override {}
            void writeFloat(const QString &, const QString &, double) override {}
        };
        MeasurementStore::setConfigFile(std::make_shared<BenchConfig>());
        m.updateStrings();

        DataSet *active = m.activeModel()->dataSet();
        report("Open the active measurements",
               measure(
                   21, [&] { active->close(); }, [&] { active->open(); }),
               "<= 50 ms");
        out << "  rows: " << active->recordCount() << "\n";

        // The timer tick: edit, calculateTime, post of the unchanged row (which recomputes the
        // calculated fields of every row).
        qint64 changesBefore = -1;
        auto totalChanges = [&]() -> qint64 {
            if (!sqlite)
                return -1;
            QSqlQuery query(m.connection().database());
            query.exec(QStringLiteral("SELECT total_changes()"));
            query.next();
            return query.value(0).toLongLong();
        };
        changesBefore = totalChanges();
        active->first();
        const quint64 passesBefore = active->calcPass();
        report(QStringLiteral("Timer tick on %1 active rows").arg(active->recordCount()),
               measure(
                   1001, [] {},
                   [&] {
                       // As the main window's tick: the post recomputes every row, so nothing
                       // computes them again.
                       active->edit();
                       m.calculateTime();
                       const quint64 pass = active->calcPass();
                       m.postActiveRow();
                       if (active->calcPass() == pass)
                           active->recalculateAll();
                   }),
               "<= 2 ms, no write");
        out << "  passes over all rows per tick: "
            << static_cast<double>(active->calcPass() - passesBefore) / 1001.0 << "\n";
        if (sqlite)
            out << "  rows written by 1001 ticks: " << (totalChanges() - changesBefore) << "\n";

        // One weighing saved: one transaction with the weight, its time and the status (the
        // override question answered Yes). Alternating values, so every save writes.
        QTemporaryDir scratchFolder;
        if (sqlite) {
            MeasurementStore scratch;
            scratch.setConnectionString(scratchCopy(scratchFolder.path(), m));
            scratch.openConnection();
            scratch.activeModel()->dataSet()->open();
            class Yes final : public IMessageService {
            public:
                bool askYesNo(const QString &) override { return true; }
                void showWarning(const QString &) override {}
                void showInformation(const QString &) override {}
                void showError(const QString &) override {}
            };
            const IMessageServicePtr before = setMessageService(std::make_shared<Yes>());
            int save = 0;
            scratch.activeModel()->dataSet()->first();
            report(QStringLiteral("One weighing saved (one transaction, scratch copy)"),
                   measure(
                       201, [] {},
                       [&] {
                           scratch.saveEmptyWeight(save++ % 2 == 0 ? 12.345 : 12.346, WeightSource::Balance,
                                                   RecordedWeight::Replace);
                       }),
                   "a few ms, one commit");
            setMessageService(before);
        } else {
            out << "One weighing saved: not measured on a server (it would change the database)\n";
        }

        // The archive query for the last whole month.
        const QDate today = QDate::currentDate();
        const QDate monthStart = QDate(today.year(), today.month(), 1).addMonths(-1);
        DataSet *archive = &m.archive();
        const QVariantList monthSlots = monthSlotValues();
        auto bind = [&](const QVariantList &slotValues) {
            archive->close();
            for (int i = 0; i < 6; ++i)
                archive->parameters().setValue(i, slotValues.at(i));
        };
        // Memory first, before repeated queries raise the high-water mark.
        const double beforeArchive = rssMegabytes();
        bind(monthSlots);
        archive->open();
        const double afterFirstRows = rssMegabytes();
        // Moved through to its end, as scrolling does: the window slides, the memory stays.
        archive->fetchAll();
        const double afterAllRows = rssMegabytes();
        int monthRows = 0;
        archive->forEachRow(DataSet::RowOrder::Dataset, [&monthRows](const QVector<QVariant> &) {
            ++monthRows;
            return true;
        });

        report(QStringLiteral("Archive, %1: until the first rows")
                   .arg(monthStart.toString(QStringLiteral("MM/yyyy"))),
               measure(
                   11, [&] { bind(monthSlots); }, [&] { archive->open(); }),
               sqlite ? "<= 100 ms" : "<= 50 ms");
        const Figures monthAll = measure(
            5, [&] { bind(monthSlots); },
            [&] {
                archive->open();
                archive->forEachRow(DataSet::RowOrder::Dataset,
                                    [](const QVector<QVariant> &) { return true; });
            });
        report("Archive, one month: all rows read (as an export)", monthAll, "");
        report("Archive, one month: moved through to the last row",
               measure(
                   5, [&] { bind(monthSlots); },
                   [&] {
                       archive->open();
                       archive->fetchAll();
                   }),
               "");
        {
            // What Qt SQL alone takes for the same rows: the floor under the dataset's own work.
            QString executed = MeasurementStore::archiveCommandText;
            if (sqlite)
                executed.replace(QStringLiteral("(id >= :3  and id <=:4)"),
                                 QStringLiteral("(+id >= :3  and +id <=:4)"));
            QueryParameters parameters;
            parameters.parse(executed);
            report("  Qt SQL alone, one month: next() and value() of all rows",
                   measure(
                       5, [] {},
                       [&] {
                           QSqlQuery query(m.connection().database());
                           query.setForwardOnly(true);
                           query.prepare(parameters.positionalText());
                           for (int i = 0; i < 7; ++i) {
                               QVariant v = monthSlots.at(i);
                               if (v.typeId() == QMetaType::QDateTime)
                                   v = sqlDateTimeText(daysFromDateTime(v.toDateTime()));
                               query.addBindValue(v);
                           }
                           query.exec();
                           qint64 sum = 0;
                           while (query.next())
                               for (int c = 0; c < 16; ++c)
                                   sum += query.value(c).isNull() ? 0 : 1;
                           if (sum == 0)
                               out << "no rows\n";
                       }),
                   "");
        }
        out << "  rows: " << monthRows << "\n";

        const QVariantList sinceSlots = {QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
                                         QDateTime(today.addDays(1), QTime(0, 0)),
                                         0,
                                         999999999,
                                         QStringLiteral("Mais%"),
                                         QStringLiteral("%"),
                                         QStringLiteral("%")};
        report("Archive since 2000, name \"Mais%\": until the first rows",
               measure(
                   5, [&] { bind(sinceSlots); }, [&] { archive->open(); }),
               sqlite ? "<= 300 ms" : "<= 100 ms");
        report("Archive since 2000, name \"Mais%\": Start again (close, open)",
               measure(
                   5, [] {},
                   [&] {
                       archive->close();
                       archive->open();
                   }),
               "<= 50 ms");
        report("Archive since 2000, name \"Mais%\": closing after the first rows",
               measure(
                   5, [&] { archive->open(); }, [&] { archive->close(); }),
               "<= 50 ms");
        report("Archive since 2000, name \"Mais%\": Last",
               measure(
                   5,
                   [&] {
                       bind(sinceSlots);
                       archive->open();
                   },
                   [&] { archive->last(); }),
               "<= 200 ms");
        report("Archive since 2000, name \"Mais%\": moved through to the last row",
               measure(
                   1, [&] { bind(sinceSlots); },
                   [&] {
                       archive->open();
                       archive->fetchAll();
                   }),
               "");
        out << "  rows held at the end: " << archive->recordCount() << "; memory above the empty program "
            << QString::number(rssMegabytes() - emptyProgram, 'f', 1) << " MB\n";
        archive->close();

        if (sqlite) {
            const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
            if (sqlite3.isEmpty()) {
                out << "sqlite3 shell not found; no comparison\n";
            } else {
                QString executed = MeasurementStore::archiveCommandText;
                executed.replace(QStringLiteral("(id >= :3  and id <=:4)"),
                                 QStringLiteral("(+id >= :3  and +id <=:4)"));
                const QString file = m.connection().settings().database;
                const QString sql = withLiterals(executed, monthSlots);
                // Whole processes side by side, alternating, so neither profits from the other's
                // cache alone.
                Figures own{};
                Figures shellRun{};
                QList<double> ownRuns;
                QList<double> shellRuns;
                const QString self = QCoreApplication::applicationFilePath();
                for (int i = 0; i < 7; ++i) {
                    own = processes(
                        1, self, {QStringLiteral("--connection"), connection, QStringLiteral("--read-month")},
                        QByteArray());
                    shellRun = shell(sqlite3, file, sql, 1);
                    ownRuns << own.first;
                    shellRuns << shellRun.first;
                }
                const double ownFirst = ownRuns.first();
                const double shellFirst = shellRuns.first();
                std::sort(ownRuns.begin(), ownRuns.end());
                std::sort(shellRuns.begin(), shellRuns.end());
                out << QStringLiteral(
                           "Month, all %1 rows, whole processes: bench_store --read-month first %2 ms, "
                           "median %3 ms; sqlite3 shell first %4 ms, median %5 ms; ratio of medians "
                           "%6  [goal <= 1.3]\n")
                           .arg(monthRows)
                           .arg(ownFirst, 0, 'f', 1)
                           .arg(ownRuns.at(ownRuns.size() / 2), 0, 'f', 1)
                           .arg(shellFirst, 0, 'f', 1)
                           .arg(shellRuns.at(shellRuns.size() / 2), 0, 'f', 1)
                           .arg(ownRuns.at(ownRuns.size() / 2) / shellRuns.at(shellRuns.size() / 2), 0, 'f',
                                2);
                Q_UNUSED(monthAll)
            }
        }
        {
            // In a fresh process each time, so that nothing freed before is counted.
            QList<double> perRow;
            int rows = 0;
            for (int i = 0; i < 3; ++i) {
                QProcess process;
                process.start(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("--connection"), connection, QStringLiteral("--row-bytes")});
                process.waitForFinished(-1);
                const QList<QByteArray> parts = process.readAllStandardOutput().trimmed().split(' ');
                if (parts.size() == 2) {
                    rows = parts.at(0).toInt();
                    perRow << parts.at(1).toDouble();
                }
            }
            std::sort(perRow.begin(), perRow.end());
            if (!perRow.isEmpty())
                out << QStringLiteral("Rows held in memory: %1 rows of the month, %2 bytes per row "
                                      "(resident, median of %3 fresh processes)\n")
                           .arg(rows)
                           .arg(perRow.at(perRow.size() / 2), 0, 'f', 0)
                           .arg(perRow.size());
        }
        out << QStringLiteral(
                   "\nMemory above the empty program (%1 MB resident): with the active list open "
                   "%2 MB; after the month query's first rows %3 MB; with all %4 rows of the month "
                   "%5 MB  [goal <= 100 MB]\n")
                   .arg(emptyProgram, 0, 'f', 1)
                   .arg(beforeArchive - emptyProgram, 0, 'f', 1)
                   .arg(afterFirstRows - emptyProgram, 0, 'f', 1)
                   .arg(monthRows)
                   .arg(afterAllRows - emptyProgram, 0, 'f', 1);
        out.flush();
    } catch (const Exception &error) {
        std::fprintf(stderr, "bench_store: %s\n", error.what());
        return 1;
    }
    return 0;
}
