// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/EventLog.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A clock the test sets by hand.
class FixedClock : public Clock {
public:
    QDateTime now() const override { return time; }
    quint32 tickCount() const override { return ticks; }

    // Tests change these public fields between calls to move the clock, and makeLog puts both back
    // to these defaults.
    QDateTime time{QDate(2017, 9, 11), QTime(14, 3, 5)};
    quint32 ticks = 123456;
};

} // namespace

// The event log: level filter, line formats, line memory, files, profiling and command line.
class TestEventLog : public QObject {
    Q_OBJECT

    QTemporaryDir _data;
    // Every log gets this same clock, so a change made to _clock after construction is seen by
    // logs already built.
    std::shared_ptr<FixedClock> _clock = std::make_shared<FixedClock>();

    // A log writing into its own fresh folder.
    std::unique_ptr<EventLog> makeLog(QStringList extra = {}) {
        // Each log writes into a fresh temporary folder. The folder is kept alive in _folders
        // until the test object is destroyed, so no test sees another test's files.
        auto folder = std::make_unique<QTemporaryDir>();
        QStringList parameters = QStringList{QStringLiteral("-logpath"), folder->path()} + extra;
        _folders.push_back(std::move(folder));
        *_clock = FixedClock();
        return std::make_unique<EventLog>(nullptr, parameters, _clock);
    }
    std::vector<std::unique_ptr<QTemporaryDir>> _folders;

private slots:
    // Runs before any log is built. The German default locale fixes the date text, such as
    // 11.09.2017 14:03:05, that the expected lines below spell out.
    void initTestCase() {
        // The default log folder lies below the data folder; keep it inside the test's own.
        qputenv("XDG_DATA_HOME", _data.path().toLocal8Bit());
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    // Each row lists parameters, the resulting mask, levels whose lines must appear and levels
    // that must leave no trace. In these rows a level passes when all its bits are set in the
    // mask, so 0 always passes. With 5 (binary 101), levels 1, 4 and 5 pass, while 2, 3 and 6 each
    // carry a bit outside the mask.
    void levelFilter_data() {
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QList<int>>("passing");
        QTest::addColumn<QList<int>>("blocked");

        QTest::newRow("no parameters") << QStringList() << 0 << QList<int>{0} << QList<int>{1, 2, 4};
        QTest::newRow("/D:5") << QStringList{"/D:5"} << 5 << QList<int>{0, 1, 4, 5} << QList<int>{2, 3, 6};
        QTest::newRow("/d:5 lower case")
            << QStringList{"/d:5"} << 5 << QList<int>{0, 1, 4, 5} << QList<int>{2, 3, 6};
        // A non-numeric value gives -1, with all bits set, so every level passes. The empty value
        // in the last row does the same.
        QTest::newRow("/D:x lets everything pass")
            << QStringList{"/D:x"} << -1 << QList<int>{0, 1, 2, 6, 1 << 20} << QList<int>{};
        // Only the first eight digits are read, so 123456789 becomes 12345678.
        QTest::newRow("/D:123456789 reads eight digits")
            << QStringList{"/D:123456789"} << 12345678 << QList<int>{0} << QList<int>{};
        QTest::newRow("/D:3 followed by others")
            << QStringList{"/D:3", "-foo", "bar"} << 3 << QList<int>{1, 2, 3} << QList<int>{4};
        // When the switch is given twice, the later value counts.
        QTest::newRow("later switch wins")
            << QStringList{"/D:3", "/D:8"} << 8 << QList<int>{8} << QList<int>{1};
        QTest::newRow("empty value") << QStringList{"/D:"} << -1 << QList<int>{7} << QList<int>{};
    }

    void levelFilter() {
        QFETCH(QStringList, parameters);
        QFETCH(int, mask);
        QFETCH(QList<int>, passing);
        QFETCH(QList<int>, blocked);
        auto log = makeLog(parameters);
        QCOMPARE(log->getDebugLevel(), mask);
        for (int level : passing) {
            log->addLine(level, QStringLiteral("pass %1").arg(level));
            QCOMPARE(log->currentEvents().constLast(), QStringLiteral("pass %1").arg(level));
        }
        const auto count = log->currentEvents().size();
        // For a blocked level, every logging and profiling call must do nothing, and profile must
        // return an empty handle. The line count checked afterwards proves that no call added a
        // line.
        for (int level : blocked) {
            log->addLine(level, QStringLiteral("blocked"));
            log->addTimeLine(level, QStringLiteral("blocked"));
            log->startProfile(level);
            log->endProfile(level, QStringLiteral("blocked"));
            log->logAssert(level, false, QStringLiteral("blocked"));
            QVERIFY(!log->profile(level, QStringLiteral("blocked")));
        }
        QCOMPARE(log->currentEvents().size(), count);
    }

    // /D:-1 opens every level, so only the line formats differ.
    void lineFormats() {
        auto log = makeLog({QStringLiteral("/D:-1")});
        log->addLine(QStringLiteral("plain"));
        log->addTimeLine(QStringLiteral("timed"));
        log->addTimeLine(0, QStringLiteral("levelled"));
        log->logAssert(1, false, QStringLiteral("x > 0"));
        log->logAssert(1, true, QStringLiteral("never"));
        _clock->time = QDateTime(QDate(2017, 9, 12), QTime(0, 0));
        log->addTimeLine(0, QStringLiteral("midnight"));
        // addLine without a level adds the bare text. addTimeLine without a level puts the tick
        // count before the time, while the levelled form leaves the ticks out. A failed assertion
        // is written with ticks and "ASSERTION FAILED: ", a passing one writes nothing, and a
        // midnight time shows the date only.
        const QStringList expected{QStringLiteral("plain"),
                                   QStringLiteral("123456 11.09.2017 14:03:05;timed"),
                                   QStringLiteral("11.09.2017 14:03:05;levelled"),
                                   QStringLiteral("123456 11.09.2017 14:03:05;ASSERTION FAILED: x > 0"),
                                   QStringLiteral("12.09.2017;midnight")};
        QCOMPARE(log->currentEvents(), expected);
        // The same lines reach the file named after the clock's year and month, each ending in CR
        // LF.
        QCOMPARE(readFile(log->path() + QStringLiteral("Log201709.log")),
                 expected.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    }

    // After 1026 additions, 1025 lines remain, and only the oldest, "1", has gone.
    void lineMemoryKeepsLimitPlusOne() {
        auto log = makeLog();
        log->setFileName(QStringLiteral("memory.log"));
        for (int i = 1; i <= 1026; ++i)
            log->addLine(QString::number(i));
        QCOMPARE(log->currentEvents().size(), 1025);
        QCOMPARE(log->currentEvents().constFirst(), QStringLiteral("2"));
        QCOMPARE(log->currentEvents().constLast(), QStringLiteral("1026"));
        // Lowering the limit removes one line per addition, no more.
        log->setLineMemory(10);
        log->addLine(QStringLiteral("next"));
        QCOMPARE(log->currentEvents().size(), 1025);
        // The new limit is reported at once, although the list has not shrunk to it.
        QCOMPARE(log->getLineMemory(), 10);
    }

    void outOfMemoryMarksSystemFailure() {
        auto log = makeLog();
        log->addLine(QStringLiteral("all fine"));
        QVERIFY(!log->isSystemFailure());
        // A line with this out-of-memory text sets the failure flag, and the next assertion shows
        // that later ordinary lines do not clear it.
        log->addLine(QStringLiteral("EOutOfMemory: Out of memory while loading"));
        QVERIFY(log->isSystemFailure());
        log->addLine(QStringLiteral("fine again"));
        QVERIFY(log->isSystemFailure());
    }

    // Starts queue up, first in, first out. The end at 2000 pairs with the start at 1000 and gives
    // 1000. The end at 2100 pairs with the start at 1500 and gives 600. The third end finds no
    // pending start and reports a failure.
    void profilingMeasuresFromTheFirstPendingStart() {
        auto log = makeLog();
        _clock->ticks = 1000;
        log->startProfile(0);
        _clock->ticks = 1500;
        log->startProfile(0);
        _clock->ticks = 2000;
        log->endProfile(0, QStringLiteral("load"));
        // A profile line holds the end tick count, the time, then the text, two blanks, a colon
        // and the elapsed ticks.
        QCOMPARE(log->currentEvents().constLast(), QStringLiteral("2000 11.09.2017 14:03:05;load  : 1000"));
        _clock->ticks = 2100;
        log->endProfile(0, QStringLiteral("second"));
        QVERIFY(log->currentEvents().constLast().endsWith(QStringLiteral(";second  : 600")));
        log->endProfile(0, QStringLiteral("third"));
        QVERIFY(log->currentEvents().constLast().endsWith(QStringLiteral(";third  : profiling failed")));
    }

    void tickCountWrapsAround() {
        auto log = makeLog();
        // From 0xFFFFFF00 it takes 256 ticks to reach zero, and 0x100 adds 256 more. The expected
        // 512 means the difference is taken modulo 2^32.
        _clock->ticks = 0xFFFFFF00u;
        log->startProfile(0);
        _clock->ticks = 0x100u;
        log->endProfile(0, QStringLiteral("wrap"));
        QVERIFY(log->currentEvents().constLast().endsWith(QStringLiteral(";wrap  : 512")));
    }

    // The handle counts from the tick at its creation, so getTime gives 1250 - 1000 = 250.
    // Releasing it writes "Profile: start:elapsed text" into the global event log, not into the
    // log that made it.
    void releasedHandleWithTextReportsToGlobalLog() {
        auto log = makeLog();
        _clock->ticks = 1000;
        auto handle = log->profile(0, QStringLiteral("sample"));
        QVERIFY(handle);
        _clock->ticks = 1250;
        QCOMPARE(handle->getTime(), 250u);
        handle.reset();
        QVERIFY(globalEventLog()->currentEvents().constLast().endsWith(
            QStringLiteral(";Profile: 1000:250 sample")));
        // A handle without text writes nothing.
        const auto count = globalEventLog()->currentEvents().size();
        // A handle made by create() has no text, so its release must add no line.
        ProfileHandle::create().reset();
        QCOMPARE(globalEventLog()->currentEvents().size(), count);
    }

    // A fixed name replaces the monthly file, and the name can also be read through the Qt
    // property FileName.
    void fixedFileNameAndDelete() {
        auto log = makeLog();
        log->setFileName(QStringLiteral("fixed.log"));
        QCOMPARE(log->property("FileName").toString(), QStringLiteral("fixed.log"));
        log->addLine(QStringLiteral("into the fixed file"));
        const QString fixed = log->path() + QStringLiteral("fixed.log");
        QCOMPARE(readFile(fixed), QByteArray("into the fixed file\r\n"));
        QVERIFY(!QFile::exists(log->path() + QStringLiteral("Log201709.log")));
        // deleteFile removes only the file. The line memory keeps its one line, as the last check
        // shows.
        log->deleteFile();
        QVERIFY(!QFile::exists(fixed));
        log->deleteFile(); // a missing file is no error
        QCOMPARE(log->currentEvents().size(), 1);
    }

    // The file name follows the clock's month, so one second past September's end the log switches
    // to the October file. deleteFile then removes only the current month's file.
    void newMonthStartsNewFile() {
        auto log = makeLog();
        _clock->time = QDateTime(QDate(2017, 9, 30), QTime(23, 59, 59));
        log->addLine(QStringLiteral("september"));
        _clock->time = QDateTime(QDate(2017, 10, 1), QTime(0, 0, 1));
        log->addLine(QStringLiteral("october"));
        QCOMPARE(readFile(log->path() + QStringLiteral("Log201709.log")), QByteArray("september\r\n"));
        QCOMPARE(readFile(log->path() + QStringLiteral("Log201710.log")), QByteArray("october\r\n"));
        log->deleteFile();
        QVERIFY(QFile::exists(log->path() + QStringLiteral("Log201709.log")));
        QVERIFY(!QFile::exists(log->path() + QStringLiteral("Log201710.log")));
    }

    // The -logpath folder does not exist, yet the line must still be kept in memory.
    void unwritableFolderKeepsLinesInMemory() {
        const QString missing = _data.filePath(QStringLiteral("not/created"));
        EventLog log(nullptr, {QStringLiteral("-logpath"), missing}, _clock);
        log.addLine(QStringLiteral("kept"));
        QCOMPARE(log.currentEvents(), QStringList{QStringLiteral("kept")});
        QVERIFY(!QFileInfo::exists(missing)); // -logpath folders are not created
    }

    // The default folder is expected below XDG_DATA_HOME, set in initTestCase, with native
    // separators and a trailing separator.
    void logFolder_data() {
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QString>("path");
        const QString sep = QDir::separator();
        const QString defaultPath = QDir::toNativeSeparators(_data.path()) + sep + QStringLiteral("volbrin") +
                                    sep + QStringLiteral("Quarvel") + sep + QStringLiteral("log") + sep;
        QTest::newRow("default") << QStringList() << defaultPath;
        QTest::newRow("-logpath adds separator")
            << QStringList{"-logpath", "/tmp/quarvel-logs"} << QStringLiteral("/tmp/quarvel-logs") + sep;
        QTest::newRow("-logpath with separator") << QStringList{"-logpath", "/tmp/x/"} << "/tmp/x/";
        // The switch name is matched with case, unlike /D, which accepts /d.
        QTest::newRow("-LOGPATH not recognised") << QStringList{"-LOGPATH", "/tmp/x"} << defaultPath;
        // -logpath as the last parameter, with no value after it, leaves just a separator as the
        // path.
        QTest::newRow("-logpath last") << QStringList{"/D:1", "-logpath"} << sep;
    }

    void logFolder() {
        QFETCH(QStringList, parameters);
        QFETCH(QString, path);
        const EventLog log(nullptr, parameters, _clock);
        QCOMPARE(log.path(), path);
        // Only the default folder must exist afterwards. A -logpath folder is not created, so
        // these rows may name folders that do not exist.
        if (!parameters.contains(QStringLiteral("-logpath")))
            QVERIFY(QFileInfo(path).isDir());
    }

    // -consoledebugout turns console output on only when the process has a console, and without
    // the switch it stays off.
    void consoleSwitchFollowsConsole() {
        const EventLog on(
            nullptr, {QStringLiteral("-consoledebugout"), QStringLiteral("-logpath"), _data.path()}, _clock);
        QCOMPARE(on.consoleOutput(), isConsoleProcess());
        const EventLog off(nullptr, {QStringLiteral("-logpath"), _data.path()}, _clock);
        QVERIFY(!off.consoleOutput());
    }
};

QTEST_GUILESS_MAIN(TestEventLog)
#include "tst_eventlog.moc"
