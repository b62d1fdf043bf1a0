// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceLink.h"
#include "balance/BalanceReader.h"
#include "balance/PseudoTerminal.h"
#include "tests/balance/ReadingRecorder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

QByteArray stableLine(double grams, const QByteArray &lineEnd = "\r\n") {
    return "ST,+" + QByteArray::number(grams, 'f', 3).rightJustified(9, '0') + "  g" + lineEnd;
}

// Writes `bytes` one at a time, a millisecond apart, as a balance at serial pace does.
void writePaced(PseudoTerminal &pty, const QByteArray &bytes) {
    for (const char byte : bytes) {
        pty.write(QByteArray(1, byte));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

// The balance reader on its own thread, fed with real balance lines through a pseudo-terminal:
// every whole line becomes a typed reading on the thread that owns the link, in order, none lost
// while that thread is busy, none half-read.
class TestBalanceReader : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<PseudoTerminal> _pty;
    std::unique_ptr<ReadingRecorder> _recorder;
    std::unique_ptr<BalanceLink> _link;

    void startLink(SerialSettings settings = SerialSettings()) {
        settings.port = _pty->portName();
        _link = std::make_unique<BalanceLink>(settings);
        _recorder->attach(*_link);
        _link->start();
    }

    // Sends a line the way a balance in stream mode does until `done` holds.
    template <typename Done>
    bool streamUntil(const QByteArray &line, Done done) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            _pty->write(line);
            QTest::qWait(25);
            if (done())
                return true;
        }
        return false;
    }

    // The link reads whole lines and the recorder is empty again.
    bool knownStart(SerialSettings settings = SerialSettings()) {
        startLink(settings);
        const bool read = streamUntil(stableLine(1.0), [this] { return _recorder->lastWeightIs(1.0); });
        QTest::qWait(60); // lines still on their way arrive
        _recorder->readings.clear();
        return read;
    }

