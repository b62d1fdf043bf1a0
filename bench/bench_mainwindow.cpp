// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's costs on a realistic database: start-up until the active list has been painted
// in an exposed window, the one-second timer tick with the grid's repaint (in the process, and as
// CPU per second of a running window read from outside the process), and a balance line's way
// into the database through a real empty-weight window.
//
//     QUARVEL_HOME=<folder with config.ini and a database from "quarvel-admin generate
//         --finished 1000000 --active 500"> QT_QPA_PLATFORM=offscreen build/bin/bench_mainwindow
//
// The folder is only read: the window runs in a scratch program folder with a copy of config.ini
// and, for an SQLite database, a copy of the database (the balance line writes). Paint events of
// the grid are counted and printed, so a figure without painting shows as such. Prints its
// figures; it asserts nothing.
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "app/QuarvelProgram.h"
#include "app/RibbonIcons.h"
#include "balance/PseudoTerminal.h"
#include "bench/PaintCounter.h"
#include "dialogs/EmptyWeightDialog.h"
#include "i18n/LanguageModule.h"
#include "store/ConnectionString.h"
#include "store/DataSet.h"
#include "store/MeasurementStore.h"
#include "support/Clock.h"
#include "support/ProgramFolders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

void report(const char *what, const std::vector<double> &ms, const char *goal) {
    std::printf("%-46s median %8.3f ms   p99 %8.3f ms   max %8.3f ms   (%zu runs; goal %s)\n", what,
                percentile(ms, 0.5), percentile(ms, 0.99), percentile(ms, 1.0), ms.size(), goal);
    std::fflush(stdout);
}

