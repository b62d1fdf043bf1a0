// SPDX-License-Identifier: GPL-3.0-or-later
// A laboratory balance, for trying Quarvel without one: creates a pseudo-terminal and prints its
// path (or writes to a given port), then sends about ten lines a second in the chosen format. Each
// new weight first wobbles for a while (the format's unstable lines) and then stands. "overload"
// and "underload" in the weight list send the format's range answers. With --request it speaks
// only when asked; with --pace-ms it sends one byte at a time, as a slow serial line does; with
// --identity it prints an identity line before each weight; --line-end sets how lines end; with
// --serial-number a balance of the standard command set answers "I4" with it.

#include "balance/PseudoTerminal.h"
#include "support/Exceptions.h"
#include "tools/BalanceSimulator.h"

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

// One entry of the weight list. When range is not 0, value is ignored and the format's range
// answer is sent instead.
struct Weight {
    double value = 0;
    QString unit;
    int range = 0; // 1 overload, -1 underload
};

std::optional<Weight> parseWeightArgument(const QString &text, const QString &defaultUnit) {
    if (text.trimmed().compare(QLatin1String("overload"), Qt::CaseInsensitive) == 0)
        return Weight{0, defaultUnit, 1};
    if (text.trimmed().compare(QLatin1String("underload"), Qt::CaseInsensitive) == 0)
        return Weight{0, defaultUnit, -1};
    const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2)
        return std::nullopt;
    bool ok = false;
    const double value = parts[0].toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return Weight{value, parts.size() == 2 ? parts[1] : defaultUnit, 0};
}

// Where the lines go: the master of our own pseudo-terminal, or a real port.
class Output {
public:
    // The virtual destructor lets the unique_ptr<Output> in main delete either kind of output.
    virtual ~Output() = default;
    // A false result makes main stop with "cannot write to the port".
    virtual bool send(const QByteArray &line) = 0;
};

class PtyOutput : public Output {
public:
    PseudoTerminal pty;
    // Polled on every loop pass in request or serial-number mode to collect the commands the
    // program sent.
    QByteArray received() { return pty.readAvailable(0); }
    // A line that does not fit because nobody reads the port is dropped, as on a real cable.
    bool send(const QByteArray &line) override {
        // Always reports success, so a pseudo-terminal output never ends the simulator.
        pty.writeWithoutWaiting(line);
        return true;
    }
};

class PortOutput : public Output {
public:
    QSerialPort port;
    // A partial write counts as failure. Otherwise it waits up to 1000 ms for the bytes to leave
    // and fails if they do not.
    bool send(const QByteArray &line) override {
        if (port.write(line) != line.size())
            return false;
        return port.waitForBytesWritten(1000);
    }
};

