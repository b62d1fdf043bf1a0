// SPDX-License-Identifier: GPL-3.0-or-later
// For a technician checking a balance cable: prints, for every line the balance sends, the
// fresh-weight mark, what Quarvel's weight field would show, how the line was read (with a
// protocol), and the raw line. In request mode it asks the balance as the program does.

#include "balance/BalanceReader.h"
#include "balance/SerialSettings.h"
#include "support/Exceptions.h"
#include "support/FloatText.h"
#include "tools/BalanceMonitor.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QSerialPort>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Writes the message to standard error after the program's name and ends the process with status
// 1, so it never returns and callers need no code after it.
[[noreturn]] void fail(const QString &message) {
    std::fprintf(stderr, "quarvel-balance-monitor: %s\n", qPrintable(message));
    std::exit(1);
}

} // namespace

// Builds the serial settings from defaults, an optional comport.ini and the options, opens the
// port, and then runs the event loop. Received bytes go to the BalanceMonitor, and every report it
// returns is printed as one output line.
int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quarvel-balance-monitor"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints one line for every line the balance sends: the mark (99 fresh value, 0 none), a tab, the "
        "text "
        "Quarvel's weight field would show, a tab, and the raw line with control characters escaped."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("The balance's serial port."),
                                        QStringLiteral("port"));
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("Line settings from this comport.ini (its Port is "
                                                           "replaced by --port)."),
                                            QStringLiteral("comport.ini"));
    const QCommandLineOption protocolOption(
        QStringLiteral("protocol"),
        QStringLiteral("Read with this protocol (%1); prints how each line was read after the field text. "
                       "Default: the Protocol of --settings, else standard without that column.")
            .arg(balanceProtocolNames().join(QStringLiteral(", "))),
        QStringLiteral("name"));
    const QCommandLineOption requestOption(
        QStringLiteral("request"),
        QStringLiteral("Request mode: send this command (e.g. SI or P) and read the answer. Default: the "
                       "RequestCommand of --settings."),
        QStringLiteral("command"));
    const QCommandLineOption intervalOption(QStringLiteral("interval"),
                                            QStringLiteral("Milliseconds between requests (500)."),
                                            QStringLiteral("ms"));
    const QCommandLineOption patternOption(
        QStringLiteral("pattern"),
        QStringLiteral(
            "The regular expression of the pattern protocol (implies --protocol pattern). Default: "
            "the Pattern of --settings."),
        QStringLiteral("expression"));
    parser.addOptions(
        {portOption, settingsOption, protocolOption, requestOption, intervalOption, patternOption});
    // process() handles --help and unknown options itself and exits, so everything below runs with
    // a parsed command line.
    parser.process(application);
    if (!parser.isSet(portOption))
        fail(QStringLiteral("--port is required"));

    // The order below matters: file values first, then --port, --protocol, --pattern, --request
    // and --interval each overwrite their field.
    SerialSettings settings;
    if (parser.isSet(settingsOption)) {
        try {
            loadSerialSettings(settings, parser.value(settingsOption));
        } catch (const Exception &error) {
            fail(error.message());
        }
    }
    // --port always replaces the file's Port, so the file contributes only line settings.
    settings.port = parser.value(portOption);
    // The reading column appears when the file names a protocol other than standard. It also
    // appears whenever --protocol or --pattern is given, even "--protocol standard".
    bool showReading = settings.protocol != BalanceProtocol::Standard;
    if (parser.isSet(protocolOption)) {
        const auto protocol = balanceProtocolFromName(parser.value(protocolOption));
        if (!protocol)
            fail(QStringLiteral("unknown protocol %1 (known: %2)")
                     .arg(parser.value(protocolOption), balanceProtocolNames().join(QStringLiteral(", "))));
        settings.protocol = *protocol;
        showReading = true;
    }
    // Applied after --protocol, so --pattern wins over a --protocol of any other name.
    if (parser.isSet(patternOption)) {
        settings.protocol = BalanceProtocol::Pattern;
        settings.pattern = parser.value(patternOption);
        showReading = true;
    }
    // Derived after every protocol and pattern override, so the check below validates the pattern
    // actually in use. A pattern is checked only when the final protocol is Pattern.
    const BalanceLineFormat format = lineFormatOf(settings);
    // A syntax problem reports where and why the expression fails. Any other unusable pattern is
    // reported as lacking the (?<value>...) group.
    if (settings.protocol == BalanceProtocol::Pattern && !format.pattern.isUsable())
        fail(format.pattern.problem() == LinePattern::Problem::Syntax
                 ? QStringLiteral("the pattern is not valid at character %1: %2")
                       .arg(format.pattern.errorOffset())
                       .arg(format.pattern.errorText())
                 : QStringLiteral("the pattern needs a part (?<value>...)"));
    if (parser.isSet(requestOption)) {
        // An empty result from sanitizedRequestCommand counts as rejected input, so an option that
        // cleans down to nothing fails here.
        settings.requestCommand = sanitizedRequestCommand(parser.value(requestOption));
        if (settings.requestCommand.isEmpty())
            fail(QStringLiteral("--request takes up to %1 printable characters")
                     .arg(SerialSettings::kMaxRequestCommandLength));
    }
    if (parser.isSet(intervalOption)) {
        bool ok = false;
        // toInt clears ok for text such as "abc" or "500ms". Both bounds are inclusive.
        settings.requestIntervalMs = parser.value(intervalOption).toInt(&ok);
        if (!ok || settings.requestIntervalMs < SerialSettings::kMinRequestMs ||
            settings.requestIntervalMs > SerialSettings::kMaxRequestMs)
            fail(QStringLiteral("--interval must be between %1 and %2")
                     .arg(SerialSettings::kMinRequestMs)
                     .arg(SerialSettings::kMaxRequestMs));
    }

    QSerialPort port;
    applySerialSettings(port, settings);
    // Write access is requested only in request mode, because only the request timer writes to the
    // port.
    if (!port.open(settings.requestMode() ? QIODevice::ReadWrite : QIODevice::ReadOnly))
        fail(QStringLiteral("cannot open %1: %2").arg(settings.port, port.errorString()));

    // The regional settings of the environment, as the program uses them.
    std::unique_ptr<BalanceMonitor> monitorOwner =
        showReading
            ? std::make_unique<BalanceMonitor>(decimalSeparatorOf(QLocale()), format, settings.requestMode())
            : std::make_unique<BalanceMonitor>(decimalSeparatorOf(QLocale()));
    // The reference is captured by the lambdas below; monitorOwner lives in main until exec
    // returns, so it stays valid while they run.
    BalanceMonitor &monitor = *monitorOwner;
    // Flushing after every report lets a pipe or terminal see each line as soon as it is complete.
    const auto print = [](const QStringList &reports) {
        for (const QString &report : reports) {
            std::fputs(report.toUtf8().constData(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
    };
    // A balance that ends its lines with CR alone: no LF is coming.
    QTimer lineEndWait;
    // Each readyRead stops this timer and may restart it. It fires only after kLineEndWaitMs
    // without new bytes following a held CR, and then prints whatever the monitor still holds.
    lineEndWait.setSingleShot(true);
    QObject::connect(&lineEndWait, &QTimer::timeout, [&] { print(monitor.flush()); });
    // Request mode: at most one request per interval and only one outstanding; a balance that keeps
    // silent is asked again only after the time-out, with "no-answer" printed.
    QTimer requests;
    QElapsedTimer sinceRequest;
    bool awaiting = false;
    if (settings.requestMode()) {
        const QByteArray command = settings.requestCommand.toLatin1() + "\r\n";
        // The command is copied in, while port, sinceRequest and awaiting are referenced. These
        // are locals of main that outlive the event loop.
        const auto ask = [&port, command, &sinceRequest, &awaiting] {
            port.write(command);
            sinceRequest.start();
            awaiting = true;
        };
        // With, say, an interval of 500 and a time-out of 2000, a silent balance is asked at
        // start. The ticks near 500, 1000 and 1500 return early, and the first tick past 2000
        // prints a no-answer row (mark 0, empty field text) and asks again.
        QObject::connect(&requests, &QTimer::timeout, [&, ask] {
            if (awaiting && sinceRequest.elapsed() < settings.requestTimeoutMs)
                return;
            if (awaiting) {
                std::fputs("0\t\tno-answer\t\n", stdout);
                std::fflush(stdout);
            }
            ask();
        });
        requests.start(settings.requestIntervalMs);
        // The first request goes out at once instead of after the first interval.
        ask();
    }
    // The CR timer is stopped first so a line completed by these bytes is not flushed on its own.
    // Any non-empty batch of reports counts as the answer and clears awaiting.
    QObject::connect(&port, &QSerialPort::readyRead, [&] {
        lineEndWait.stop();
        const QStringList reports = monitor.feed(port.readAll());
        if (!reports.isEmpty())
            awaiting = false;
        print(reports);
        // A line that so far ends in CR only is printed after the wait unless more bytes arrive
        // first.
        if (monitor.holdsCr())
            lineEndWait.start(BalanceReader::kLineEndWaitMs);
    });
    // Only these error kinds end the program. Others, such as a time-out, are ignored.
    QObject::connect(&port, &QSerialPort::errorOccurred, [&](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError ||
            error == QSerialPort::UnknownError || error == QSerialPort::WriteError)
            fail(QStringLiteral("cannot read %1: %2").arg(settings.port, port.errorString()));
    });
    // Nothing here quits the loop, so the program ends through fail or from outside.
    return QCoreApplication::exec();
}