void waitUntil(const std::function<bool()> &done) {
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The given program folder's config.ini (and an SQLite database named in it) in a scratch
// folder, which becomes the program directory. False when the folder cannot be copied.
bool scratchProgramFolder(const QString &given, const QString &scratch, bool &copiedDatabase) {
    QFile config(QDir(given).filePath(QStringLiteral("config.ini")));
    if (!config.open(QIODevice::ReadOnly))
        return false;
    QStringList lines = QString::fromUtf8(config.readAll()).split(QLatin1Char('\n'));
    copiedDatabase = false;
    for (QString &line : lines) {
        if (!line.trimmed().startsWith(QLatin1String("ConnectionString="), Qt::CaseInsensitive))
            continue;
        const QString text = line.section(QLatin1Char('='), 1).trimmed();
        const ConnectionSettings settings = parseConnectionString(text, given);
        if (settings.isSqliteFile()) {
            const QString copy = QDir(scratch).filePath(QStringLiteral("measurement.db"));
            if (!QFile::copy(settings.database, copy))
                return false;
            line = QStringLiteral("ConnectionString=Driver=QSQLITE;Database=measurement.db");
            copiedDatabase = true;
        }
    }
    // The language file of the folder, if it has one, so the window shows its texts.
    QFile::copy(QDir(given).filePath(QStringLiteral("quarvel.sil")),
                QDir(scratch).filePath(QStringLiteral("quarvel.sil")));
    QFile out(QDir(scratch).filePath(QStringLiteral("config.ini")));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(lines.join(QLatin1Char('\n')).toUtf8());
    return true;
}

struct Window {
    QuarvelProgram program;
    MainWindow &form = program.form();
    MeasurementStore &store = program.store();
    PaintCounter *paints = nullptr;

    // Shown, exposed and painted with the active list: what start-up means to the user.
    void start() {
        paints = new PaintCounter(form.activeView->viewport());
        form.resize(1280, 720);
        form.show();
        waitUntil(
            [this] { return form.windowHandle() && form.windowHandle()->isExposed() && paints->count > 0; });
    }
};

// The wall clock moved on by whole seconds, one per timer tick: ticks run back to back here, and
// each must see the next second as the window's timer does (the remaining times change).
class SteppingClock final : public Clock {
public:
    QDateTime now() const override { return _start.addSecs(seconds); }
    quint32 tickCount() const override { return static_cast<quint32>(seconds * 1000); }
    qint64 seconds = 0;

private:
    QDateTime _start = QDateTime::currentDateTime();
};

// CPU time of a process in milliseconds, as /proc tells it.
double cpuMilliseconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The window running on its own with its timer for `seconds`: what an observer outside sees.
int runTicking(int seconds) {
    Window window;
    window.start();
    // As in the in-process figure: the rows that count down on screen.
    window.form.activeView->scrollToBottom();
    QApplication::processEvents();
    int ticks = 0;
    QObject::connect(window.form.tickTimer, &QTimer::timeout, [&ticks] { ++ticks; });
    const int paintsBefore = window.paints->count;
    std::printf("ready %d\n", window.store.activeModel()->dataSet()->recordCount());
    std::fflush(stdout);
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
    std::printf("ticks %d paints %d\n", ticks, window.paints->count - paintsBefore);
    std::fflush(stdout);
    window.form.close();
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::printf("Aufruf: QUARVEL_HOME=ORDNER bench_mainwindow [--ticks-only] [--outside-seconds N]\n"
                    "  misst Start, Zeitgeber und Waagenzeile des Hauptfensters; ORDNER bleibt unverändert\n"
                    "  --ticks-only: nur Start und Zeitgeber (zum Messen mit einem Profiler)\n"
                    "  --outside-seconds N: so lange läuft das Fenster für die CPU-Messung von außen (61)\n");
        return 0;
    }
    if (args.size() > 2 && args.at(1) == QLatin1String("--ticking"))
        return runTicking(args.at(2).toInt());
    if (qEnvironmentVariableIsEmpty("QUARVEL_HOME")) {
        std::fprintf(stderr, "Set QUARVEL_HOME to a program directory with config.ini and a database.\n");
        return 2;
    }
    QTemporaryDir scratch;
    bool copiedDatabase = false;
    if (!scratchProgramFolder(qEnvironmentVariable("QUARVEL_HOME"), scratch.path(), copiedDatabase)) {
        std::fprintf(stderr, "Cannot copy the program folder into %s.\n", qPrintable(scratch.path()));
        return 2;
    }
    qputenv("QUARVEL_HOME", scratch.path().toLocal8Bit());
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());

    PseudoTerminal balance;
    {
        QFile comport(programFilePath(QStringLiteral("comport.ini")));
        if (!comport.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 2;
        comport.write("[]\nPort=" + balance.portName().toUtf8() + "\n");
    }

    // Start-up: the window, the modules, the first show until the active list has been painted.
    QElapsedTimer clock;
    clock.start();
    Window window;
    window.start();
    MainWindow &form = window.form;
    MeasurementStore &store = window.store;
    const double startup = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf("start-up to the painted window with %d active rows: %.1f ms, %d paint events of the grid "
                "(goal <= 500 ms; in-process, without loading the executable)\n",
                store.activeModel()->dataSet()->recordCount(), startup, window.paints->count);
    std::fflush(stdout);
    form.tickTimer->stop(); // the benchmark ticks by itself

    // One tick: edit, remaining time, post of the unchanged row, the rows on screen recomputed, and
    // the grid painted by the event loop as after a real tick, one second later than the last.
    auto clock1s = std::make_shared<SteppingClock>();
    store.setClock(clock1s);
    // The last rows on screen: the ones that wait for a weighing count down (the first ones of a
    // generated database wait for their empty weight, which has no remaining time).
    GridTableView *grid = form.activeView;
    grid->scrollToBottom();
    QApplication::processEvents();
    const int firstShown = grid->rowAt(0);
    const int lastShown = grid->rowAt(grid->viewport()->height() - 1);
    std::vector<double> ticks;
    const quint64 passesBefore = store.activeModel()->dataSet()->calcPass();
    const int paintsBefore = window.paints->count;
    for (int i = 0; i < 300; ++i) {
        ++clock1s->seconds;
        clock.restart();
        form.tick();
        QApplication::processEvents();
        ticks.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    report("timer tick with the grid's repaint", ticks, "<= 2 ms");
    store.setClock(nullptr);
    std::printf(
        "  300 ticks, one second apart on the store's clock, rows %d to %d on screen: %d paint "
        "events of the grid, %llu calculation passes (each over the rows on screen and the current one)\n",
        firstShown, lastShown < 0 ? grid->model()->rowCount() - 1 : lastShown,
        window.paints->count - paintsBefore,
        static_cast<unsigned long long>(store.activeModel()->dataSet()->calcPass() - passesBefore));
    // Only the ticks, for a profiler: "perf record bench_mainwindow --ticks-only".
    if (args.contains(QStringLiteral("--ticks-only"))) {
        form.close();
        return 0;
    }

    // The same window in a process of its own, its timer ticking: CPU per second seen from outside.
    {
        // The system counts CPU time in 10 ms steps: a minute keeps that below 0.2 ms per second.
        const int at = static_cast<int>(args.indexOf(QStringLiteral("--outside-seconds")));
        const int seconds = at > 0 && at + 1 < args.size() ? std::max(3, args.at(at + 1).toInt()) : 61;
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--ticking"), QString::number(seconds)});
        child.waitForStarted(-1);
        QByteArray ready;
        while (!ready.contains('\n') && child.waitForReadyRead(60000))
            ready += child.readLine();
        const double cpuStart = cpuMilliseconds(child.processId());
        QElapsedTimer wall;
        wall.start();
        QThread::msleep(static_cast<unsigned long>((seconds - 1) * 1000));
        const double cpuEnd = cpuMilliseconds(child.processId());
        const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        child.waitForFinished(-1);
        const QByteArray rest = child.readAllStandardOutput().trimmed();
        std::printf("running window (%s): %.2f ms CPU per second over %.1f s (counted in 10 ms steps: "
                    "+-%.2f), %s (goal <= 2 ms per tick)\n",
                    ready.trimmed().constData(), (cpuEnd - cpuStart) / elapsed, elapsed, 10.0 / elapsed,
                    rest.constData());
        std::fflush(stdout);
    }

    // A balance line into the database through a real empty-weight window (a scratch copy).
    if (!copiedDatabase) {
        std::printf("balance line to the row committed: not measured (it would change the given database)\n");
        form.close();
        return 0;
    }
    std::vector<double> saves;
    int lost = 0;
    for (int i = 0; i < 30; ++i) {
        store.createMeasurement(QStringLiteral("BENCH%1").arg(i));
        EmptyWeightDialog dialog(&store, &form);
        dialog.open();
        // Give the reader time to open the port and wait for a line.
        QElapsedTimer settle;
        settle.start();
        waitUntil([&settle] { return settle.elapsed() > 300; });
        bool finished = false;
        QObject::connect(&dialog, &QDialog::finished, &dialog, [&finished] { finished = true; });
        clock.restart();
        balance.write(QByteArray("ST,+000") + QByteArray::number(10 + i) + ".500  g\r\n");
        // A line that is not saved within ten seconds counts as lost, not as a time.
        waitUntil([&finished, &clock] { return finished || clock.elapsed() > 10000; });
        if (!finished) {
            ++lost;
            dialog.reject();
            continue;
        }
        saves.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    if (!saves.empty())
        report("balance line to the row committed", saves, "median <= 120 ms");
    std::printf("  balance lines not saved within 10 s: %d of 30\n", lost);
    form.close();
    return 0;
}
