// SPDX-License-Identifier: GPL-3.0-or-later
// The balance reader's own CPU, for each protocol: waiting on a silent port, and reading 20 lines
// a second that a balance thread writes into a pseudo-terminal one byte a millisecond (9600 baud).
// The reader's thread is measured by itself (its CPU time and wake-ups from /proc), so the thread
// that plays the balance is not counted; the rest of the process (the thread the readings are
// passed to) is printed apart. Beside it, a reader that polls one byte per millisecond. Prints
// min / median / max over several runs as shares of one core, and the machine's load.
//
//     bench_balance_idle_cpu [seconds per run] [protocol...]   (default 2 s, 5 runs, every protocol)

#include "balance/BalanceLink.h"
#include "bench/BalanceBenchLines.h"
#include "bench/BenchFigures.h"
#include "bench/StreamingBalance.h"
#include "bench/ThreadUsage.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kRuns = 5;

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void runEventLoopFor(int ms) {
    QTimer::singleShot(ms, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 2;
    const int runMs = seconds * 1000;

    PseudoTerminal pty;
    QTemporaryDir dir;
    SerialSettings settings;
    settings.port = pty.portName();
    const QString path = dir.filePath(BalanceLink::comPortFileName);

    std::printf("balance reader's own thread, %d runs of %d s each; shares of one core\n", kRuns, seconds);
    printMachineLoad("before");
    for (const BalanceProtocol protocol : benchProtocols(argc, argv)) {
        useProtocol(settings, protocol);
        storeSerialSettings(settings, path);
        BalanceLink reader(path);
        long long readings = 0;
        QObject::connect(&reader, &BalanceLink::readingArrived, [&readings] { ++readings; });
        reader.start();
        runEventLoopFor(300); // opened and waiting
        const auto readerThread = threadIdNamed(QStringLiteral("balance reader"));
        if (!readerThread) {
            std::fprintf(stderr, "no thread called \"balance reader\"\n");
            return 1;
        }

        std::vector<double> idleShare;
        std::vector<double> idleWakeUps;
        for (int run = 0; run < kRuns; ++run) {
            const ThreadUsage before = threadUsage(*readerThread);
            runEventLoopFor(runMs);
            const ThreadUsage used = threadUsage(*readerThread) - before;
            idleShare.push_back(100.0 * used.cpuSeconds / seconds);
            idleWakeUps.push_back(double(used.wakeUps) / seconds);
        }

        std::vector<double> readerShare;
        std::vector<double> restShare;
        std::vector<double> wakeUpsPerLine;
        long long linesSent = 0;
        const long long readingsBefore = readings;
        {
            StreamingBalance balance(pty, protocol, 20);
            runEventLoopFor(500); // the stream under way
            for (int run = 0; run < kRuns; ++run) {
                const ThreadUsage readerBefore = threadUsage(*readerThread);
                const ThreadUsage balanceBefore = balance.usage();
                const double processBefore = processCpuSeconds();
                const long long sentBefore = balance.linesSent;
                runEventLoopFor(runMs);
                const ThreadUsage readerUsed = threadUsage(*readerThread) - readerBefore;
                const ThreadUsage balanceUsed = balance.usage() - balanceBefore;
                const double process = processCpuSeconds() - processBefore;
                const long long lines = balance.linesSent - sentBefore;
                linesSent += lines;
                readerShare.push_back(100.0 * readerUsed.cpuSeconds / seconds);
                restShare.push_back(100.0 * (process - readerUsed.cpuSeconds - balanceUsed.cpuSeconds) /
                                    seconds);
                wakeUpsPerLine.push_back(lines > 0 ? double(readerUsed.wakeUps) / double(lines) : 0.0);
            }
        }
        runEventLoopFor(100); // the last readings delivered
        std::printf("%s\n", qPrintable(balanceProtocolName(protocol)));
        printRuns("idle: reader thread, % of one core", idleShare, "%", "<= 1 %");
        printRuns("idle: reader wake-ups a second", idleWakeUps, "/s");
        printRuns("20 lines/s byte-paced: reader thread", readerShare, "%", "<= 0.5 %");
        printRuns("20 lines/s: reader wake-ups per line", wakeUpsPerLine, "");
        printRuns("20 lines/s: rest of the process", restShare, "%");
        std::printf("  readings passed on: %lld for about %lld lines sent\n", readings - readingsBefore,
                    linesSent);
    }

    // The reference: one byte per millisecond, polled.
    std::vector<double> pollShare;
    {
        std::atomic<bool> stop{false};
        std::atomic<bool> ready{false};
        QThread *poller = QThread::create([&] {
            QSerialPort port;
            applySerialSettings(port, settings);
            if (!port.open(QIODevice::ReadOnly))
                return;
            ready = true;
            while (!stop) {
                port.waitForReadyRead(0);
                port.read(1);
                QThread::msleep(1);
            }
        });
        poller->setObjectName(QStringLiteral("polling reader"));
        poller->start();
        QThread::msleep(300);
        const auto pollThread = threadIdNamed(QStringLiteral("polling reader"));
        for (int run = 0; pollThread && run < kRuns; ++run) {
            const ThreadUsage before = threadUsage(*pollThread);
            QThread::msleep(static_cast<unsigned long>(runMs));
            pollShare.push_back(100.0 * (threadUsage(*pollThread) - before).cpuSeconds / seconds);
        }
        stop = true;
        poller->wait();
        delete poller;
        if (!ready) {
            std::fprintf(stderr, "the polling reference could not open %s\n", qPrintable(settings.port));
            return 1;
        }
    }
    std::printf("reference\n");
    printRuns("idle: polling 1 byte per ms, % of one core", pollShare, "%");
    printMachineLoad("after");
    return 0;
}
