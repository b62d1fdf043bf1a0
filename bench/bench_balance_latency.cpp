// SPDX-License-Identifier: GPL-3.0-or-later
// From the last byte of a balance line written into a pseudo-terminal to its typed reading on the
// user-interface thread, for each protocol. Prints median, 90th and 99th percentile and the
// maximum; then how many lines never arrive while that thread is busy now and then.
//
//     bench_balance_latency [lines] [protocol...]   (default 1000, every protocol)

#include "balance/BalanceLink.h"
#include "balance/PseudoTerminal.h"
#include "bench/BalanceBenchLines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The latest weight that arrived, as the weighing window shows it, and when.
struct TimedField {
    QString text;
    QStringList history; // every weight shown, in order
    Clock::time_point updated;
    void attach(BalanceLink &link) {
        QObject::connect(&link, &BalanceLink::readingArrived, [this](const BalanceReading &reading) {
            if (!reading.isWeight())
                return;
            updated = Clock::now();
            text = QString::number(*reading.grams, 'f', 3);
            history.append(text);
        });
    }
};

void serveFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double percentile(const std::vector<double> &sorted, double p) {
    const auto index = static_cast<std::size_t>(p * double(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    const int lines = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;

    PseudoTerminal pty;
    QTemporaryDir dir;
    SerialSettings settings;
    settings.port = pty.portName();
    const QString path = dir.filePath(BalanceLink::comPortFileName);

    // Wakes the user-interface thread now and then, so a lost line cannot block the run.
    QTimer wake;
    wake.start(20);

    std::printf("line written into the pseudo-terminal -> typed reading on this thread, %d lines each; goal median "
                "<= 5 ms, p99 <= 20 ms\n",
                lines);
    int failures = 0;
    for (const BalanceProtocol protocol : benchProtocols(argc, argv)) {
        useProtocol(settings, protocol);
        storeSerialSettings(settings, path);
        TimedField field;
        BalanceLink reader(path);
        field.attach(reader);
        reader.start();
        serveFor(300);

        std::vector<double> latenciesMs;
        int lost = 0;
        for (int i = 0; i < lines; ++i) {
            const double value = 10.0 + i * 0.001;
            const QByteArray line = benchStableLine(protocol, value);
            const QString expected = QString::number(value, 'f', 3);
            const Clock::time_point written = Clock::now();
            pty.write(line);
            QElapsedTimer timeout;
            timeout.start();
            while (field.text != expected && timeout.elapsed() < 500)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (field.text == expected)
                latenciesMs.push_back(
                    std::chrono::duration<double, std::milli>(field.updated - written).count());
            else
                ++lost;
            // A balance in stream mode sends about ten lines a second; the reader is ready for the
            // next line 10 ms after showing one.
            serveFor(25);
        }
        std::sort(latenciesMs.begin(), latenciesMs.end());
        if (latenciesMs.empty()) {
            std::printf("  %-14s no line arrived\n", qPrintable(balanceProtocolName(protocol)));
            ++failures;
            continue;
        }
        std::printf(
            "  %-14s median %7.3f ms   p90 %7.3f ms   p99 %7.3f ms   max %7.3f ms   (%zu lines, %d lost)\n",
            qPrintable(balanceProtocolName(protocol)), percentile(latenciesMs, 0.5),
            percentile(latenciesMs, 0.9), percentile(latenciesMs, 0.99), latenciesMs.back(),
            latenciesMs.size(), lost);
    }

    // Lines 120 to 170 ms apart, while the window is busy now and then (150 ms of work every 600 ms,
    // as a save with its repaint takes): how many lines never reach the weight field.
    {
        useProtocol(settings, BalanceProtocol::StUs);
        storeSerialSettings(settings, path);
        TimedField field;
        BalanceLink reader(path);
        field.attach(reader);
        reader.start();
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
        std::mt19937 random(25);
        std::uniform_int_distribution<int> gapMs(120, 170);
        for (int i = 0; i < count; ++i) {
            const double value = 20.0 + i * 0.001;
            sent.append(QString::number(value, 'f', 3));
            pty.write(benchStableLine(BalanceProtocol::StUs, value));
            QElapsedTimer gap;
            gap.start();
            const int wait = gapMs(random);
            while (gap.elapsed() < wait)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        busy.stop();
        serveFor(300);
        int lost = 0;
        for (const QString &value : std::as_const(sent))
            lost += field.history.contains(value) ? 0 : 1;
        std::printf("  lines 120-170 ms apart, window busy 150 ms in every 600: %d of %d lines never reached "
                    "the field   goal 0\n",
                    lost, count);
    }
    return failures == 0 ? 0 : 1;
}
