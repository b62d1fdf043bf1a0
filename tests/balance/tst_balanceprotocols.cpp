// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceReader.h"
#include "balance/PseudoTerminal.h"
#include "tests/balance/RecordingWidgets.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);

// A stable line of 1.000 g in each protocol, to start from a known field.
QByteArray oneGram(BalanceProtocol protocol) {
    switch (protocol) {
    case BalanceProtocol::Sics:
        return "S S       1.000 g\r\n";
    case BalanceProtocol::UnitOmitted:
        return "+      1.000 g  \r\n";
    case BalanceProtocol::QuestionMark:
        return "      1.000 g\r\n";
    case BalanceProtocol::StUs:
    case BalanceProtocol::Standard:
        break;
    }
    return "ST,+00001.000  g\r\n";
}

} // namespace

// The balance reader under each protocol, fed through a pseudo-terminal: only stable readings
// become fresh weights; moving ones are shown marked unstable; range, error, unit and garbled
// answers give a label and keep the field. Request mode asks, waits and backs off.
class TestBalanceProtocols : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<PseudoTerminal> _pty;
    RecordingField _field;
    RecordingLabel _label;
    std::unique_ptr<BalanceReader> _reader;

    void startReader(SerialSettings settings) {
        settings.port = _pty->portName();
        const QString path = _dir.filePath(BalanceReader::comPortFileName);
        storeSerialSettings(settings, path);
        _reader = std::make_unique<BalanceReader>(path, &_field, &_label, nullptr, english);
        _reader->start();
    }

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
        _field = RecordingField();
        _label = RecordingLabel();
    }

    void cleanup() {
        _reader.reset();
        _pty.reset();
    }

    void readsEachProtocol_data() {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("fresh");    // the fresh field text, or empty
        QTest::addColumn<QString>("unstable"); // the greyed field text, or empty
        QTest::addColumn<QString>("label");    // the label afterwards

        const BalanceReader::ReadingTexts &t = BalanceReader::builtInReadingTexts;
        struct Row {
            BalanceProtocol protocol;
            const char *name;
            QByteArray line;
            const char *fresh;
            const char *unstable;
            QString label;
        };
        const Row rows[] = {
            {BalanceProtocol::Sics, "sics stable", "S S      12.345 g\r\n", "12.345", "", ""},
            {BalanceProtocol::Sics, "sics moving", "S D      12.345 g\r\n", "", "12.345", t.unstable},
            {BalanceProtocol::Sics, "sics kg", "S S       0.5 kg\r\n", "500.000", "", ""},
            {BalanceProtocol::Sics, "sics overload", "S +\r\n", "", "", t.overload},
            {BalanceProtocol::Sics, "sics underload", "S -\r\n", "", "", t.underload},
            {BalanceProtocol::Sics, "sics error", "ES\r\n", "", "", t.balanceError},
            {BalanceProtocol::Sics, "sics pounds", "S S       0.027 lb\r\n", "", "", t.unitRefused},
            {BalanceProtocol::Sics, "sics noise", "S S  @@##\r\n", "", "", t.unreadable},
            {BalanceProtocol::UnitOmitted, "16 stable", "+     12.345 g  \r\n", "12.345", "", ""},
            {BalanceProtocol::UnitOmitted, "16 moving", "+     12.345    \r\n", "", "12.345", t.unstable},
            {BalanceProtocol::UnitOmitted, "22 stable mg", "N     +  12345.0 mg \r\n", "12.345", "", ""},
            {BalanceProtocol::UnitOmitted, "high", "            High\r\n", "", "", t.overload},
            {BalanceProtocol::UnitOmitted, "low", "             Low\r\n", "", "", t.underload},
            {BalanceProtocol::QuestionMark, "? moving", "?    12.345 g\r\n", "", "12.345", t.unstable},
            {BalanceProtocol::QuestionMark, "? stable", "     12.345 g\r\n", "12.345", "", ""},
            {BalanceProtocol::QuestionMark, "? error", "ERR 4\r\n", "", "", t.balanceError},
            {BalanceProtocol::StUs, "st-us moving", "US,+00012.345  g\r\n", "", "12.345", t.unstable},
            {BalanceProtocol::StUs, "st-us stable kg", "ST,+00012.345 kg\r\n", "12345.000", "", ""},
            {BalanceProtocol::StUs, "st-us overload", "OL,+9999999E+19\r\n", "", "", t.overload},
            {BalanceProtocol::StUs, "st-us underload", "OL,-9999999E+19\r\n", "", "", t.underload},
            {BalanceProtocol::StUs, "st-us counting", "QT,+00000012 PC\r\n", "", "", t.unitRefused},
            {BalanceProtocol::StUs, "st-us binary", QByteArray("ST,\x00\xff\x80 g\r\n", 11), "", "",
             t.unreadable},
            {BalanceProtocol::StUs, "st-us beyond any balance", "ST,+9999999.999 kg\r\n", "", "",
             BalanceReader::outOfRangeText},
        };
        for (const Row &row : rows) {
            QTest::newRow(row.name) << static_cast<int>(row.protocol) << row.line
                                    << QString::fromLatin1(row.fresh) << QString::fromLatin1(row.unstable)
                                    << row.label;
        }
    }

    void readsEachProtocol() {
        QFETCH(int, protocol);
        QFETCH(QByteArray, line);
        QFETCH(QString, fresh);
        QFETCH(QString, unstable);
        QFETCH(QString, label);
        SerialSettings settings;
        settings.protocol = static_cast<BalanceProtocol>(protocol);
        startReader(settings);
        QVERIFY(streamUntil(oneGram(settings.protocol),
                            [this] { return _field.tag == kFreshWeightTag && _field.text == "1.000"; }));
        QTest::qWait(60);
        _field.freshTexts.clear();
        if (!fresh.isEmpty()) {
            QVERIFY2(streamUntil(line, [&] { return _field.tag == kFreshWeightTag && _field.text == fresh; }),
                     qPrintable(_field.text));
            QVERIFY(!_field.unstable);
        } else if (!unstable.isEmpty()) {
            QVERIFY2(streamUntil(line, [&] { return _field.unstable && _field.text == unstable; }),
                     qPrintable(_field.text));
            QCOMPARE(_field.tag, 0);
        } else {
            QVERIFY2(streamUntil(line, [&] { return _label.text == label; }), qPrintable(_label.text));
            QCOMPARE(_field.tag, 0);
            QCOMPARE(_field.text, QStringLiteral("1.000")); // the field keeps what it had
            QVERIFY(!_field.unstable);
        }
        QCOMPARE(_label.text, label);
        // Nothing but the expected stable value was ever fresh.
        for (const QString &text : std::as_const(_field.freshTexts))
            QCOMPARE(text, fresh);
        if (!label.isEmpty()) {
            // The next stable value clears the label and the grey.
            QVERIFY(streamUntil(oneGram(settings.protocol),
                                [this] { return _field.tag == kFreshWeightTag && _field.text == "1.000"; }));
            QVERIFY(_label.text.isEmpty());
            QVERIFY(!_field.unstable);
        }
    }

    void settlingBalanceGivesOnlyTheStableWeight() {
        // A balance that wobbles and then stands, streaming fast: every fresh value is the
        // standing one.
        SerialSettings settings;
        settings.protocol = BalanceProtocol::Sics;
        startReader(settings);
        QByteArray wobble;
        for (int i = 0; i < 50; ++i)
            wobble += QByteArray("S D      ") + QByteArray::number(20.0 + (i % 7) * 0.013, 'f', 3) + " g\r\n";
        for (int round = 0; round < 10; ++round) {
            _pty->write(wobble);
            QTest::qWait(10);
        }
        QVERIFY(_field.freshTexts.isEmpty());
        QVERIFY(streamUntil("S S      20.000 g\r\n", [this] { return _field.tag == kFreshWeightTag; }));
        QCOMPARE(_field.freshTexts.first(), QStringLiteral("20.000"));
    }

    void requestModeAsksAndShowsTheAnswer() {
        SerialSettings settings;
        settings.protocol = BalanceProtocol::Sics;
        settings.requestCommand = QStringLiteral("SI");
        settings.requestIntervalMs = 100;
        AnsweringBalance balance(*_pty, "S S       7.000 g\r\n");
        startReader(settings);
        QTRY_COMPARE(_field.text, QStringLiteral("7.000"));
        QCOMPARE(_field.tag, kFreshWeightTag);
        QTRY_VERIFY(balance.requests >= 3); // it keeps asking
        _reader.reset();
        balance.stop();
        // Nothing but the command, each with its line end.
        QCOMPARE(balance.received, QByteArray("SI\r\n").repeated(balance.requests));
    }

    void silentBalanceInRequestModeIsNotFlooded() {
        SerialSettings settings;
        settings.protocol = BalanceProtocol::Sics;
        settings.requestCommand = QStringLiteral("SI");
        settings.requestIntervalMs = SerialSettings::kMinRequestMs;
        settings.requestTimeoutMs = 200;
        AnsweringBalance balance(*_pty, "S S       3.000 g\r\n");
        balance.answering = false;
        startReader(settings);
        QTRY_COMPARE(_label.text, BalanceReader::builtInReadingTexts.noAnswer);
        QCOMPARE(_field.tag, 0);
        QVERIFY(_field.text.isEmpty());
        QTest::qWait(1500);
        // Never more than one request per time-out, and fewer as the silence goes on.
        const int asked = balance.requests;
        QVERIFY2(asked >= 1 && asked <= 1700 / settings.requestTimeoutMs, qPrintable(QString::number(asked)));
        // Answering again: the value comes and the label clears.
        balance.answering = true;
        QTRY_VERIFY_WITH_TIMEOUT(_field.text == QStringLiteral("3.000"), 10000);
        QCOMPARE(_field.tag, kFreshWeightTag);
        QVERIFY(_label.text.isEmpty());
    }

    void fastStreamStaysCurrent() {
        // A balance streaming far faster than it is read: the reader keeps up with the newest
        // value instead of working through a backlog.
        SerialSettings settings;
        settings.protocol = BalanceProtocol::StUs;
        startReader(settings);
        QByteArray burst;
        for (int i = 0; i < 2000; ++i)
            burst += "US,+00005.000  g\r\n";
        // Written by the balance's own thread: the reader waits for this one while it shows a line.
        std::atomic<bool> written{false};
        std::thread balance([&] {
            _pty->write(burst);
            written = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return written.load(); }, 20000));
        balance.join();
        QVERIFY(streamUntil("ST,+00006.000  g\r\n", [this] { return _field.text == "6.000"; }));
        QVERIFY(!_field.freshTexts.isEmpty());
        for (const QString &text : std::as_const(_field.freshTexts))
            QCOMPARE(text, QStringLiteral("6.000"));
    }
};

QTEST_GUILESS_MAIN(TestBalanceProtocols)
#include "tst_balanceprotocols.moc"
