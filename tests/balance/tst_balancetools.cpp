// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/LineParsers.h"
#include "balance/PseudoTerminal.h"
#include "tools/BalanceMonitor.h"
#include "tools/BalanceSimulator.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The balance simulator and the balance monitor, run as a technician would run them.
class TestBalanceTools : public QObject {
    Q_OBJECT

    static void startMonitor(QProcess &monitor, const QStringList &arguments, const char *locale) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        monitor.setProcessEnvironment(environment);
        monitor.start(QStringLiteral(QUARVEL_BALANCE_MONITOR), arguments);
    }

    // Reads the monitor's lines until one satisfies `done`.
    static QStringList readUntil(QProcess &monitor, const std::function<bool(const QString &)> &done,
                                 const std::function<void()> &meanwhile = {}) {
        QStringList lines;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            if (meanwhile)
                meanwhile();
            monitor.waitForReadyRead(50);
            while (monitor.canReadLine()) {
                lines.append(QString::fromUtf8(monitor.readLine()).chopped(1));
                if (done(lines.last()))
                    return lines;
            }
        }
        return lines;
    }

    static void stop(QProcess &process) {
        process.kill();
        process.waitForFinished(5000);
    }

private slots:
    void simulatedLinesReadAsTheirWeight_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("stable") << int(SimulatedFormat::Stable) << 12.345 << "g"
                                << QByteArray("ST,+00012.345  g\r\n") << "12.345";
        QTest::newRow("stable negative kg")
            << int(SimulatedFormat::Stable) << -0.5 << "kg" << QByteArray("ST,-00000.500 kg\r\n") << "-0.500";
        QTest::newRow("bracket") << int(SimulatedFormat::Bracket) << 12.345 << "g"
                                 << QByteArray("      12.34[5] g\r\n") << "12.345";
        QTest::newRow("bracket negative") << int(SimulatedFormat::Bracket) << -3.25 << "g"
                                          << QByteArray("      -3.25[0] g\r\n") << "-3.250";
        QTest::newRow("plain") << int(SimulatedFormat::Plain) << 0.02 << "g" << QByteArray("     0.020 g\r\n")
                               << "0.020";
    }

    void simulatedLinesReadAsTheirWeight() {
        QFETCH(int, format);
        QFETCH(double, value);
        QFETCH(QString, unit);
        QFETCH(QByteArray, line);
        QFETCH(QString, shown);
        const QByteArray simulated = simulatedLine(SimulatedFormat(format), true, value, unit);
        QCOMPARE(simulated, line);
        const QChar point = QLatin1Char('.');
        const WeightFieldUpdate update =
            weightFieldUpdateFor(weightTextOfLine(QString::fromLatin1(simulated), point), point);
        QCOMPARE(update.tag, 99);
        QCOMPARE(update.text.value_or(QString()), shown);
        // While the weight settles, stable-format lines carry no value.
        const QByteArray settling = simulatedLine(SimulatedFormat::Stable, false, value, unit);
        QVERIFY(weightTextOfLine(QString::fromLatin1(settling), point).isEmpty());
    }

    void monitorShowsTheSimulatedBalance() {
        QProcess simulator;
        simulator.start(QStringLiteral(QUARVEL_BALANCE_SIM),
                        {"--rate", "50", "--unstable", "5", "--hold", "100000", "12.345"});
        QVERIFY(simulator.waitForReadyRead(5000));
        const QString port = QString::fromUtf8(simulator.readLine()).trimmed();
        QVERIFY2(port.startsWith(QLatin1String("/dev/")), qPrintable(port));

        QProcess monitor;
        startMonitor(monitor, {"--port", port}, "de_DE.UTF-8");
        const QStringList lines =
            readUntil(monitor, [](const QString &line) { return line.startsWith("99\t"); });
        stop(monitor);
        stop(simulator);

        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.last(), QStringLiteral("99\t12,345\tST,+00012.345  g\\r\\n"));
        for (const QString &line : lines.mid(0, lines.size() - 1)) {
            // Lines before the value stood: unstable, no value in the field yet.
            QVERIFY2(QRegularExpression(QStringLiteral("^0\\t\\tUS,\\+000\\d\\d\\.\\d{3}  g\\\\r\\\\n$"))
                         .match(line)
                         .hasMatch(),
                     qPrintable(line));
        }
    }

    void monitorEscapesTheRawLine() {
        PseudoTerminal pty;
        QProcess monitor;
        startMonitor(monitor, {"--port", pty.portName()}, "C");
        // Until the monitor has the port open, what is sent may be lost.
        const QStringList synced = readUntil(
            monitor, [](const QString &line) { return line.startsWith("99\t1.000\t"); },
            [&pty] { pty.write("  1 g\r\n"); });
        QVERIFY(!synced.isEmpty());
        pty.write(QByteArray("\x01"
                             "a\tb\\\xff\r\n  -1.5 g\r\n"));
        const QStringList lines =
            readUntil(monitor, [](const QString &line) { return line.endsWith("-1.5 g\\r\\n"); });
        stop(monitor);
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines[lines.size() - 2], QStringLiteral("0\t1.000\t\\x01a\\x09b\\\\\\xFF\\r\\n"));
        QCOMPARE(lines.last(), QStringLiteral("99\t-1.500\t  -1.5 g\\r\\n"));
    }

    void monitorIsSilentOnFragments() {
        BalanceMonitor monitor(QLatin1Char(','));
        // Opened in the middle of "ST,+00025.000  g": the tail is no line of its own.
        QCOMPARE(monitor.feed("5.000  g\r\n"), QStringList());
        const QStringList whole = monitor.feed("ST,+00025.000  g\r\n");
        QCOMPARE(whole, QStringList{QStringLiteral("99\t25,000\tST,+00025.000  g\\r\\n")});
        // An overlong text and the fragment after it repeat nothing either.
        QCOMPARE(monitor.feed(QByteArray(300, '7') + "8  g\r\n"), QStringList());
        QCOMPARE(monitor.feed("ST,+00026.000  g\r\n").size(), 1);
    }

    void monitorRefusesWhatItCannotRead_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no port") << QStringList{} << "--port is required";
        QTest::newRow("absent port") << QStringList{"--port", "/dev/quarvel-absent"}
                                     << "cannot open /dev/quarvel-absent";
        QTest::newRow("unreadable settings")
            << QStringList{"--port", "/dev/null", "--settings", "/"} << "/ kann nicht gelesen werden";
    }

    void monitorRefusesWhatItCannotRead() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess monitor;
        startMonitor(monitor, arguments, "C");
        QVERIFY(monitor.waitForFinished(5000));
        QCOMPARE(monitor.exitCode(), 1);
        QVERIFY2(QString::fromUtf8(monitor.readAllStandardError()).contains(message), qPrintable(message));
    }

    // Every simulated format reads, under its protocol, as the weight, as moving, and as its
    // range answers.
    void simulatorSpeaksEveryProtocol_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("grams");
        QTest::newRow("st-us") << "st-us"
                               << "st-us"
                               << "g"
                               << "12.345";
        QTest::newRow("st-us kg") << "st-us"
                                  << "st-us"
                                  << "kg"
                                  << "12345";
        QTest::newRow("sics") << "sics"
                              << "sics"
                              << "g"
                              << "12.345";
        QTest::newRow("sics mg") << "sics"
                                 << "sics"
                                 << "mg"
                                 << "0.012345";
        QTest::newRow("unit-omitted") << "unit-omitted"
                                      << "unit-omitted"
                                      << "g"
                                      << "12.345";
        QTest::newRow("unit-omitted-22") << "unit-omitted-22"
                                         << "unit-omitted"
                                         << "kg"
                                         << "12345";
        QTest::newRow("question-mark") << "question-mark"
                                       << "question-mark"
                                       << "g"
                                       << "12.345";
    }

    void simulatorSpeaksEveryProtocol() {
        QFETCH(QString, format);
        QFETCH(QString, protocol);
        QFETCH(QString, unit);
        QFETCH(QString, grams);
        const SimulatedFormat simulated = *simulatedFormatFromName(format);
        const BalanceProtocol reading = *balanceProtocolFromName(protocol);
        const QChar point = QLatin1Char('.');
        const auto read = [&](const QByteArray &line) {
            return readBalanceLine(reading, QString::fromLatin1(line), point);
        };
        const BalanceReading stable = read(simulatedLine(simulated, true, 12.345, unit));
        QCOMPARE(stable.status, ReadingStatus::Stable);
        QCOMPARE(stable.numberText, grams);
        QCOMPARE(read(simulatedLine(simulated, false, 12.3, unit)).status, ReadingStatus::Unstable);
        QCOMPARE(read(simulatedRangeLine(simulated, true)).status, ReadingStatus::Overload);
        QCOMPARE(read(simulatedRangeLine(simulated, false)).status, ReadingStatus::Underload);
    }

    void monitorReadsWithAProtocol() {
        QProcess simulator;
        simulator.start(
            QStringLiteral(QUARVEL_BALANCE_SIM),
            {"--format", "sics", "--rate", "50", "--unstable", "5", "--hold", "100000", "12.345"});
        QVERIFY(simulator.waitForReadyRead(5000));
        const QString port = QString::fromUtf8(simulator.readLine()).trimmed();
        QProcess monitor;
        startMonitor(monitor, {"--port", port, "--protocol", "sics"}, "C");
        const QStringList lines =
            readUntil(monitor, [](const QString &line) { return line.startsWith("99\t"); });
        stop(monitor);
        stop(simulator);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.last(), QStringLiteral("99\t12.345\tstable\tS S     12.345 g\\r\\n"));
        for (const QString &line : lines.mid(0, lines.size() - 1)) {
            // While it settles: the moving value, without the fresh mark.
            QVERIFY2(QRegularExpression(
                         QStringLiteral("^0\\t12\\.3\\d\\d\\tunstable\\tS D     12\\.3\\d\\d g\\\\r\\\\n$"))
                         .match(line)
                         .hasMatch(),
                     qPrintable(line));
        }
    }

    void requestModeOfSimulatorAndMonitor() {
        // A balance that answers only when asked, one byte a millisecond.
        QProcess simulator;
        simulator.start(QStringLiteral(QUARVEL_BALANCE_SIM),
                        {"--format", "sics", "--request", "SI", "--pace-ms", "1", "--unstable", "2", "--hold",
                         "100000", "0.5 kg"});
        QVERIFY(simulator.waitForReadyRead(5000));
        const QString port = QString::fromUtf8(simulator.readLine()).trimmed();
        QProcess monitor;
        startMonitor(monitor, {"--port", port, "--protocol", "sics", "--request", "SI", "--interval", "100"},
                     "C");
        const QStringList lines =
            readUntil(monitor, [](const QString &line) { return line.startsWith("99\t"); });
        stop(monitor);
        stop(simulator);
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines.last(), QStringLiteral("99\t500.000\tstable\tS S      0.500 kg\\r\\n"));
        QVERIFY2(lines.first().contains(QStringLiteral("\tunstable\tS D ")), qPrintable(lines.first()));
    }

    void monitorRefusesAnUnknownProtocol() {
        QProcess monitor;
        startMonitor(monitor, {"--port", "/dev/null", "--protocol", "mettler"}, "C");
        QVERIFY(monitor.waitForFinished(5000));
        QCOMPARE(monitor.exitCode(), 1);
        QVERIFY(QString::fromUtf8(monitor.readAllStandardError())
                    .contains(QStringLiteral("unknown protocol mettler (known: standard, sics, unit-omitted, "
                                             "question-mark, st-us)")));
    }
};

QTEST_GUILESS_MAIN(TestBalanceTools)
#include "tst_balancetools.moc"
