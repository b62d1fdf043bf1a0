// SPDX-License-Identifier: GPL-3.0-or-later
// From the last byte of a balance line to its weight in the real empty-weight window, for each
// protocol: the lines go byte by byte (one a millisecond, as a balance at 9600 baud sends them)
// through a pseudo-terminal into the window's own BalanceReader, and the clock stops when the
// weight field has been painted with the line's weight, and, for the line that makes the weight
// settle, when the window has saved it and closed; then how many lines never reach the field
// while the window is busy now and then. The window runs on the offscreen platform over a scratch
// SQLite database. Prints min / median / p99 / max and the machine's load; asserts
// nothing.
//
//     QT_QPA_PLATFORM=offscreen bench_balance_latency [windows] [protocol...]
//         (default 5 windows of 20 lines each, every protocol)

#include "app/MainWindow.h"
#include "app/QuarvelProgram.h"
#include "balance/BalanceLink.h"
#include "balance/LineParsers.h"
#include "bench/BalanceBenchLines.h"
#include "bench/BenchFigures.h"
#include "bench/PaintedText.h"
#include "bench/PrintedMessages.h"
#include "dialogs/EmptyWeightDialog.h"
#include "store/MeasurementStore.h"
#include "store/Schema.h"
#include "support/FloatText.h"
#include "support/MessageService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

