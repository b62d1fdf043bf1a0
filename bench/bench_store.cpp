// Benchmarks of the measurement store on a database filled by quarvel-admin (see
// bench/run-bench.sh): opening the active list, the archive query for one month and for
// everything since 2000 with a name pattern (until the first rows are there, and until all are),
// the main window's timer tick on the active rows, and the memory the month query takes.
// Prints figures; it never fails on a slow result.

#include "store/FieldFormats.h"
#include "store/dmMeasurement.h"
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
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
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
    double median;
    double best;
    double worst;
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
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

void report(const QString &what, const Figures &f, const QString &goal) {
    out << QStringLiteral("%1: median %2 ms (best %3, worst %4)  [goal %5]\n")
               .arg(what, -58)
               .arg(f.median, 0, 'f', 2)
               .arg(f.best, 0, 'f', 2)
               .arg(f.worst, 0, 'f', 2)
               .arg(goal);
    out.flush();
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
    return measure(
        runs, [] {},
        [&] {
            QProcess process;
            process.start(sqlite3, {QStringLiteral("-batch"), file});
            process.write(script);
            process.closeWriteChannel();
            process.waitForFinished(-1);
        });
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString connection;
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--connection"))
            connection = args[i + 1];
    if (connection.isEmpty()) {
        std::fprintf(stderr, "Aufruf: bench_store --connection TEXT\n");
        return 2;
    }
    const double emptyProgram = rssMegabytes();

    try {
        TMeasurementDataModule::SetConfigFile(nullptr);
        TMeasurementDataModule m;
        m.SetConnectionString(connection);
        m.ADOAccessConnection->Open();
        const bool sqlite = m.ADOAccessConnection->settings().isSqlite();
        {
            QSqlQuery count(m.ADOAccessConnection->database());
            count.exec(
                QStringLiteral("SELECT SUM(CASE WHEN Status >= 4 THEN 1 ELSE 0 END), "
                               "SUM(CASE WHEN Status BETWEEN 0 AND 3 THEN 1 ELSE 0 END) FROM Measurement"));
            count.next();
            out << "Database: " << m.ADOAccessConnection->describe() << "\n  " << count.value(0).toLongLong()
                << " finished, " << count.value(1).toLongLong() << " active measurements\n\n";
        }

        // A configuration with durations, as in the program, and the texts of the remaining time.
        class BenchConfig final : public IConfig {
        public:
            QString getConnectionString() override { return QString(); }
            double getT1() override { return 0.0625; }
            double getT2() override { return 1; }
            double getT3() override { return 1; }
            TDateTime getLastFrom() override { return 0; }
            void setLastFrom(TDateTime) override {}
            void RefreshData() override {}
            void WriteFloat(const QString &, const QString &, double) override {}
        };
        TMeasurementDataModule::SetConfigFile(std::make_shared<BenchConfig>());
        m.UpdateStrings();

        TDataSet *active = m.ADOMeasurementDataSet;
        report("Open the active measurements",
               measure(
                   21, [&] { active->Close(); }, [&] { active->Open(); }),
               "<= 50 ms");
        out << "  rows: " << active->RecordCount() << "\n";

        // The timer tick: edit, CalculateTime, post of the unchanged row (which recomputes the
        // calculated fields of every row).
        qint64 changesBefore = -1;
        auto totalChanges = [&]() -> qint64 {
            if (!sqlite)
                return -1;
            QSqlQuery query(m.ADOAccessConnection->database());
            query.exec(QStringLiteral("SELECT total_changes()"));
            query.next();
            return query.value(0).toLongLong();
        };
        changesBefore = totalChanges();
        active->First();
        report(QStringLiteral("Timer tick on %1 active rows").arg(active->RecordCount()),
               measure(
                   1001, [] {},
                   [&] {
                       active->Edit();
                       m.CalculateTime();
                       active->Post();
                   }),
               "<= 2 ms, no write");
        if (sqlite)
            out << "  rows written by 1001 ticks: " << (totalChanges() - changesBefore) << "\n";

        // One weighing saved: one transaction with the weight, its time and the status (the
        // override question answered Yes). Alternating values, so every save writes.
        {
            class Yes final : public IMessageService {
            public:
                bool askYesNo(const QString &) override { return true; }
                void showWarning(const QString &) override {}
                void showInformation(const QString &) override {}
                void showError(const QString &) override {}
            };
            const IMessageServicePtr before = setMessageService(std::make_shared<Yes>());
            int save = 0;
            active->First();
            report(QStringLiteral("One weighing saved (one transaction)"),
                   measure(
                       201, [] {}, [&] { m.SaveEmptyWeight(save++ % 2 == 0 ? 12.345 : 12.346); }),
                   "a few ms, one commit");
            setMessageService(before);
        }

        // The archive query for the last whole month.
        const QDate today = QDate::currentDate();
        const QDate monthStart = QDate(today.year(), today.month(), 1).addMonths(-1);
        const QDateTime from(monthStart, QTime(0, 0));
        const QDateTime until(monthStart.addMonths(1), QTime(0, 0));
        TDataSet *archive = m.ADOArchiveMeasurements;
        const QVariantList monthSlots = {
            from, until, 0, 999999999, QStringLiteral("%"), QStringLiteral("%"), QStringLiteral("%")};
        auto bind = [&](const QVariantList &slotValues) {
            archive->Close();
            for (int i = 0; i < 6; ++i)
                archive->Parameters().setValue(i, slotValues.at(i));
        };
        // Memory first, before repeated queries raise the high-water mark.
        const double beforeArchive = rssMegabytes();
        bind(monthSlots);
        archive->Open();
        const double afterFirstRows = rssMegabytes();
        archive->fetchAll();
        const double afterAllRows = rssMegabytes();
        const int monthRows = archive->RecordCount();

        report(QStringLiteral("Archive, %1: until the first rows")
                   .arg(monthStart.toString(QStringLiteral("MM/yyyy"))),
               measure(
                   11, [&] { bind(monthSlots); }, [&] { archive->Open(); }),
               "<= 100 ms");
        const Figures monthAll = measure(
            5, [&] { bind(monthSlots); },
            [&] {
                archive->Open();
                archive->fetchAll();
            });
        report("Archive, one month: all rows", monthAll, "");
        {
            // What Qt SQL alone takes for the same rows: the floor under the dataset's own work.
            QString executed = TMeasurementDataModule::archiveCommandText;
            if (sqlite)
                executed.replace(QStringLiteral("(id >= :3  and id <=:4)"),
                                 QStringLiteral("(+id >= :3  and +id <=:4)"));
            TParameters parameters;
            parameters.parse(executed);
            report("  Qt SQL alone, one month: next() and value() of all rows",
                   measure(
                       5, [] {},
                       [&] {
                           QSqlQuery query(m.ADOAccessConnection->database());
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
        out << "  rows: " << archive->RecordCount() << "\n";

        const QVariantList sinceSlots = {QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
                                         QDateTime(today.addDays(1), QTime(0, 0)),
                                         0,
                                         999999999,
                                         QStringLiteral("Mais%"),
                                         QStringLiteral("%"),
                                         QStringLiteral("%")};
        report("Archive since 2000, name \"Mais%\": until the first rows",
               measure(
                   5, [&] { bind(sinceSlots); }, [&] { archive->Open(); }),
               "<= 300 ms");
        report("Archive since 2000, name \"Mais%\": all rows",
               measure(
                   1, [&] { bind(sinceSlots); },
                   [&] {
                       archive->Open();
                       archive->fetchAll();
                   }),
               "");
        out << "  rows: " << archive->RecordCount() << "\n";
        archive->Close();

        if (sqlite) {
            const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
            if (sqlite3.isEmpty()) {
                out << "sqlite3 shell not found; no comparison\n";
            } else {
                QString executed = TMeasurementDataModule::archiveCommandText;
                executed.replace(QStringLiteral("(id >= :3  and id <=:4)"),
                                 QStringLiteral("(+id >= :3  and +id <=:4)"));
                const QString file = m.ADOAccessConnection->settings().database;
                const Figures asRun = shell(sqlite3, file, withLiterals(executed, monthSlots), 5);
                report("sqlite3 shell, one month, the SQL as run: all rows", asRun, "");
                report("sqlite3 shell, one month, the command text: all rows",
                       shell(sqlite3, file,
                             withLiterals(TMeasurementDataModule::archiveCommandText, monthSlots), 3),
                       "");
                out << QStringLiteral("  all rows of the month, store / shell: %1\n")
                           .arg(monthAll.median / asRun.median, 0, 'f', 2);
            }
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
