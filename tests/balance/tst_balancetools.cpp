// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceProtocols.h"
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
        // Setting LC_ALL decides the decimal separator the monitor prints: under de_DE.UTF-8 the
        // weight shows as "12,345", under "C" as "12.345".
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        monitor.setProcessEnvironment(environment);
        monitor.start(QStringLiteral(QUARVEL_BALANCE_MONITOR), arguments);
    }

    // Reads the monitor's lines until one satisfies `done`.
    static QStringList readUntil(QProcess &monitor, const std::function<bool(const QString &)> &done,
                                 const std::function<void()> &meanwhile = {}) {
        // Polls for at most 10 seconds in total, waiting up to 50 ms per turn and then draining
        // every complete line, so the matching line is always the last one returned; on timeout
        // the lines read so far come back, and callers see the failure when they check the last
        // line.
        QStringList lines;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            // Runs on every turn, roughly every 50 ms, even after data has arrived, which lets a
            // caller keep resending until the monitor answers.
            if (meanwhile)
                meanwhile();
            monitor.waitForReadyRead(50);
            while (monitor.canReadLine()) {
                // canReadLine only reports a line once its newline has arrived, so chopped(1)
                // removes exactly that '\n'.
                lines.append(QString::fromUtf8(monitor.readLine()).chopped(1));
                if (done(lines.last()))
                    return lines;
            }
        }
        return lines;
    }

    static void stop(QProcess &process) {
        // Waiting after the kill lets the process end before the QProcess object goes out of
        // scope.
        process.kill();
        process.waitForFinished(5000);
    }

