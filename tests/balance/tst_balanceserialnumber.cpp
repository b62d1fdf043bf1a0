// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceLink.h"
#include "balance/PseudoTerminal.h"
#include "tests/balance/ReadingRecorder.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// The balance's serial number through a real pseudo-terminal: a balance of the standard command
// set is asked once when the link opens and its answer is kept; one that does not say it, or does
// not answer at all, leaves the serial number typed in the setup, and its weights arrive as ever.
class TestBalanceSerialNumber : public QObject {
    Q_OBJECT

    // A balance of the standard command set: answers "SI" with a stable weight, "I4" with
    // `serialAnswer` (nothing when empty); in stream mode it also sends a weight every 25 ms.
    struct CommandSetBalance {
        PseudoTerminal &pty;
        QByteArray serialAnswer;
        bool streaming = false;
        std::atomic<bool> running{true};
        std::atomic<int> serialQuestions{0};
        std::thread thread;

        CommandSetBalance(PseudoTerminal &terminal, QByteArray answer, bool stream)
            : pty(terminal)
            , serialAnswer(std::move(answer))
            , streaming(stream) {
            thread = std::thread([this] { run(); });
        }
        ~CommandSetBalance() {
            running = false;
            thread.join();
        }

        void run() {
            QByteArray pending;
            while (running) {
                pending += pty.readAvailable(streaming ? 25 : 20);
                qsizetype end = 0;
                while ((end = pending.indexOf("\r\n")) >= 0) {
                    const QByteArray command = pending.left(end);
                    pending.remove(0, end + 2);
                    if (command == "I4") {
                        ++serialQuestions;
                        if (!serialAnswer.isEmpty())
                            pty.write(serialAnswer);
                    } else if (command == "SI") {
                        pty.write("S S      12.345 g\r\n");
                    }
                }
                if (streaming)
                    pty.write("S S      12.345 g\r\n");
            }
        }
    };

private slots:
    void askedOnceAndKept_data() {
        QTest::addColumn<bool>("requestMode");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        for (const bool request : {true, false}) {
            const QByteArray mode = request ? "request mode, " : "stream mode, ";
            // The line as the command set's reference manual gives it.
            QTest::newRow(mode + "answered")
                << request << QByteArray("I4 A \"0123456789\"\r\n") << QStringLiteral("0123456789");
            QTest::newRow(mode + "not executable")
                << request << QByteArray("I4 I\r\n") << QStringLiteral("TYPED-7");
            QTest::newRow(mode + "unknown command")
                << request << QByteArray("ES\r\n") << QStringLiteral("TYPED-7");
            QTest::newRow(mode + "no answer") << request << QByteArray() << QStringLiteral("TYPED-7");
        }
    }

    void askedOnceAndKept() {
        QFETCH(bool, requestMode);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        PseudoTerminal pty;
        CommandSetBalance balance(pty, answer, !requestMode);
        SerialSettings settings;
        settings.port = pty.portName();
        settings.protocol = BalanceProtocol::Sics;
        settings.serialNumber = QStringLiteral("TYPED-7");
        if (requestMode) {
            settings.requestCommand = QStringLiteral("SI");
            settings.requestIntervalMs = 100;
        }
        BalanceLink link(settings);
        ReadingRecorder recorder;
        recorder.attach(link);
        QStringList said;
        connect(&link, &BalanceLink::serialNumberArrived, this,
                [&said](const QString &serialNumber) { said << serialNumber; });
        link.start();
        // Weights keep arriving whether or not the balance names itself.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.weights().size() >= 5, 10000);
        QCOMPARE(balance.serialQuestions.load(), 1);
        QCOMPARE(link.serialNumber(), expected);
        QCOMPARE(said, expected == QLatin1String("TYPED-7") ? QStringList() : QStringList{expected});
        // The answer is no reading: every reading is the balance's weight.
        for (const BalanceReading &reading : recorder.readings)
            QVERIFY2(reading.isWeight(), reading.raw.constData());
        QVERIFY(recorder.failures.isEmpty());
        link.stop();
    }

    // Protocols without such a command never send one, and keep the typed number.
    void otherProtocolsAreNotAsked() {
        PseudoTerminal pty;
        SerialSettings settings;
        settings.port = pty.portName();
        settings.protocol = BalanceProtocol::StUs;
        settings.serialNumber = QStringLiteral("PLATE-1");
        BalanceLink link(settings);
        ReadingRecorder recorder;
        recorder.attach(link);
        link.start();
        QElapsedTimer timer;
        timer.start();
        while (recorder.weights().size() < 3 && timer.elapsed() < 10000) {
            pty.write("ST,+00012.345  g\r\n");
            QTest::qWait(25);
        }
        QVERIFY(recorder.weights().size() >= 3);
        QCOMPARE(pty.readAvailable(50), QByteArray());
        QCOMPARE(link.serialNumber(), QStringLiteral("PLATE-1"));
    }
};

QTEST_GUILESS_MAIN(TestBalanceSerialNumber)
#include "tst_balanceserialnumber.moc"
