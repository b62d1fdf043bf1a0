// A laboratory balance in stream mode, for trying Quarvel without one: creates a pseudo-terminal
// and prints its path (or writes to a given port), then sends about ten lines a second. Each new
// weight first wobbles for a while ("US," lines) and then stands ("ST," lines).

#include "BalanceSimulator.h"
#include "Exceptions.h"
#include "PseudoTerminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSerialPort>

#include <cstdio>
#include <memory>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace {

struct Weight {
    double value = 0;
    QString unit;
};

std::optional<Weight> parseWeightArgument(const QString &text, const QString &defaultUnit) {
    const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2)
        return std::nullopt;
    bool ok = false;
    const double value = parts[0].toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return Weight{value, parts.size() == 2 ? parts[1] : defaultUnit};
}

// Where the lines go: the master of our own pseudo-terminal, or a real port.
class Output {
public:
    virtual ~Output() = default;
    virtual bool send(const QByteArray &line) = 0;
};

class PtyOutput : public Output {
public:
    TPseudoTerminal pty;
    // A line that does not fit because nobody reads the port is dropped, as on a real cable.
    bool send(const QByteArray &line) override {
        pty.writeWithoutWaiting(line);
        return true;
    }
};

class PortOutput : public Output {
public:
    QSerialPort port;
    bool send(const QByteArray &line) override {
        if (port.write(line) != line.size())
            return false;
        return port.waitForBytesWritten(1000);
    }
};