private slots:
    void init() {
        _pty = std::make_unique<PseudoTerminal>();
        _recorder = std::make_unique<ReadingRecorder>();
    }

    void cleanup() {
        _link.reset();
        _recorder.reset();
        _pty.reset();
    }

    // The whole way, for each protocol of the table: its own line through the port arrives as
    // the typed reading, with the raw line, on this thread; the reader lives on another.
    void readsEachProtocolThroughThePort_data() {
        QTest::addColumn<int>("protocol");
        for (const BalanceProtocolRow &row : balanceProtocols())
            QTest::newRow(row.name) << static_cast<int>(row.protocol);
    }

    void readsEachProtocolThroughThePort() {
        QFETCH(int, protocol);
        SerialSettings settings;
        settings.protocol = static_cast<BalanceProtocol>(protocol);
        settings.pattern = examplePattern();
        startLink(settings);
        SimulatedReading simulated;
        simulated.value = 12.345;
        const QByteArray line = balanceProtocolRow(settings.protocol).simulatedLine(simulated);
        QVERIFY(streamUntil(line, [this] { return _recorder->lastWeightIs(12.345); }));
        QCOMPARE(_recorder->readings.last().raw, line);
        QVERIFY(_recorder->allOnOwnerThread);
        QVERIFY(_link->reader()->thread() != QThread::currentThread());
        QVERIFY(_recorder->failures.isEmpty());
    }

    // CR LF, CR alone or LF alone: each line a balance sends at serial pace is read, with the line
    // end it came with, and none is lost or cut.
    void everyLineEndAtSerialPace_data() {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("CR") << QByteArray("\r");
        QTest::newRow("LF") << QByteArray("\n");
    }

    void everyLineEndAtSerialPace() {
        QFETCH(QByteArray, lineEnd);
        startLink();
        QTest::qWait(4 * BalanceReader::kQuietBeforeLineMs + 200); // the port opens, and stays quiet
        QList<QByteArray> sent;
        for (int i = 1; i <= 10; ++i)
            sent.append(stableLine(10.0 + i, lineEnd));
        std::thread balance([&] {
            for (const QByteArray &line : std::as_const(sent)) {
                writePaced(*_pty, line);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        });
        QVERIFY(QTest::qWaitFor([&] { return _recorder->readings.size() >= sent.size(); }, 10000));
        balance.join();
        QTest::qWait(100);
        QCOMPARE(_recorder->rawLines(), sent);
        QCOMPARE(_recorder->weights().first(), QStringLiteral("11.000"));
    }

    // While this thread is busy, lines keep coming: once it is free, every one of them arrives, in
    // order and whole, and the newest is the last.
    void noLineIsLostWhileTheWindowIsBusy() {
        QVERIFY(knownStart());
        QList<QByteArray> sent;
        for (int i = 0; i < 20; ++i)
            sent.append(stableLine(20.0 + 0.001 * i));
        std::thread balance([&] {
            for (const QByteArray &line : std::as_const(sent)) {
                writePaced(*_pty, line);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        QThread::msleep(600); // busy: no event is handled here
        balance.join();
        QVERIFY(QTest::qWaitFor([&] { return _recorder->readings.size() >= sent.size(); }, 5000));
        QCOMPARE(_recorder->rawLines(), sent);
    }

    void openingIntoAStreamingBalanceTakesWholeLinesOnly() {
        // A balance in stream mode at serial pace, lines back to back. The port opens wherever the
        // balance is in its line; a tail such as "5.000  g" read as a line would be a wrong weight.
        std::atomic<bool> streaming{true};
        std::thread balance([&] {
            const QByteArray line = stableLine(25.0);
            while (streaming) {
                for (const char byte : line) {
                    _pty->writeWithoutWaiting(QByteArray(1, byte)); // nobody reads between readers
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
        QList<QByteArray> seen;
        for (int opening = 0; opening < 20; ++opening) {
            _recorder = std::make_unique<ReadingRecorder>();
            startLink();
            QTRY_VERIFY_WITH_TIMEOUT(!_recorder->readings.isEmpty(), 3000);
            seen += _recorder->rawLines();
            _link.reset();
            QTest::qWait(opening % 7); // open at another place in the line each time
        }
        streaming = false;
        balance.join();
        for (const QByteArray &line : std::as_const(seen))
            QCOMPARE(line, stableLine(25.0));
    }

    // A balance that prints once (when stable, or at its print key) onto a quiet port: its one
    // line is the weight, although it is the first line since the port opened.
    void oneLineOntoAQuietPortIsRead() {
        startLink();
        QTest::qWait(4 * BalanceReader::kQuietBeforeLineMs + 200);
        writePaced(*_pty, stableLine(31.25));
        QTRY_COMPARE_WITH_TIMEOUT(_recorder->weights(), QStringList{QStringLiteral("31.250")}, 3000);
    }

    void linesSplitAcrossReadsAreJoined() {
        QVERIFY(knownStart());
        for (int i = 0; i < 10; ++i) {
            _pty->write("ST,+0001");
            QTest::qWait(7);
            _pty->write("2.345  g\r\n");
            QTest::qWait(7);
        }
        QTRY_COMPARE(_recorder->readings.size(), 10);
        QCOMPARE(_recorder->weights(), QStringList(10, QStringLiteral("12.345")));
    }

    // Bytes that end no line cost only themselves: the next whole line reads again.
    void linesWithoutValidEndLoseOnlyThemselves_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("overlong digits") << QByteArray(300, '7') + "\r\n";
        QTest::newRow("overlong, CR alone") << QByteArray(1000, 'x') + "\r";
        QTest::newRow("junk") << QByteArray("\x13\x11\xfe\xff", 4).repeated(20) + "\r\n";
    }

    void linesWithoutValidEndLoseOnlyThemselves() {
        QFETCH(QByteArray, bytes);
        QVERIFY(knownStart());
        _pty->write(bytes + stableLine(7.0) + stableLine(8.0));
        QTRY_COMPARE(_recorder->weights(), (QStringList{QStringLiteral("7.000"), QStringLiteral("8.000")}));
        // Junk that was a line of its own reads as unreadable, never as a weight.
        for (const BalanceReading &reading : std::as_const(_recorder->readings))
            QVERIFY(reading.isWeight() || reading.status == ReadingStatus::Unreadable);
    }

    // Stopping while the balance streams never hangs, and nothing arrives afterwards.
    void stoppingNeverHangsAndDeliversNothingAfter() {
        std::atomic<bool> streaming{true};
        std::thread balance([&] {
            while (streaming) {
                _pty->writeWithoutWaiting(stableLine(3.0));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        qint64 slowestMs = 0;
        for (int i = 0; i < 200; ++i) {
            _recorder = std::make_unique<ReadingRecorder>();
            startLink();
            QTest::qWait(i % 3 == 0 ? 30 : 0);
            QElapsedTimer stopping;
            stopping.start();
            _link->stop();
            slowestMs = std::max(slowestMs, stopping.elapsed());
            const qsizetype delivered = _recorder->readings.size();
            QCoreApplication::processEvents();
            QCOMPARE(_recorder->readings.size(), delivered);
            _link.reset();
        }
        streaming = false;
        balance.join();
        QVERIFY2(slowestMs < 1000, qPrintable(QString::number(slowestMs)));
        qDebug("slowest stop: %lld ms", slowestMs);
    }

    void unreadableBalanceIsReported_data() {
        QTest::addColumn<QString>("settings"); // file name in the test folder; <pty> for a pulled cable
        QTest::addColumn<QString>("port");
        QTest::newRow("port does not exist") << "missing-port.ini"
                                             << "/dev/quarvel-no-such-port";
        QTest::newRow("settings missing, COM1 absent") << "no-such-file.ini"
                                                       << "COM1";
        QTest::newRow("settings unreadable") << "folder.ini"
                                             << "COM1";
        QTest::newRow("cable pulled") << "<pty>"
                                      << "";
    }

    void unreadableBalanceIsReported() {
        QFETCH(QString, settings);
        QFETCH(QString, port);
        if (settings == QLatin1String("<pty>")) {
            QVERIFY(knownStart());
            port = _pty->portName();
            _pty->closeMaster();
        } else {
            SerialSettings missing;
            missing.port = QStringLiteral("/dev/quarvel-no-such-port");
            storeSerialSettings(missing, _dir.filePath(QStringLiteral("missing-port.ini")));
            QDir(_dir.path()).mkpath(QStringLiteral("folder.ini"));
            _link = std::make_unique<BalanceLink>(_dir.filePath(settings));
            _recorder->attach(*_link);
            _link->start();
        }
        QTRY_COMPARE(_recorder->failures.size(), 1);
        QVERIFY2(_recorder->failures.first().startsWith(port + QStringLiteral(": ")),
                 qPrintable(_recorder->failures.first()));
        QVERIFY(_recorder->weights().isEmpty());
        QTest::qWait(100);
        QCOMPARE(_recorder->failures.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestBalanceReader)
#include "tst_balancereader.moc"
