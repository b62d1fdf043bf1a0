// From the last byte of a balance line written into a pseudo-terminal to the weight field's update
// on the user-interface thread. Prints median, 90th and 99th percentile and the maximum.
//
//     bench_balance_latency [lines]   (default 1000)

#include "DataThread.h"
#include "PseudoTerminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct TimedField : IWeightField {
    QString text;
    Clock::time_point updated;
    void setText(const QString &value) override {
        updated = Clock::now();
        text = value;
    }
    void setTag(int) override {}
};

struct NullLabel : IErrorLabel {
    void setText(const QString &) override {}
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

    TPseudoTerminal pty;
    QTemporaryDir dir;
    SerialSettings settings;
    settings.port = pty.portName();
    const QString path = dir.filePath(TDataThread::comPortFileName);
    StoreSettings(settings, path);

    // Wakes the user-interface thread now and then, so a lost line cannot block the run.
    QTimer wake;
    wake.start(20);

    TimedField field;
    NullLabel label;
    TDataThread reader(path, &field, &label, nullptr, QLocale::c());
    reader.Start();
    serveFor(300);

    std::vector<double> latenciesMs;
    int lost = 0;
    for (int i = 0; i < lines; ++i) {
        const double value = 10.0 + i * 0.001;
        const QByteArray line =
            QByteArray("ST,+") + QByteArray::number(value, 'f', 3).rightJustified(9, '0') + "  g\r\n";
        const QString expected = QString::number(value, 'f', 3);
        const Clock::time_point written = Clock::now();
        pty.write(line);
        QElapsedTimer timeout;
        timeout.start();
        while (field.text != expected && timeout.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (field.text == expected)
            latenciesMs.push_back(std::chrono::duration<double, std::milli>(field.updated - written).count());
        else
            ++lost;
        // A balance in stream mode sends about ten lines a second; the reader is ready for the next
        // line 10 ms after showing one.
        serveFor(25);
    }

    std::sort(latenciesMs.begin(), latenciesMs.end());
    if (latenciesMs.empty()) {
        std::fprintf(stderr, "no line arrived\n");
        return 1;
    }
    std::printf("line written into the pseudo-terminal -> weight field updated, %zu lines (%d lost)\n",
                latenciesMs.size(), lost);
    std::printf("  median %.3f ms   (goal <= 5 ms)\n", percentile(latenciesMs, 0.5));
    std::printf("  p90    %.3f ms\n", percentile(latenciesMs, 0.9));
    std::printf("  p99    %.3f ms   (goal <= 20 ms)\n", percentile(latenciesMs, 0.99));
    std::printf("  max    %.3f ms\n", latenciesMs.back());
    return 0;
}