// std::exit means this never returns, so the checks in main need no else branches.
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
    QStringList formatHelp;
    for (const SimulatedFormat &format : simulatedFormats())
        formatHelp.append(format.name + QStringLiteral(" (") + format.description + QLatin1Char(')'));
    const QCommandLineOption formatOption(QStringLiteral("format"),
                                          QStringLiteral("One of: %1. Default st-us (also \"stable\").")
                                              .arg(formatHelp.join(QStringLiteral("; "))),
                                          QStringLiteral("format"), QStringLiteral("st-us"));
    const QCommandLineOption identityOption(
        QStringLiteral("identity"),
        QStringLiteral("Print this identity on a line of its own before each weight (e.g. LAB-0123)."),
        QStringLiteral("text"));
    const QCommandLineOption lineEndOption(QStringLiteral("line-end"),
                                           QStringLiteral("How lines end: crlf (default), cr or lf."),
                                           QStringLiteral("end"), QStringLiteral("crlf"));
    const QCommandLineOption requestOption(
        QStringLiteral("request"),
        QStringLiteral("Request mode: answer one line to each received line that is this command "
                       "(e.g. SI or P); send nothing otherwise. Pseudo-terminal only."),
        QStringLiteral("command"));
    const QCommandLineOption paceOption(
        QStringLiteral("pace-ms"),
        QStringLiteral("Send one byte at a time, this many milliseconds apart (0: whole lines)."),
        QStringLiteral("ms"), QStringLiteral("0"));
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
    const QCommandLineOption serialNumberOption(
        QStringLiteral("serial-number"),
        QStringLiteral("Answer the standard command set's serial number question \"I4\" with this number "
                       "(sics format, own pseudo-terminal only)."),
        QStringLiteral("text"));
    parser.addOptions({portOption, baudOption, formatOption, unitOption, rateOption, unstableOption,
                       holdOption, linesOption, stdinOption, requestOption, paceOption, identityOption,
                       lineEndOption, serialNumberOption});
    parser.process(application);

    // Lower-casing makes names such as "ST-US" match.
    const QString formatName = parser.value(formatOption).toLower();
    const auto parsedFormat = simulatedFormatFromName(formatName);
    if (!parsedFormat)
        fail(QStringLiteral("unknown format %1").arg(formatName));
    const SimulatedFormat format = *parsedFormat;
    const bool hasUnstableLines = format.movingLines;
    const auto lineEnd = lineEndFromName(parser.value(lineEndOption));
    if (!lineEnd)
        fail(QStringLiteral("--line-end must be crlf, cr or lf"));
    const QByteArray identity = parser.value(identityOption).toLatin1();
    // Trimmed here and later compared case-insensitively, so " si " from the command line answers
    // an incoming "SI".
    const QByteArray requestCommand = parser.value(requestOption).trimmed().toLatin1();
    const bool requestMode = parser.isSet(requestOption);
    const int paceMs = parser.value(paceOption).toInt();
    // Commands are read only through ptyOutput, which is null with --port, so request mode is
    // refused there.
    if (requestMode && (requestCommand.isEmpty() || parser.isSet(portOption)))
        fail(QStringLiteral("--request needs a command and the simulator's own pseudo-terminal"));
    const QByteArray serialNumber = parser.value(serialNumberOption).toLatin1();
    // The I4 answer uses the same command reading, so it needs the pseudo-terminal and a sics
    // format.
    if (!serialNumber.isEmpty() && (parser.isSet(portOption) || format.protocol != BalanceProtocol::Sics))
        fail(QStringLiteral("--serial-number needs the sics format and the simulator's own pseudo-terminal"));
    if (paceMs < 0 || paceMs > 1000)
        fail(QStringLiteral("--pace-ms must be between 0 and 1000"));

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
    // Not range-checked. Zero or negative makes settling false from the first line, so the spread
    // division below is never reached with a zero divisor.
    const int unstableLines = parser.value(unstableOption).toInt();
    // At least 1, so every weight sends at least one stable line before the list moves on.
    const int holdLines = std::max(1, parser.value(holdOption).toInt());
    // Zero, the default, or a negative value means the loop runs until the process is stopped.
    const long long maxLines = parser.value(linesOption).toLongLong();
    const bool readStdin = parser.isSet(stdinOption);
    // The rate must be above 0 and at most 1000, since it divides the second into periodNs.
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
            // The path is flushed at once so a script reading the first output line gets it before
            // any weights are sent.
            std::printf("%s\n", qPrintable(pty->pty.portName()));
            std::fflush(stdout);
            output = std::move(pty);
        } catch (const Exception &error) {
            fail(error.message());
        }
    }

    // Null when writing to a real port. It is dereferenced only in request or serial-number mode,
    // both refused together with --port.
    PtyOutput *ptyOutput = dynamic_cast<PtyOutput *>(output.get());
    // Every line, including I4 and ES answers, gets the chosen ending and, if set, the identity on
    // its own line first. With pacing, each byte is sent separately and followed by a sleep, so a
    // 10-byte line at --pace-ms 5 blocks the loop for about 50 ms. A failed byte makes the result
    // false but the rest is still sent, because send is called before && ok.
    auto send = [&](const QByteArray &crLfLine) {
        QByteArray line = withLineEnd(crLfLine, *lineEnd);
        if (!identity.isEmpty())
            line.prepend(identity + *lineEnd);
        bool ok = true;
        if (paceMs == 0)
            return output->send(line);
        for (const char byte : line) {
            ok = output->send(QByteArray(1, byte)) && ok;
            ::usleep(static_cast<useconds_t>(paceMs) * 1000);
        }
        return ok;
    };

    // For example, a rate of 10 gives 100000000 ns, one line every 100 ms.
    const qint64 periodNs = static_cast<qint64>(1e9 / rate);
    QElapsedTimer clock;
    clock.start();
    // Starting at 0 makes the first streamed line due immediately.
    qint64 nextLineNs = 0;
    int current = 0;
    int lineOfWeight = 0; // lines sent since the current weight was put on
    bool stdinOpen = readStdin;
    QByteArray stdinBuffer;
    QByteArray commands; // what the program sent, in request mode
    // Resetting lineOfWeight makes the new weight start with its unstable lines again.
    auto putOn = [&](int index) {
        current = index;
        lineOfWeight = 0;
    };
    // The next line of the current weight, answering `command` in request mode; empty while a
    // format without unstable lines settles.
    auto nextLine = [&](const QByteArray &command) {
        const Weight &weight = weights[current];
        const bool settling = lineOfWeight < unstableLines;
        SimulatedReading reading;
        reading.unit = weight.unit;
        reading.command = command;
        QByteArray line;
        // Range answers are sent on every line of that entry, with no settling.
        if (weight.range != 0) {
            reading.range = weight.range;
            line = format.line(reading);
        } else if (settling && hasUnstableLines) {
            // The reading wobbles less and less around the weight.
            const double spread = 0.05 * (unstableLines - lineOfWeight) / unstableLines;
            reading.stable = false;
            reading.value = weight.value + spread * (QRandomGenerator::global()->generateDouble() * 2 - 1);
            line = format.line(reading);
        } else if (!settling) {
            reading.value = weight.value;
            line = format.line(reading);
        }
        // Counted even when line is empty, so a format without unstable lines still waits out the
        // settling lines, silently.
        ++lineOfWeight;
        // With 10 unstable and 30 hold lines, the next weight comes after 40 lines, 4 s at rate
        // 10. The last weight of the list stays until the end.
        if (lineOfWeight >= unstableLines + holdLines && current + 1 < weights.size())
            putOn(current + 1);
        return line;
    };

    // sent counts weight lines only. I4 and ES answers do not count toward --lines.
    for (long long sent = 0; maxLines <= 0 || sent < maxLines;) {
        if (requestMode || !serialNumber.isEmpty()) {
            commands += ptyOutput->received();
            qsizetype end = 0;
            bool asked = false;
            // A command ends at LF or, when the buffer holds no LF, at CR. Trimming drops the CR
            // of a CRLF ending.
            while ((end = commands.indexOf('\n')) >= 0 || (end = commands.indexOf('\r')) >= 0) {
                const QByteArray command = commands.left(end).trimmed();
                commands.remove(0, end + 1);
                // asked is a flag, so several requests arriving in one pass get a single answer.
                if (requestMode && command.compare(requestCommand, Qt::CaseInsensitive) == 0)
                    asked = true;
                else if (!serialNumber.isEmpty() && command == "I4")
                    send("I4 A \"" + serialNumber + "\"\r\n"); // as the command set's manual prints it
                else if (requestMode && !command.isEmpty() &&
                         (format.protocol == BalanceProtocol::Sics ||
                          format.protocol == BalanceProtocol::AnswerFrame))
                    send("ES\r\n"); // the command set's answer to a command it does not know
            }
            // More than 256 bytes without any line end are discarded, which keeps the buffer small
            // when nothing ends the lines.
            if (commands.size() > 256)
                commands.clear();
            if (asked) {
                QByteArray line;
                // A request is never left unanswered: empty settling lines are skipped, advancing
                // lineOfWeight until a stable or range line comes.
                while (line.isEmpty())
                    line = nextLine(requestCommand);
                if (!send(line))
                    fail(QStringLiteral("cannot write to the port"));
                ++sent;
            }
        }
        // In request mode this is always 1 ms, so the loop never reaches the streaming code below
        // and only polls for commands. In stream mode it is the time until the next line is due.
        const qint64 waitNs = requestMode ? 1000000 : nextLineNs - clock.nsecsElapsed();
        if (waitNs > 0) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            // The timeout is rounded up to whole milliseconds, so 1.5 ms becomes 2 ms and never 0.
            // Once standard input is closed, nfds is 0 and poll just sleeps.
            const int ready =
                ::poll(&input, stdinOpen ? 1 : 0, static_cast<int>((waitNs + 999999) / 1000000));
            if (ready > 0) {
                char chunk[256];
                const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
                // End of input or a read error stops watching standard input. A last line without
                // LF is dropped.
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
                            // Each weight from standard input is appended and put on at once. As
                            // the last entry of the list, it then stays until another arrives.
                            putOn(static_cast<int>(weights.size()) - 1);
                        } else {
                            std::fprintf(stderr, "quarvel-balance-sim: not a weight: %s\n", qPrintable(text));
                        }
                    }
                }
            }
            continue;
        }
        // The due time advances by a fixed period rather than from now, so lines do not drift.
        // After a delay, such as slow pacing, overdue lines go out back to back.
        nextLineNs += periodNs;
        const QByteArray line = nextLine(QByteArray());
        // An empty line still uses up its period but is neither sent nor counted.
        if (line.isEmpty())
            continue;
        if (!send(line))
            fail(QStringLiteral("cannot write to the port"));
        ++sent;
    }
    return 0;
}
