// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceLineReader.h"
#include "balance/BalanceReader.h"
#include "balance/PseudoTerminal.h"
#include "tests/balance/RecordingWidgets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

QByteArray stableLine(const char *number) {
    return QByteArray("ST,+") + number + "  g\r\n";
}

const QLocale german(QLocale::German, QLocale::Germany);
const QLocale english(QLocale::English, QLocale::UnitedStates);

} // namespace

// The balance reader fed with real balance lines through a pseudo-terminal.
class TestBalanceReader : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<PseudoTerminal> _pty;
    RecordingField _field;
    RecordingLabel _label;
    std::unique_ptr<BalanceReader> _reader;

    QString settingsFor(const QString &port) {
        const QString path = _dir.filePath(BalanceReader::comPortFileName);
        SerialSettings settings;
        settings.port = port;
        storeSerialSettings(settings, path);
        return path;
    }

    void startReader(const QLocale &locale = german, QObject *dialog = nullptr) {
        _reader =
            std::make_unique<BalanceReader>(settingsFor(_pty->portName()), &_field, &_label, dialog, locale);
        _reader->start();
    }

    // Sends a line the way a balance in stream mode does until the field shows `expected`.
    bool streamUntilShown(const QByteArray &line, const QString &expected) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            _pty->write(line);
            QTest::qWait(25);
            if (_field.text == expected && _field.tag == 99)
                return true;
        }
        return false;
    }

    // The field holds a fresh 1,000 and the reader waits for the next line.
    bool knownStart(const QLocale &locale = german) {
        startReader(locale);
        const bool shown = streamUntilShown(stableLine("00001.000"), locale == german ? "1,000" : "1.000");
        QTest::qWait(60); // lines still on their way are shown or thrown away
        return shown;
    }

    // Spins without serving the user-interface thread until the reader waits for it.
    bool waitForPendingHandOff(BalanceReader &reader, const QByteArray &line) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 3000) {
            _pty->write(line);
            for (int i = 0; i < 2; ++i) {
                if (reader.handOffPending())
                    return true;
                QThread::msleep(1);
            }
        }
        return false;
    }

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

    void showsEachLineFormat_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("text"); // empty: the field keeps 1,000
        QTest::addColumn<bool>("outOfRange");

        struct Row {
            const char *name;
            QByteArray line;
            const char *german;
            const char *english;
            bool outOfRange = false; // a number that is no weight: the label says so
        };
        const Row rows[] = {
            {"stable", "ST,+00012.345  g\r\n", "12,345", "12.345"},
            {"unstable", "US,+00012.345  g\r\n", "", ""},
            {"stable negative", "ST,-00012.345  g\r\n", "-12,345", "-12.345"},
            {"bracket", "      12.34[5] g\r\n", "12,345", "12.345"},
            {"plain negative", "  -1.5 g\r\n", "-1,500", "-1.500"},
            {"plain kg", "12.345 kg\r\n", "", ""},
            {"plain sign and blank", "+ 0.020g\r\n", "0,020", "0.020"},
            {"plain short line", "45  g\r\n", "45,000", "45.000"},
            {"decimal comma", "12,345 g\r\n", "12,345", ""},
            {"overload", "OL,+9999999E+19  g\r\n", "", ""},
            {"binary junk", QByteArray("\x00\xff\x1b\x80\r\n", 6), "", ""},
            {"beyond any balance", "ST,+1e308  g\r\n", "", "", true},
            {"two hundred digits", "ST,+" + QByteArray(200, '9') + "  g\r\n", "", "", true},
            {"just above a tonne", "ST,+1000000.001  g\r\n", "", "", true},
            {"a tonne", "ST,+1000000.000  g\r\n", "1000000,000", "1000000.000"},
            {"not a number", "  nan g\r\n", "", ""},
        };
        for (const auto &[localeName, locale] : {std::pair{"de", german}, std::pair{"en", english}}) {
            for (const Row &row : rows) {
                const char *text = locale == german ? row.german : row.english;
                QTest::addRow("%s %s", localeName, row.name)
                    << locale << row.line << (*text ? 99 : 0) << QString::fromUtf8(text) << row.outOfRange;
            }
        }
    }

    void showsEachLineFormat() {
        QFETCH(QLocale, locale);
        QFETCH(QByteArray, line);
        QFETCH(int, tag);
        QFETCH(QString, text);
        QFETCH(bool, outOfRange);
        QVERIFY(knownStart(locale));
        const QString before = _field.text;
        if (tag == 99) {
            QVERIFY2(streamUntilShown(line, text), qPrintable(_field.text));
        } else {
            _pty->write(line);
            QTRY_COMPARE(_field.tag, 0);
            QCOMPARE(_field.text, before);
        }
        // A number that is no weight says why nothing came; other lines leave the label alone.
        QCOMPARE(_label.text, outOfRange ? BalanceReader::outOfRangeText : QString());
        if (outOfRange) {
            // The next true weight clears it.
            QVERIFY(streamUntilShown(stableLine("00002.000"), locale == german ? "2,000" : "2.000"));
            QVERIFY(_label.text.isEmpty());
        }
    }

    void openingIntoAStreamingBalanceTakesWholeLinesOnly() {
        // A balance in stream mode at serial pace: one byte a millisecond, lines back to back. The
        // port opens wherever the balance is in its line; a tail such as "5.000  g" read as a line
        // would be a wrong weight.
        std::atomic<bool> streaming{true};
        std::thread balance([&] {
            const QByteArray line = stableLine("00025.000");
            while (streaming) {
                for (const char byte : line) {
                    _pty->writeWithoutWaiting(QByteArray(1, byte)); // nobody reads between readers
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
        QStringList seen;
        for (int opening = 0; opening < 20; ++opening) {
            _field = RecordingField();
            startReader();
            QTRY_VERIFY_WITH_TIMEOUT(_field.tag == 99, 3000);
            seen += _field.history;
            _reader.reset();
            QTest::qWait(opening % 7); // open at another place in the line each time
        }
        streaming = false;
        balance.join();
        seen.removeDuplicates();
        QCOMPARE(seen, QStringList{QStringLiteral("25,000")});
    }

    // A balance that prints once (when stable, or at its print key) onto a quiet port: its one
    // line is the weight, although it is the first line since the port opened.
    void oneLineOntoAQuietPortIsRead() {
        startReader();
        QTest::qWait(4 * BalanceLineReader::kQuietBeforeLineMs + 200); // the port opens, and stays quiet
        for (const char byte : stableLine("00031.250")) {
            _pty->write(QByteArray(1, byte)); // at serial pace
            QThread::msleep(1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(_field.tag, 99, 3000);
        QCOMPARE(_field.history, QStringList{QStringLiteral("31,250")});
    }

    void linesSplitAcrossReadsAreJoined() {
        QVERIFY(knownStart());
        // Whatever the moment of the clearing, the tail "2.345  g" never reads as a weight.
        for (int i = 0; i < 30; ++i) {
            _pty->write("ST,+0001");
            QTest::qWait(7);
            _pty->write("2.345  g\r\n");
            QTest::qWait(7);
        }
        QTRY_COMPARE(_field.text, QStringLiteral("12,345"));
        QCOMPARE(_field.history, (QStringList{QStringLiteral("1,000"), QStringLiteral("12,345")}));
    }

    void backlogIsThrownAway() {
        QVERIFY(knownStart());
        QVERIFY(waitForPendingHandOff(*_reader, stableLine("00002.000")));
        // Sent while the user-interface thread is busy: old by the time the reader is free again.
        _pty->write(stableLine("00003.000") + stableLine("00004.000"));
        QThread::msleep(50);
        QTRY_COMPARE(_field.text, QStringLiteral("2,000"));
        QTest::qWait(100);
        QVERIFY(streamUntilShown(stableLine("00005.000"), QStringLiteral("5,000")));
        QCOMPARE(_field.history,
                 (QStringList{QStringLiteral("1,000"), QStringLiteral("2,000"), QStringLiteral("5,000")}));
    }

    void tailOfAClearedLineIsNoWeight() {
        QVERIFY(knownStart());
        QVERIFY(waitForPendingHandOff(*_reader, stableLine("00002.000")));
        // The clearing after this line throws away the beginning of the next one.
        _pty->write("ST,+0001");
        QThread::msleep(20);
        QTRY_COMPARE(_field.text, QStringLiteral("2,000"));
        QTest::qWait(60);
        _pty->write("2.345  g\r\n"); // read alone, this would be a plain line of 2.345 g
        QVERIFY(streamUntilShown(stableLine("00012.345"), QStringLiteral("12,345")));
        QCOMPARE(_field.history,
                 (QStringList{QStringLiteral("1,000"), QStringLiteral("2,000"), QStringLiteral("12,345")}));
    }

    void linesWithoutValidEndGiveNothing_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("overlong digits") << QByteArray(300, '7') + "\r\n";
        QTest::newRow("CR without LF") << stableLine("00012.345").chopped(1).repeated(30);
        QTest::newRow("junk without line end")
            << QByteArray("\x13\x11\xfe\xff", 4).repeated(200) + stableLine("00012.345");
    }

    void linesWithoutValidEndGiveNothing() {
        QFETCH(QByteArray, bytes);
        QVERIFY(knownStart());
        _pty->write(bytes);
        QTest::qWait(150);
        QCOMPARE(_field.tag, 99); // no line was completed: the fresh value stays fresh
        QCOMPARE(_field.history, QStringList{QStringLiteral("1,000")});
        // The reader is in step again with the next whole line.
        QVERIFY(streamUntilShown(stableLine("00007.000"), QStringLiteral("7,000")));
        QCOMPARE(_field.history, (QStringList{QStringLiteral("1,000"), QStringLiteral("7,000")}));
    }

    void stoppingWithPendingHandOffNeverHangs() {
        startReader();
        _reader.reset();
        QElapsedTimer slowest;
        qint64 slowestMs = 0;
        qint64 totalNs = 0;
        for (int i = 0; i < 1000; ++i) {
            auto reader = std::make_unique<BalanceReader>(settingsFor(_pty->portName()), &_field, &_label,
                                                          nullptr, german);
            reader->start();
            QVERIFY2(waitForPendingHandOff(*reader, stableLine("00003.000")), qPrintable(QString::number(i)));
            slowest.start();
            reader.reset(); // the user-interface thread stops the reader without serving its hand-off
            slowestMs = std::max(slowestMs, slowest.elapsed());
            totalNs += slowest.nsecsElapsed();
        }
        // The dropped hand-offs never arrive.
        QCoreApplication::processEvents();
        QTest::qWait(20);
        QCOMPARE(_field.writes, 0);
        QVERIFY2(slowestMs < 1000, qPrintable(QString::number(slowestMs)));
        qDebug("slowest stop: %lld ms, mean %.2f ms", slowestMs, double(totalNs) / 1000 / 1e6);
    }

    void handOffAfterDialogIsGoneDoesNothing() {
        auto dialog = std::make_unique<QObject>();
        startReader(german, dialog.get());
        QVERIFY(waitForPendingHandOff(*_reader, stableLine("00003.000")));
        dialog.reset();
        QTest::qWait(50);
        QCOMPARE(_field.writes, 0);
        QVERIFY(_label.text.isEmpty());
    }

    void unreadableBalanceSetsOnlyTheErrorLabel_data() {
        QTest::addColumn<QString>("settings"); // file name in the test folder; <pty> for a pulled cable
        QTest::newRow("port does not exist") << "missing-port.ini";
        QTest::newRow("settings missing, COM1 absent") << "no-such-file.ini";
        QTest::newRow("settings unreadable") << "folder.ini";
        QTest::newRow("cable pulled") << "<pty>";
    }

    void unreadableBalanceSetsOnlyTheErrorLabel() {
        QFETCH(QString, settings);
        if (settings == QLatin1String("<pty>")) {
            QVERIFY(knownStart());
            _field = RecordingField();
            _pty->closeMaster();
        } else {
            SerialSettings missing;
            missing.port = QStringLiteral("/dev/quarvel-no-such-port");
            storeSerialSettings(missing, _dir.filePath(QStringLiteral("missing-port.ini")));
            QDir(_dir.path()).mkpath(QStringLiteral("folder.ini"));
            _reader =
                std::make_unique<BalanceReader>(_dir.filePath(settings), &_field, &_label, nullptr, german);
            _reader->start();
        }
        QTRY_VERIFY(!_label.text.isEmpty());
        QVERIFY2(
            _label.text.startsWith(QStringLiteral("Error: Waage... Daten können nicht gelesen werden (")),
            qPrintable(_label.text));
        QVERIFY2(_label.text.endsWith(QLatin1Char(')')) && _label.text.size() > 52, qPrintable(_label.text));
        QCOMPARE(_field.tag, 0);
        QVERIFY(_field.history.isEmpty());
    }

    void neverStartedReaderEndsAtOnce() {
        auto reader = std::make_unique<BalanceReader>(settingsFor(_pty->portName()), &_field, &_label);
        QElapsedTimer timer;
        timer.start();
        reader.reset();
        QVERIFY(timer.elapsed() < 1000);
        QCOMPARE(_field.writes, 0);
    }
};

QTEST_GUILESS_MAIN(TestBalanceReader)
#include "tst_balancereader.moc"