void fail(const QString &message) {
    std::fprintf(stderr, "quarvel-balance-sim: %s\n", qPrintable(message));
    std::exit(1);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quarvel-balance-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulates a laboratory balance in stream mode. Without --port it creates a pseudo-terminal and "
        "prints the path to put into comport.ini as Port."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("weight"),
        QStringLiteral("Weights to show one after another, e.g. 12.345 or \"0.5 kg\" "
                       "(default 12.345)."),
        QStringLiteral("[weight...]"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Write to this serial port."),
                                        QStringLiteral("port"));
    const QCommandLineOption baudOption(QStringLiteral("baud"),
                                        QStringLiteral("Baud rate for --port (9600)."),
                                        QStringLiteral("rate"), QStringLiteral("9600"));
    const QCommandLineOption formatOption(QStringLiteral("format"),
                                          QStringLiteral("stable (US/ST lines), bracket or plain (stable)."),
                                          QStringLiteral("format"), QStringLiteral("stable"));
    const QCommandLineOption unitOption(QStringLiteral("unit"),
                                        QStringLiteral("Unit of weights given without one (g)."),
                                        QStringLiteral("unit"), QStringLiteral("g"));
    const QCommandLineOption rateOption(QStringLiteral("rate"), QStringLiteral("Lines per second (10)."),
                                        QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption unstableOption(QStringLiteral("unstable"),
                                            QStringLiteral("Unstable lines before a new weight stands (10)."),
                                            QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption holdOption(
        QStringLiteral("hold"), QStringLiteral("Stable lines before the next weight of the list (30)."),
        QStringLiteral("n"), QStringLiteral("30"));
    const QCommandLineOption linesOption(
        QStringLiteral("lines"), QStringLiteral("Stop after this many lines (default: run until stopped)."),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption stdinOption(
        QStringLiteral("stdin"),
        QStringLiteral("Read further weights from standard input, one a line "
                       "(\"12.345\" or \"0.5 kg\"); each one replaces the current."));
    parser.addOptions({portOption, baudOption, formatOption, unitOption, rateOption, unstableOption,
                       holdOption, linesOption, stdinOption});
    parser.process(application);

    SimulatedFormat format = SimulatedFormat::Stable;
    const QString formatName = parser.value(formatOption).toLower();
    if (formatName == QLatin1String("bracket"))
        format = SimulatedFormat::Bracket;
    else if (formatName == QLatin1String("plain"))
        format = SimulatedFormat::Plain;
    else if (formatName != QLatin1String("stable"))
        fail(QStringLiteral("unknown format %1").arg(formatName));

    const QString defaultUnit = parser.value(unitOption);
    QList<Weight> weights;
    for (const QString &argument : parser.positionalArguments()) {
        const auto weight = parseWeightArgument(argument, defaultUnit);
        if (!weight)
            fail(QStringLiteral("not a weight: %1").arg(argument));
        weights.append(*weight);
    }
    if (weights.isEmpty())
        weights.append(Weight{12.345, defaultUnit});

    const double rate = parser.value(rateOption).toDouble();
    const int unstableLines = parser.value(unstableOption).toInt();
    const int holdLines = std::max(1, parser.value(holdOption).toInt());
    const long long maxLines = parser.value(linesOption).toLongLong();
    const bool readStdin = parser.isSet(stdinOption);
    if (rate <= 0 || rate > 1000)
        fail(QStringLiteral("--rate must be between 0 and 1000"));

    std::unique_ptr<Output> output;
    if (parser.isSet(portOption)) {
        auto port = std::make_unique<PortOutput>();
        port->port.setPortName(parser.value(portOption));
        port->port.setBaudRate(parser.value(baudOption).toInt());
        if (!port->port.open(QIODevice::WriteOnly))
            fail(
                QStringLiteral("cannot open %1: %2").arg(parser.value(portOption), port->port.errorString()));
        output = std::move(port);
    } else {
        try {
            auto pty = std::make_unique<PtyOutput>();
            std::printf("%s\n", qPrintable(pty->pty.portName()));
            std::fflush(stdout);
            output = std::move(pty);
        } catch (const Exception &error) {
            fail(error.message());
        }
    }

    const qint64 periodNs = static_cast<qint64>(1e9 / rate);
    QElapsedTimer clock;
    clock.start();
    qint64 nextLineNs = 0;
    int current = 0;
    int lineOfWeight = 0; // lines sent since the current weight was put on
    bool stdinOpen = readStdin;
    QByteArray stdinBuffer;
    auto putOn = [&](int index) {
        current = index;
        lineOfWeight = 0;
    };

    for (long long sent = 0; maxLines <= 0 || sent < maxLines;) {
        const qint64 waitNs = nextLineNs - clock.nsecsElapsed();
        if (waitNs > 0) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            const int ready =
                ::poll(&input, stdinOpen ? 1 : 0, static_cast<int>((waitNs + 999999) / 1000000));
            if (ready > 0) {
                char chunk[256];
                const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
                if (n <= 0) {
                    stdinOpen = false;
                } else {
                    stdinBuffer.append(chunk, n);
                    qsizetype end = 0;
                    while ((end = stdinBuffer.indexOf('\n')) >= 0) {
                        const QString text = QString::fromLocal8Bit(stdinBuffer.left(end)).trimmed();
                        stdinBuffer.remove(0, end + 1);
                        if (text.isEmpty())
                            continue;
                        if (const auto weight = parseWeightArgument(text, defaultUnit)) {
                            weights.append(*weight);
                            putOn(static_cast<int>(weights.size()) - 1);
                        } else {
                            std::fprintf(stderr, "quarvel-balance-sim: not a weight: %s\n", qPrintable(text));
                        }
                    }
                }
            }
            continue;
        }
        nextLineNs += periodNs;

        const Weight &weight = weights[current];
        const bool settling = lineOfWeight < unstableLines;
        if (settling && format == SimulatedFormat::Stable) {
            // The reading wobbles less and less around the weight.
            const double spread = 0.05 * (unstableLines - lineOfWeight) / unstableLines;
            const double value =
                weight.value + spread * (QRandomGenerator::global()->generateDouble() * 2 - 1);
            if (!output->send(simulatedLine(format, false, value, weight.unit)))
                fail(QStringLiteral("cannot write to the port"));
            ++sent;
        } else if (!settling) {
            if (!output->send(simulatedLine(format, true, weight.value, weight.unit)))
                fail(QStringLiteral("cannot write to the port"));
            ++sent;
        }
        ++lineOfWeight;
        if (lineOfWeight >= unstableLines + holdLines && current + 1 < weights.size())
            putOn(current + 1);
    }
    return 0;
}
