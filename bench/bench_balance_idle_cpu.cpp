// SPDX-License-Identifier: GPL-3.0-or-later
// CPU used by a balance reader waiting on a silent port and reading 20 lines a second, for each
// protocol, beside a reader that polls one byte per millisecond. Prints shares of one core.
//
//     bench_balance_idle_cpu [seconds] [protocol...]   (default 10, every protocol)

#include "balance/BalanceLink.h"
#include "balance/PseudoTerminal.h"
#include "bench/BalanceBenchLines.h"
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

namespace {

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
    const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;

    PseudoTerminal pty;
    QTemporaryDir dir;
    SerialSettings settings;
    settings.port = pty.portName();
    const QString path = dir.filePath(BalanceLink::comPortFileName);

    std::printf("%d s each; goal <= 1 %% of one core while idle\n", seconds);
    double readerCpu = 0;
    for (const BalanceProtocol protocol : benchProtocols(argc, argv)) {
        useProtocol(settings, protocol);
        storeSerialSettings(settings, path);
        double idleCpu = 0;
        double streamingCpu = 0;
        ThreadUsage streamingReader;
        {
            // The reader: waits on the port in its own event loop.
            BalanceLink reader(path);
            reader.start();
            runEventLoopFor(300); // opened and waiting
            double before = processCpuSeconds();
            runEventLoopFor(seconds * 1000);
            idleCpu = processCpuSeconds() - before;

            // 20 lines a second from a balance thread (its own CPU is counted too).
            std::atomic<bool> streaming{true};
            std::thread balance([&] {
                int i = 0;
                while (streaming) {
                    pty.write(benchStableLine(protocol, 10.0 + 0.001 * (i++ % 1000)));
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            });
            const auto readerThread = threadIdNamed(QStringLiteral("balance reader"));
            const ThreadUsage readerBefore = readerThread ? threadUsage(*readerThread) : ThreadUsage();
            before = processCpuSeconds();
            runEventLoopFor(seconds * 1000);
            streamingCpu = processCpuSeconds() - before;
            if (readerThread)
                streamingReader = threadUsage(*readerThread) - readerBefore;
            streaming = false;
            balance.join();
        }
        std::printf("  %-14s idle %8.4f %%   20 lines/s %8.4f %% (reader thread %.4f %%, %lld wake-ups)\n",
                    qPrintable(balanceProtocolName(protocol)), 100.0 * idleCpu / seconds,
                    100.0 * streamingCpu / seconds, 100.0 * streamingReader.cpuSeconds / seconds,
                    streamingReader.wakeUps);
        readerCpu = std::max(readerCpu, idleCpu);
    }

    // The reference: one byte per millisecond, polled.
    double pollCpu = 0;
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
        poller->start();
        QThread::msleep(300);
        const double before = processCpuSeconds();
        QThread::sleep(static_cast<unsigned long>(seconds));
        pollCpu = processCpuSeconds() - before;
        stop = true;
        poller->wait();
        delete poller;
        if (!ready) {
            std::fprintf(stderr, "the polling reference could not open %s\n", qPrintable(settings.port));
            return 1;
        }
    }

    // A balance at 9600 baud sending its 18-byte line one byte at a time (a byte every 1.04 ms),
    // 20 lines a second: the reader thread's own CPU and how often it wakes.
    {
        useProtocol(settings, BalanceProtocol::StUs);
        storeSerialSettings(settings, path);
        BalanceLink reader(path);
        reader.start();
        runEventLoopFor(300);
        const auto readerThread = threadIdNamed(QStringLiteral("balance reader"));
        if (!readerThread) {
            std::fprintf(stderr, "no thread called \"balance reader\"\n");
            return 1;
        }
        std::atomic<bool> streaming{true};
        std::atomic<long long> linesSent{0};
        std::thread balance([&] {
            using namespace std::chrono;
            const auto byteTime = nanoseconds(1'000'000'000LL * 10 / 9600);
            auto next = steady_clock::now();
            int i = 0;
            while (streaming) {
                const auto lineStart = next;
                for (const char byte : benchStableLine(BalanceProtocol::StUs, 10.0 + 0.001 * (i++ % 1000))) {
                    pty.write(QByteArray(1, byte));
                    next += byteTime;
                    std::this_thread::sleep_until(next);
                }
                next = lineStart + milliseconds(50);
                std::this_thread::sleep_until(next);
                ++linesSent;
            }
        });
        runEventLoopFor(500);
        const ThreadUsage before = threadUsage(*readerThread);
        const long long sentBefore = linesSent;
        runEventLoopFor(seconds * 1000);
        const ThreadUsage used = threadUsage(*readerThread) - before;
        const long long lines = linesSent - sentBefore;
        streaming = false;
        balance.join();
        std::printf("  byte-paced, 9600 baud, 20 lines/s: reader thread %8.4f %% of one core, %lld wake-ups "
                    "for %lld lines (%.1f per line)   goal <= 0.5 %%\n",
                    100.0 * used.cpuSeconds / seconds, used.wakeUps, lines,
                    lines > 0 ? double(used.wakeUps) / double(lines) : 0.0);
    }

    const double readerShare = 100.0 * readerCpu / seconds;
    const double pollShare = 100.0 * pollCpu / seconds;
    std::printf("  busiest idle reader:           %8.4f %% of one core (%.4f s CPU)   goal <= 1 %%\n",
                readerShare, readerCpu);
    std::printf("  polling 1 byte per ms:         %8.4f %% of one core (%.4f s CPU)\n", pollShare, pollCpu);
    if (readerCpu > 0)
        std::printf("  polling costs %.0f times as much\n", pollCpu / readerCpu);
    else
        std::printf("  the reader used no measurable CPU\n");
    return 0;
}