double msBetween(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void serveFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Waits, serving events, until `done` or `timeoutMs`; true when done.
template <typename Done>
bool serveUntil(Done done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// A program folder with config.ini, the language file and an empty measurement.db.
bool prepareProgramFolder(const QTemporaryDir &home) {
    qputenv("QUARVEL_HOME", home.path().toLocal8Bit());
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/quarvel.sil"),
                QDir(home.path()).filePath(QStringLiteral("quarvel.sil")));
    QFile config(QDir(home.path()).filePath(QStringLiteral("config.ini")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write("[CONFIG]\nT1=1\nT2=1\nT3=1\nConnectionString=Driver=QSQLITE;Database=measurement.db\n");
    config.close();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("schema"));
        db.setDatabaseName(QDir(home.path()).filePath(QStringLiteral("measurement.db")));
        if (!db.open())
            return false;
        createSchema(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("schema"));
    return true;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    const int windows = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const int linesPerWindow = 20;

    QTemporaryDir home;
    QTemporaryDir userSettings;
    qputenv("XDG_CONFIG_HOME", userSettings.path().toLocal8Bit());
    if (!home.isValid() || !prepareProgramFolder(home)) {
        std::fprintf(stderr, "cannot prepare a program folder in %s\n", qPrintable(home.path()));
        return 2;
    }
    setMessageService(std::make_shared<PrintedMessages>());
    PseudoTerminal pty;
    SerialSettings settings;
    settings.port = pty.portName();
    const QString comPortPath = QDir(home.path()).filePath(BalanceLink::comPortFileName);

    QuarvelProgram program;
    MainWindow &form = program.form();
    MeasurementStore &store = program.store();
    form.resize(1280, 720);
    form.show();
    serveUntil([&form] { return form.windowHandle() && form.windowHandle()->isExposed(); }, 10000);
    serveFor(200);

    std::printf("balance line, one byte a millisecond through a pseudo-terminal, into the empty-weight "
                "window (offscreen); from the line's last byte. %d windows of %d lines per protocol\n",
                windows, linesPerWindow);
    printMachineLoad("before");
    int failures = 0;
    int serial = 0;
    for (const BalanceProtocol protocol : benchProtocols(argc, argv)) {
        useProtocol(settings, protocol);
        storeSerialSettings(settings, comPortPath);
        std::vector<double> shownMs;
        std::vector<double> savedMs;
        int lost = 0;
        int unsaved = 0;
        for (int w = 0; w < windows; ++w) {
            store.createMeasurement(QStringLiteral("LAT%1").arg(++serial));
            EmptyWeightDialog dialog(&store, &form);
            auto *painted = new PaintedText(dialog.valueEdit);
            bool finished = false;
            SteadyClock::time_point finishedAt;
            QObject::connect(&dialog, &QDialog::finished, &dialog, [&] {
                finished = true;
                finishedAt = SteadyClock::now();
            });
            dialog.open();
            // The reader opens the port on its own thread: give it time to wait for a line.
            serveFor(300);
            double grams = 0;
            for (int i = 0; i < linesPerWindow && !finished; ++i) {
                // A new weight with every line: each one is shown (greyed until it settles).
                grams = 10.0 + 0.01 * double(serial) + 0.001 * double(i);
                const QByteArray line = benchStableLine(protocol, grams);
                painted->expect(formatWeight(grams, decimalSeparatorOf(QLocale())));
                std::atomic<bool> written{false};
                SteadyClock::time_point lastByte;
                std::thread balance([&] {
                    lastByte = writeBytePaced(pty, line);
                    written = true;
                });
                const bool shown = serveUntil([&] { return written && painted->painted; }, 2000);
                balance.join();
                if (shown)
                    shownMs.push_back(msBetween(lastByte, *painted->painted));
                else
                    ++lost;
                // About ten lines a second, as a balance in stream mode sends.
                serveFor(80);
            }
            // The same weight again settles it: the window saves it and closes.
            SteadyClock::time_point lastByte;
            std::thread balance([&] { lastByte = writeBytePaced(pty, benchStableLine(protocol, grams)); });
            balance.join();
            if (serveUntil([&finished] { return finished; }, 3000))
                savedMs.push_back(msBetween(lastByte, finishedAt));
            else
                ++unsaved;
            if (dialog.isVisible())
                dialog.reject();
            serveFor(20);
        }
        const QByteArray name = balanceProtocolName(protocol).toUtf8();
        std::printf("%s\n", name.constData());
        printRuns("last byte -> weight painted in the field", shownMs, "ms", "median <= 5 ms");
        printRuns("last byte of the settling line -> saved", savedMs, "ms");
        std::printf("  lines never shown: %d; settled weights not saved within 3 s: %d\n", lost, unsaved);
        if (shownMs.empty())
            ++failures;
    }

    // Lines 120 to 170 ms apart while the window is busy now and then (150 ms of work every
    // 600 ms, as a save with its repaint takes): how many weights never reach the field. Each
    // line has a new weight, so none settles and the window stays open.
    {
        useProtocol(settings, BalanceProtocol::StUs);
        storeSerialSettings(settings, comPortPath);
        store.createMeasurement(QStringLiteral("LAT%1").arg(++serial));
        EmptyWeightDialog dialog(&store, &form);
        QStringList shown;
        QObject::connect(dialog.valueEdit, &QLineEdit::textChanged,
                         [&shown](const QString &text) { shown.append(text); });
        dialog.open();
        serveFor(300);
        QTimer busy;
        QObject::connect(&busy, &QTimer::timeout, [] {
            QElapsedTimer work;
            work.start();
            while (work.elapsed() < 150) {
            }
        });
        busy.start(600);
        const int count = 150;
        QStringList sent;
        for (int i = 0; i < count; ++i)
            sent.append(formatWeight(20.0 + 0.001 * i, decimalSeparatorOf(QLocale())));
        std::atomic<bool> done{false};
        std::thread balance([&] {
            std::mt19937 random(25);
            std::uniform_int_distribution<int> gapMs(120, 170);
            auto next = SteadyClock::now();
            for (int i = 0; i < count; ++i) {
                writeBytePaced(pty, benchStableLine(BalanceProtocol::StUs, 20.0 + 0.001 * i));
                next += std::chrono::milliseconds(gapMs(random));
                std::this_thread::sleep_until(next);
            }
            done = true;
        });
        serveUntil([&done] { return done.load(); }, 60000);
        balance.join();
        busy.stop();
        serveFor(300);
        int lost = 0;
        for (const QString &value : std::as_const(sent))
            lost += shown.contains(value) ? 0 : 1;
        std::printf("st-us, lines 120-170 ms apart, window busy 150 ms in every 600: %d of %d weights never "
                    "reached the field   goal 0\n",
                    lost, count);
        if (dialog.isVisible())
            dialog.reject();
    }
    printMachineLoad("after");
    form.close();
    return failures == 0 ? 0 : 1;
}
