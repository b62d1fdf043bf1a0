// CPU used by a balance reader waiting on a silent port, beside a reader that polls one byte per
// millisecond. Prints both as a share of one core and their ratio.
//
//     bench_balance_idle_cpu [seconds]   (default 10)

#include "DataThread.h"
#include "PseudoTerminal.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <ctime>

namespace {

struct NullField : IWeightField {
    void setText(const QString &) override {}
    void setTag(int) override {}
};

struct NullLabel : IErrorLabel {
    void setText(const QString &) override {}
};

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

    TPseudoTerminal pty;
    QTemporaryDir dir;
    SerialSettings settings;
    settings.port = pty.portName();
    const QString path = dir.filePath(TDataThread::comPortFileName);
    StoreSettings(settings, path);

    // The reader: waits on the port in its own event loop.
    NullField field;
    NullLabel label;
    double readerCpu = 0;
    {
        TDataThread reader(path, &field, &label);
        reader.Start();
        runEventLoopFor(300); // opened and waiting
        const double before = processCpuSeconds();
        runEventLoopFor(seconds * 1000);
        readerCpu = processCpuSeconds() - before;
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

    const double readerShare = 100.0 * readerCpu / seconds;
    const double pollShare = 100.0 * pollCpu / seconds;
    std::printf("silent port, %d s each\n", seconds);
    std::printf("  reader waiting on the port:    %8.4f %% of one core (%.4f s CPU)   goal <= 1 %%\n",
                readerShare, readerCpu);
    std::printf("  polling 1 byte per ms:         %8.4f %% of one core (%.4f s CPU)\n", pollShare, pollCpu);
    if (readerCpu > 0)
        std::printf("  polling costs %.0f times as much\n", pollCpu / readerCpu);
    else
        std::printf("  the reader used no measurable CPU\n");
    return 0;
}
