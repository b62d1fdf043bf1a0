// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceLink.h"
#include "balance/PseudoTerminal.h"
#include "tests/balance/ReadingRecorder.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

// The reader with balances that speak only when asked, and with one that floods the line: request
// mode asks, waits and backs off; a flood never leaves the reader behind.
class TestBalanceProtocols : public QObject {
    Q_OBJECT

    std::unique_ptr<PseudoTerminal> _pty;
    std::unique_ptr<ReadingRecorder> _recorder;
    std::unique_ptr<BalanceLink> _link;

    void startLink(SerialSettings settings) {
        settings.port = _pty->portName();
        _link = std::make_unique<BalanceLink>(settings);
        _recorder->attach(*_link);
        _link->start();
    }

    // Answers every request line the reader sends with `answer`; counts the requests.
    struct AnsweringBalance {
        PseudoTerminal &pty;
        std::atomic<bool> answering{true};
        std::atomic<bool> running{true};
        std::atomic<int> requests{0};
        QByteArray answer;
        QByteArray received; // read by the test only after stop()
        std::thread thread;
        AnsweringBalance(PseudoTerminal &terminal, QByteArray line)
            : pty(terminal)
            , answer(std::move(line)) {
            thread = std::thread([this] {
                QByteArray pending;
                while (running) {
                    pending += pty.readAvailable(20);
                    qsizetype end = 0;
                    while ((end = pending.indexOf("\r\n")) >= 0) {
                        received += pending.left(end + 2);
                        pending.remove(0, end + 2);
                        ++requests;
                        if (answering)
                            pty.write(answer);
                    }
                }
            });
        }
        void stop() {
            running = false;
            if (thread.joinable())
                thread.join();
        }
        ~AnsweringBalance() { stop(); }
    };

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

    // The balance answers each request; an acknowledgement ahead of the value is not the answer.
    void requestModeAsksAndReadsTheAnswer_data() {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("sics") << int(BalanceProtocol::Sics) << "SI" << QByteArray("S S       7.000 g\r\n");
        QTest::newRow("answer frame, acknowledged first")
            << int(BalanceProtocol::AnswerFrame) << "S" << QByteArray("S A\r\nS           7.0 g  \r\n");
        QTest::newRow("identity line first")
            << int(BalanceProtocol::StUs) << "Q" << QByteArray("LAB-0123\r\nST,+00007.000  g\r\n");
    }

    void requestModeAsksAndReadsTheAnswer() {
        QFETCH(int, protocol);
        QFETCH(QString, command);
        QFETCH(QByteArray, answer);
        SerialSettings settings;
        settings.protocol = static_cast<BalanceProtocol>(protocol);
        settings.requestCommand = command;
        settings.requestIntervalMs = 100;
        AnsweringBalance balance(*_pty, answer);
        startLink(settings);
        QTRY_VERIFY(_recorder->weights().size() >= 3); // it keeps asking, and every answer counts
        _link.reset();
        balance.stop();
        for (const QString &weight : _recorder->weights())
            QCOMPARE(weight, QStringLiteral("7.000"));
        // The serial number question first, where the protocol has one, once.
        QByteArray received = balance.received;
        int requests = balance.requests;
        const QByteArray serialNumberCommand = balanceProtocolRow(settings.protocol).serialNumberCommand;
        if (!serialNumberCommand.isEmpty()) {
            QVERIFY(received.startsWith(serialNumberCommand + "\r\n"));
            received.remove(0, serialNumberCommand.size() + 2);
            --requests;
        }
        // Then nothing but the command, each with its line end, one per answer.
        QCOMPARE(received, (command.toLatin1() + "\r\n").repeated(requests));
        QVERIFY(requests <= _recorder->weights().size() + 1);
    }

    void silentBalanceInRequestModeIsNotFlooded() {
        SerialSettings settings;
        settings.protocol = BalanceProtocol::Sics;
        settings.requestCommand = QStringLiteral("SI");
        settings.requestIntervalMs = SerialSettings::kMinRequestMs;
        settings.requestTimeoutMs = 200;
        AnsweringBalance balance(*_pty, "S S       3.000 g\r\n");
        balance.answering = false;
        startLink(settings);
        QTRY_VERIFY(_recorder->lastIs(ReadingStatus::NoAnswer));
        QTest::qWait(1500);
        // Never more than one request per time-out, and fewer as the silence goes on.
        const int asked = balance.requests;
        QVERIFY2(asked >= 1 && asked <= 1700 / settings.requestTimeoutMs, qPrintable(QString::number(asked)));
        // Answering again: the value comes.
        balance.answering = true;
        QTRY_VERIFY_WITH_TIMEOUT(_recorder->lastWeightIs(3.0), 10000);
    }

    void fastStreamStaysCurrent() {
        // A balance streaming far faster than anyone looks: when it settles, the newest reading is
        // the settled one, and no moving value before it was ever a weight.
        SerialSettings settings;
        settings.protocol = BalanceProtocol::StUs;
        startLink(settings);
        QByteArray burst;
        for (int i = 0; i < 2000; ++i)
            burst += "US,+00005.000  g\r\n";
        std::atomic<bool> written{false};
        std::thread balance([&] {
            _pty->write(burst + "ST,+00006.000  g\r\n");
            written = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return written.load(); }, 20000));
        balance.join();
        QTRY_VERIFY(_recorder->lastWeightIs(6.0));
        QCOMPARE(_recorder->weights(), QStringList{QStringLiteral("6.000")});
    }
};

QTEST_GUILESS_MAIN(TestBalanceProtocols)
#include "tst_balanceprotocols.moc"