private slots:
    // Every format the simulator speaks reads, under the protocol that reads it, as the weight,
    // as moving where the family prints moving values, and as its range answers.
    void simulatorSpeaksEveryFormat_data() {
        // One row per simulated format, named after the format, so a failure names the format that
        // broke.
        QTest::addColumn<QString>("format");
        for (const SimulatedFormat &format : simulatedFormats())
            QTest::newRow(qPrintable(format.name)) << format.name;
    }

    void simulatorSpeaksEveryFormat() {
        QFETCH(QString, format);
        // The name comes from simulatedFormats(), so the lookup is expected to succeed here.
        const SimulatedFormat simulated = *simulatedFormatFromName(format);
        BalanceLineFormat reading;
        reading.protocol = simulated.protocol;
        reading.pattern = LinePattern(examplePattern());
        for (const QString &unit : {QStringLiteral("g"), QStringLiteral("kg"), QStringLiteral("mg")}) {
            SimulatedReading line;
            line.value = -12.345;
            line.unit = unit;
            // Expected grams for -12.345 in each unit: kg gives -12345 g, mg gives -0.012345 g,
            // and g is unchanged.
            const double grams = unit == QLatin1String("kg")   ? -12345.0
                                 : unit == QLatin1String("mg") ? -0.012345
                                                               : -12.345;
            const BalanceReading stable = reading.read(simulated.line(line));
            // qFuzzyCompare is relative, which suits these nonzero values; on failure the message
            // prints the raw simulated line.
            QVERIFY2(stable.isWeight() && qFuzzyCompare(*stable.grams, grams),
                     simulated.line(line).constData());
            // The same value sent as moving must read as Unstable only for formats with
            // movingLines; the other formats print moving values like stable ones.
            line.stable = false;
            if (simulated.movingLines)
                QCOMPARE(reading.read(simulated.line(line)).status, ReadingStatus::Unstable);
        }
        // Pattern formats are not checked for over or under range.
        if (simulated.protocol == BalanceProtocol::Pattern)
            return;
        SimulatedReading range;
        // A range of 1 asks for an over-range line and -1 for an under-range one.
        range.range = 1;
        const ReadingStatus over = reading.read(simulated.line(range)).status;
        range.range = -1;
        const ReadingStatus under = reading.read(simulated.line(range)).status;
        if (simulated.movingLines) {
            QCOMPARE(over, ReadingStatus::Overload);
            QCOMPARE(under, ReadingStatus::Underload);
        } else {
            // Formats without moving lines print dashes for both, so the test only requires that
            // neither reads as a stable weight.
            QVERIFY(over != ReadingStatus::Stable && under != ReadingStatus::Stable); // dashes, no weight
        }
    }

    void simulatedLinesLookAsBefore() {
        SimulatedReading reading;
        reading.value = 12.345;
        // Pins the exact bytes of several formats, so any change to padding or marks shows up
        // here.
        QCOMPARE(simulatedFormatFromName(QStringLiteral("stable"))->line(reading),
                 QByteArray("ST,+00012.345  g\r\n"));
        QCOMPARE(simulatedFormatFromName(QStringLiteral("bracket"))->line(reading),
                 QByteArray("      12.34[5] g\r\n"));
        QCOMPARE(simulatedFormatFromName(QStringLiteral("plain"))->line(reading),
                 QByteArray("    12.345 g\r\n"));
        QCOMPARE(simulatedFormatFromName(QStringLiteral("answer-frame"))->line(reading),
                 QByteArray("SI       12.345 g  \r\n"));
        reading.command = "S";
        reading.stable = false;
        QCOMPARE(simulatedFormatFromName(QStringLiteral("answer-frame"))->line(reading),
                 QByteArray("S  ?     12.345 g  \r\n"));
        // "mettler" is not a simulated format name, so the lookup yields nothing.
        QVERIFY(!simulatedFormatFromName(QStringLiteral("mettler")));
        // The CR line end replaces the trailing CR LF with a lone CR.
        QCOMPARE(withLineEnd("ST,+00012.345  g\r\n", *lineEndFromName(QStringLiteral("CR"))),
                 QByteArray("ST,+00012.345  g\r"));
    }

    void monitorShowsTheSimulatedBalance() {
        QProcess simulator;
        simulator.start(QStringLiteral(QUARVEL_BALANCE_SIM),
                        {"--rate", "50", "--unstable", "5", "--hold", "100000", "12.345"});
        // The simulator's first output line is the path of the port it serves, which is then
        // passed to the monitor.
        QVERIFY(simulator.waitForReadyRead(5000));
        const QString port = QString::fromUtf8(simulator.readLine()).trimmed();
        QVERIFY2(port.startsWith(QLatin1String("/dev/")), qPrintable(port));

        QProcess monitor;
        startMonitor(monitor, {"--port", port}, "de_DE.UTF-8");
        // Lines starting "99\t" carry the fresh mark, given only to a stable weight; earlier lines
        // start "0\t".
        const QStringList lines =
            readUntil(monitor, [](const QString &line) { return line.startsWith("99\t"); });
        stop(monitor);
        stop(simulator);

        QVERIFY(!lines.isEmpty());
        // Columns are tab-separated: mark, weight in the monitor's locale, and the raw line with
        // CR and LF written as \r and \n.
        QCOMPARE(lines.last(), QStringLiteral("99\t12,345\tST,+00012.345  g\\r\\n"));
        // Every line before the last must be a moving "US" line whose value is 1x,xxx, shown
        // without the fresh mark.
        for (const QString &line : lines.mid(0, lines.size() - 1)) {
            // Lines before the value stood: moving, shown but without the fresh mark.
            QVERIFY2(QRegularExpression(
                         QStringLiteral("^0\\t1\\d,\\d{3}\\tUS,\\+000\\d\\d\\.\\d{3}  g\\\\r\\\\n$"))
                         .match(line)
                         .hasMatch(),
                     qPrintable(line));
        }
    }

    void monitorEscapesTheRawLine() {
        // The pseudo-terminal gives the monitor a port the test writes to directly, byte by byte.
        PseudoTerminal pty;
        QProcess monitor;
        startMonitor(monitor, {"--port", pty.portName()}, "C");
        // Until the monitor has the port open, what is sent may be lost.
        const QStringList synced = readUntil(
            monitor, [](const QString &line) { return line.startsWith("99\t1.000\t"); },
            [&pty] { pty.write("  1 g\r\n"); });
        QVERIFY(!synced.isEmpty());
        // The literal is split because a C++ hex escape takes every hex digit after it: "\x01a"
        // would be the single byte 0x1A. The bytes are 0x01, a, tab, b, backslash, 0xFF and CR LF,
        // followed by a readable line.
        pty.write(QByteArray("\x01"
                             "a\tb\\\xff\r\n  -1.5 g\r\n"));
        const QStringList lines =
            readUntil(monitor, [](const QString &line) { return line.endsWith("-1.5 g\\r\\n"); });
        stop(monitor);
        QVERIFY(lines.size() >= 2);
        // Control and non-ASCII bytes appear as \xNN in upper case (tab as \x09) and a backslash
        // is doubled; this line is no weight, so the value column still shows 1.000.
        QCOMPARE(lines[lines.size() - 2], QStringLiteral("0\t1.000\t\\x01a\\x09b\\\\\\xFF\\r\\n"));
        QCOMPARE(lines.last(), QStringLiteral("99\t-1.500\t  -1.5 g\\r\\n"));
    }

    void monitorIsSilentOnFragments() {
        // Used in-process: feed() takes raw bytes and returns the output lines they complete, with
        // ',' as decimal separator.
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
        // The cases are a missing port, a device that does not exist, and a settings path that is
        // a directory.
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
        // Each refusal ends the monitor on its own with exit code 1 and the message on standard
        // error.
        QVERIFY(monitor.waitForFinished(5000));
        QCOMPARE(monitor.exitCode(), 1);
        QVERIFY2(QString::fromUtf8(monitor.readAllStandardError()).contains(message), qPrintable(message));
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
        // With a protocol the monitor adds a status column, here "stable" for "S S" and "unstable"
        // for "S D".
        QCOMPARE(lines.last(), QStringLiteral("99\t12.345\tstable\tS S     12.345 g\\r\\n"));
        for (const QString &line : lines.mid(0, lines.size() - 1)) {
            // While it settles: the moving value, without the fresh mark.
            QVERIFY2(QRegularExpression(
                         QStringLiteral("^0\\t1\\d\\.\\d{3}\\tunstable\\tS D     1\\d\\.\\d{3} g\\\\r\\\\n$"))
                         .match(line)
                         .hasMatch(),
                     qPrintable(line));
        }
    }

    // The families and line ends a balance can be set to, from the simulator through the monitor:
    // only the stable weight is ever fresh, and the raw line shows how it ended.
    void monitorShowsEveryFamilyAndLineEnd_data() {
        QTest::addColumn<QStringList>("simulator");
        QTest::addColumn<QString>("protocol");
        // For example "LAB-0123,|,  g\\r\\n" requires the raw text to begin "LAB-0123," and end ",
        // g\r\n", with the identity in front.
        QTest::addColumn<QString>("lastRaw"); // how the fresh line's raw text begins and ends, "...|..."
        QTest::newRow("csv, CR LF") << QStringList{"--format", "st-us-csv"} << "st-us"
                                    << "LAB-0123,|,  g\\r\\n";
        QTest::newRow("gross, CR alone")
            << QStringList{"--format", "gross-net", "--line-end", "cr"} << "st-us"
            << "ST,GS,+0012.345,g |\\r";
        QTest::newRow("22 characters, LF alone")
            << QStringList{"--format", "unit-omitted-22", "--line-end", "lf"} << "unit-omitted"
            << "N     +     12.345 g  |\\n";
        QTest::newRow("interval prints") << QStringList{"--format", "interval"} << "question-mark"
                                         << "    12.345 g       |\\r\\n";
        QTest::newRow("identity before each weight")
            << QStringList{"--format", "st-us", "--identity", "LAB-0123"} << "standard"
            << "ST,+00012.345  g|\\r\\n";
        QTest::newRow("answer frames, paced")
            << QStringList{"--format", "answer-frame", "--pace-ms", "1"} << "answer-frame"
            << "SI       12.345 g  |\\r\\n";
    }

    void monitorShowsEveryFamilyAndLineEnd() {
        QFETCH(QStringList, simulator);
        QFETCH(QString, protocol);
        QFETCH(QString, lastRaw);
        QProcess balance;
        balance.start(QStringLiteral(QUARVEL_BALANCE_SIM),
                      simulator +
                          QStringList{"--rate", "30", "--unstable", "4", "--hold", "100000", "12.345"});
        QVERIFY(balance.waitForReadyRead(5000));
        const QString port = QString::fromUtf8(balance.readLine()).trimmed();
        QProcess monitor;
        startMonitor(monitor, {"--port", port, "--protocol", protocol}, "C");
        const QStringList lines =
            readUntil(monitor, [](const QString &line) { return line.startsWith("99\t"); });
        stop(monitor);
        stop(balance);
        QVERIFY(!lines.isEmpty());
        const QString prefix = QStringLiteral("99\t12.345\tstable\t");
        // The head after '|' is split off is joined to the fixed prefix and checked with
        // startsWith, and the tail is checked with endsWith, so the middle of the raw text may
        // vary.
        QVERIFY2(lines.last().startsWith(prefix + lastRaw.section(QLatin1Char('|'), 0, 0)) &&
                     lines.last().endsWith(lastRaw.section(QLatin1Char('|'), 1)),
                 qPrintable(lines.last()));
        for (const QString &line : lines.mid(0, lines.size() - 1)) {
            QVERIFY2(line.startsWith(QLatin1String("0\t")), qPrintable(line));
            // Lines before the fresh one may be moving weights or lines the protocol reads as no
            // weight, but never fresh.
            QVERIFY2(line.contains(QLatin1String("\tunstable\t")) ||
                         line.contains(QLatin1String("\tnot-a-weight\t")),
                     qPrintable(line));
        }
    }

    void requestModeOfSimulatorAndMonitor() {
        // A balance that answers only when asked, one byte a millisecond.
        QProcess simulator;
        // The simulator answers only the SI request, sending one byte per millisecond, so each
        // answer takes a while to arrive.
        simulator.start(QStringLiteral(QUARVEL_BALANCE_SIM),
                        {"--format", "sics", "--request", "SI", "--pace-ms", "1", "--unstable", "2", "--hold",
                         "100000", "0.5 kg"});
        QVERIFY(simulator.waitForReadyRead(5000));
        const QString port = QString::fromUtf8(simulator.readLine()).trimmed();
        QProcess monitor;
        // The monitor sends SI itself, every 100 (the --interval value), in place of waiting for
        // lines the balance prints on its own.
        startMonitor(monitor, {"--port", port, "--protocol", "sics", "--request", "SI", "--interval", "100"},
                     "C");
        const QStringList lines =
            readUntil(monitor, [](const QString &line) { return line.startsWith("99\t"); });
        stop(monitor);
        stop(simulator);
        QVERIFY(lines.size() >= 3);
        // 0.5 kg is shown in grams as 500.000, while the raw column keeps the balance's own "0.500
        // kg".
        QCOMPARE(lines.last(), QStringLiteral("99\t500.000\tstable\tS S      0.500 kg\\r\\n"));
        // The first answers come while the weight is still settling, so the first line read must
        // be an unstable "S D" answer.
        QVERIFY2(lines.first().contains(QStringLiteral("\tunstable\tS D ")), qPrintable(lines.first()));
    }

    void monitorRefusesAnUnknownProtocol() {
        QProcess monitor;
        startMonitor(monitor, {"--port", "/dev/null", "--protocol", "mettler"}, "C");
        QVERIFY(monitor.waitForFinished(5000));
        QCOMPARE(monitor.exitCode(), 1);
        // The error lists all seven known protocols, in this order.
        QVERIFY(QString::fromUtf8(monitor.readAllStandardError())
                    .contains(QStringLiteral("unknown protocol mettler (known: standard, sics, unit-omitted, "
                                             "question-mark, st-us, answer-frame, pattern)")));
    }
};

// QTEST_GUILESS_MAIN runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestBalanceTools)
#include "tst_balancetools.moc"
