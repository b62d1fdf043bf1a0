// For a technician checking a balance cable: prints, for every line the balance sends, the
// fresh-weight mark, what Quarvel's weight field would show, and the raw line.

#include "BalanceMonitor.h"
#include "Exceptions.h"
#include "LineParsers.h"
#include "SerialSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>
#include <QSerialPort>

#include <cstdio>

namespace {

[[noreturn]] void fail(const QString &message) {
    std::fprintf(stderr, "quarvel-balance-monitor: %s\n", qPrintable(message));
    std::exit(1);
}

} // namespace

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
    parser.addOptions({portOption, settingsOption});
    parser.process(application);
    if (!parser.isSet(portOption))
        fail(QStringLiteral("--port is required"));

    SerialSettings settings;
    if (parser.isSet(settingsOption)) {
        try {
            LoadSettings(settings, parser.value(settingsOption));
        } catch (const Exception &error) {
            fail(error.message());
        }
    }
    settings.port = parser.value(portOption);

    QSerialPort port;
    applySerialSettings(port, settings);
    if (!port.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot open %1: %2").arg(settings.port, port.errorString()));

    // The regional settings of the environment, as the program uses them.
    TBalanceMonitor monitor(decimalSeparatorOf(QLocale()));
    QObject::connect(&port, &QSerialPort::readyRead, [&] {
        for (const QString &report : monitor.feed(port.readAll())) {
            std::fputs(report.toUtf8().constData(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
    });
    QObject::connect(&port, &QSerialPort::errorOccurred, [&](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError ||
            error == QSerialPort::UnknownError)
            fail(QStringLiteral("cannot read %1: %2").arg(settings.port, port.errorString()));
    });
    return QCoreApplication::exec();
}
