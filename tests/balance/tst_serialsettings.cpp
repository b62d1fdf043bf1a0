// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/SerialSettings.h"
#include "support/Exceptions.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace QTest {
// QCOMPARE prints a mismatched SerialSettings through this specialisation; QTest frees the
// returned copy with delete[], which is why qstrdup is used rather than a pointer into a
// temporary.
template <>
char *toString(const SerialSettings &s) {
    // The chained arg calls fill the placeholders in turn: the first fills %1 and %2 with port and
    // rate text, the second fills %3 with the custom rate, and the last fills %4 to %7, so a
    // failure shows rate and custom rate side by side as "%2/%3".
    return qstrdup(QStringLiteral("%1 %2/%3 %4 %5 %6 %7")
                       .arg(s.port, baudRateText(s.baudRate))
                       .arg(s.customBaudRate)
                       .arg(dataBitsText(s.dataBits), parityText(s.parity), stopBitsText(s.stopBits),
                            flowControlText(s.flowControl))
                       .toUtf8()
                       .constData());
}
} // namespace QTest

// comport.ini: start values, loading, storing, and files that cannot be read or written.
class TestSerialSettings : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    // Each row pairs a file's bytes with the settings expected after loading it into
    // default-constructed settings.
    void loads_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<SerialSettings>("expected");

        // Default settings are the expectation wherever the file supplies nothing usable.
        const SerialSettings start;
        QTest::newRow("no keys") << QByteArray("[]\n") << start;
        // Keys under a named section such as ComPort1 are ignored; only the section written as []
        // is read.
        QTest::newRow("other section only") << QByteArray("[ComPort1]\nBaudRate=19200\n") << start;

        SerialSettings only19200;
        only19200.baudRate = BaudRate::B19200;
        QTest::newRow("only BaudRate") << QByteArray("[]\nBaudRate=19200\n") << only19200;

        SerialSettings all;
        all.port = QStringLiteral("/dev/ttyUSB0");
        all.baudRate = BaudRate::B2400;
        all.stopBits = StopBits::Two;
        all.dataBits = DataBits::Seven;
        all.parity = Parity::Even;
        all.flowControl = FlowControl::Hardware;
        // Key names and the named values are matched without regard to case, and CRLF line endings
        // load like LF.
        QTest::newRow("every key, any case")
            << QByteArray(
                   "[]\r\nport=/dev/ttyUSB0\r\nBAUDRATE=2400\r\nStopBits=2\r\ndatabits=7\r\nParity=even\r\n"
                   "FlowControl=HARDWARE\r\n")
            << all;

        // Unrecognised values leave each field at its start value, except FlowControl, where an
        // unknown name such as RTS yields Custom, as this row expects.
        SerialSettings unknown;
        unknown.flowControl = FlowControl::Custom;
        QTest::newRow("unrecognised values")
            << QByteArray("[]\nBaudRate=12345\nStopBits=3\nDataBits=9\nParity=maybe\nFlowControl=RTS\n")
            << unknown;

        SerialSettings custom;
        custom.baudRate = BaudRate::Custom;
        custom.customBaudRate = 31250;
        QTest::newRow("custom rate") << QByteArray("[]\nBaudRate=custom\nCustomBaudRate=31250\n") << custom;
        // A CustomBaudRate that is no number gives 9600 here instead of keeping the earlier 31250,
        // while BaudRate=Custom still selects Custom.
        custom.customBaudRate = 9600;
        QTest::newRow("custom rate not a number")
            << QByteArray("[]\nBaudRate=Custom\nCustomBaudRate=fast\n") << custom;
    }

    void loads() {
        QFETCH(QByteArray, content);
        QFETCH(SerialSettings, expected);
        SerialSettings settings;
        // The row's bytes are written into the test's temporary folder and loaded from there.
        loadSerialSettings(settings, writeFileIn(_dir, QStringLiteral("load.ini"), content));
        QCOMPARE(settings, expected);
    }

    // Loading overwrites only fields whose keys are present: port and parity set before the load
    // survive a file that names just DataBits.
    void missingKeysKeepCurrentSettings() {
        SerialSettings settings;
        settings.port = QStringLiteral("COM7");
        settings.parity = Parity::Odd;
        loadSerialSettings(settings, writeFileIn(_dir, QStringLiteral("partial.ini"), "[]\nDataBits=7\n"));
        QCOMPARE(settings.port, QStringLiteral("COM7"));
        QCOMPARE(settings.parity, Parity::Odd);
        QCOMPARE(settings.dataBits, DataBits::Seven);
    }

    // A file that does not exist is no error and changes nothing, unlike an unreadable one.
    void missingFileChangesNothing() {
        SerialSettings settings;
        settings.port = QStringLiteral("COM3");
        const SerialSettings before = settings;
        loadSerialSettings(settings, _dir.filePath(QStringLiteral("nothing-here.ini")));
        QCOMPARE(settings, before);
    }

    // Rows give the exact bytes a fresh store must write: Port, BaudRate, CustomBaudRate only for
    // a custom rate, then StopBits, DataBits, Parity, FlowControl, with LF endings.
    void storesInOrderAndReadsBack_data() {
        QTest::addColumn<SerialSettings>("settings");
        QTest::addColumn<QByteArray>("file");

        SerialSettings custom;
        custom.port = QStringLiteral("/dev/pts/4");
        custom.baudRate = BaudRate::Custom;
        custom.customBaudRate = 31250;
        QTest::newRow("custom 31250")
            << custom
            << QByteArray("[]\nPort=/dev/pts/4\nBaudRate=Custom\nCustomBaudRate=31250\n"
                          "StopBits=1\nDataBits=8\nParity=None\nFlowControl=None\n");
        // The port is left at its start value, which is stored as COM1.
        SerialSettings other;
        other.baudRate = BaudRate::B115200;
        other.stopBits = StopBits::OneAndHalf;
        other.dataBits = DataBits::Five;
        other.parity = Parity::Space;
        other.flowControl = FlowControl::Software;
        QTest::newRow("standard rate, no CustomBaudRate")
            << other
            << QByteArray("[]\nPort=COM1\nBaudRate=115200\nStopBits=1.5\nDataBits=5\nParity=Space\n"
                          "FlowControl=Software\n");
    }

    void storesInOrderAndReadsBack() {
        QFETCH(SerialSettings, settings);
        QFETCH(QByteArray, file);
        // The data tag in the file name gives each row its own file, so no row updates a file left
        // by another.
        const QString path = _dir.filePath(QStringLiteral("store-%1.ini").arg(QTest::currentDataTag()));
        storeSerialSettings(settings, path);
        // Byte comparison pins the layout; loading the same file back then proves nothing is lost
        // on the round trip.
        QCOMPARE(readFile(path), file);
        SerialSettings loaded;
        loadSerialSettings(loaded, path);
        QCOMPARE(loaded, settings);
    }

    // Comments and other sections stay; the existing BaudRate line is rewritten in place, the
    // missing keys follow it inside the section, and the file's CRLF endings are reused.
    void storeKeepsOtherLines() {
        const QString path = writeFileIn(_dir, QStringLiteral("keep.ini"),
                                         "; balance in room 2\r\n[Other]\r\nx=1\r\n[]\r\nBaudRate=9600\r\n");
        SerialSettings settings;
        settings.baudRate = BaudRate::B4800;
        storeSerialSettings(settings, path);
        QCOMPARE(readFile(path),
                 QByteArray("; balance in room 2\r\n[Other]\r\nx=1\r\n[]\r\nBaudRate=4800\r\nPort=COM1\r\n"
                            "StopBits=1\r\nDataBits=8\r\nParity=None\r\nFlowControl=None\r\n"));
    }

    // The protocol and request keys: written only when used, read back, removed again when no longer
    // used; the keys of today keep their text and order.
    void protocolKeysRoundTrip() {
        // One file is stored three times, so each store updates the previous output rather than
        // writing afresh.
        const QString path = _dir.filePath(QStringLiteral("protocol.ini"));
        const QByteArray today = "[]\nPort=COM1\nBaudRate=9600\nStopBits=1\nDataBits=8\nParity=None\n"
                                 "FlowControl=None\n";
        SerialSettings settings;
        storeSerialSettings(settings, path);
        QCOMPARE(readFile(path), today);

        settings.protocol = BalanceProtocol::Sics;
        settings.requestCommand = QStringLiteral("SI");
        settings.requestIntervalMs = 250;
        settings.requestTimeoutMs = 800;
        storeSerialSettings(settings, path);
        // The four protocol keys follow the usual keys, after FlowControl.
        QCOMPARE(readFile(path), today + "Protocol=sics\nRequestCommand=SI\nRequestInterval=250\n"
                                         "RequestTimeout=800\n");
        SerialSettings loaded;
        loadSerialSettings(loaded, path);
        QCOMPARE(loaded, settings);

        // Back to a balance that streams and needs no protocol: the file is as it always was.
        storeSerialSettings(SerialSettings(), path);
        // Storing default settings over the file removes the protocol lines again, leaving the
        // bytes identical to the first store.
        QCOMPARE(readFile(path), today);
    }

    // The serial number typed in the setup: written only when there is one, read back as it was;
    // a control character or an overlong value reads as none.
    void serialNumberKey_data() {
        // Expected values show surrounding spaces and double quotes stripped, and a value of 65
        // characters rejected as overlong.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("serialNumber");
        QTest::newRow("none") << QByteArray("[]\nPort=COM2\n") << "";
        QTest::newRow("typed") << QByteArray("[]\nSerialNumber= B 1234-x \n") << "B 1234-x";
        QTest::newRow("quoted") << QByteArray("[]\nSerialNumber=\"0815\"\n") << "0815";
        QTest::newRow("control character") << QByteArray("[]\nSerialNumber=12\x1b"
                                                         "34\n")
                                           << "";
        QTest::newRow("overlong") << QByteArray("[]\nSerialNumber=" + QByteArray(65, '7') + "\n") << "";
    }

    // Load, store, load again: the stored file holds SerialNumber= only for a non-empty number,
    // and the second load must equal the first.
    void serialNumberKey() {
        QFETCH(QByteArray, file);
        QFETCH(QString, serialNumber);
        const QString path =
            writeFileIn(_dir, QStringLiteral("serial-%1.ini").arg(QTest::currentDataTag()), file);
        SerialSettings loaded;
        loadSerialSettings(loaded, path);
        QCOMPARE(loaded.serialNumber, serialNumber);
        storeSerialSettings(loaded, path);
        QCOMPARE(readFile(path).contains("SerialNumber="), !serialNumber.isEmpty());
        SerialSettings again;
        loadSerialSettings(again, path);
        QCOMPARE(again, loaded);
    }

    void protocolKeysRead_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("timeout");
        // The class's default interval and timeout are the expectation for every row whose keys
        // are missing or rejected.
        const int interval = SerialSettings::kDefaultRequestIntervalMs;
        const int timeout = SerialSettings::kDefaultRequestTimeoutMs;
        QTest::newRow("missing keys: today's reading") << QByteArray("[]\nPort=COM2\n") << "standard"
                                                       << "" << interval << timeout;
        // Protocol names are trimmed and matched in any case, and balanceProtocolName gives them
        // back in lower case.
        QTest::newRow("each protocol name, any case")
            << QByteArray("[]\nProtocol= Question-Mark \n") << "question-mark"
            << "" << interval << timeout;
        QTest::newRow("unknown protocol: today's reading")
            << QByteArray("[]\nProtocol=mettler\n") << "standard"
            << "" << interval << timeout;
        QTest::newRow("request P") << QByteArray("[]\nProtocol=unit-omitted\nRequestCommand=P\n"
                                                 "RequestInterval=1000\nRequestTimeout=2000\n")
                                   << "unit-omitted"
                                   << "P" << 1000 << 2000;
        // An interval of 5 is rejected as out of range and a timeout of "soon" as no number, so
        // both keep their defaults while the command is still taken.
        QTest::newRow("interval out of range and no number")
            << QByteArray("[]\nRequestCommand=SI\nRequestInterval=5\nRequestTimeout=soon\n") << "standard"
            << "SI" << interval << timeout;
        QTest::newRow("command with a control character is none")
            << QByteArray("[]\nRequestCommand=S\x1bI\n") << "standard"
            << "" << interval << timeout;
        QTest::newRow("overlong command is none")
            << QByteArray("[]\nRequestCommand=" + QByteArray(40, 'S') + "\n") << "standard"
            << "" << interval << timeout;
    }

    void protocolKeysRead() {
        QFETCH(QByteArray, file);
        const QString path = writeFile(QStringLiteral("read-%1.ini").arg(QTest::currentDataTag()), file);
        SerialSettings loaded;
        loadSerialSettings(loaded, path);
        // QTEST compares against the data column of that name in the current row.
        QTEST(balanceProtocolName(loaded.protocol), "protocol");
        QTEST(loaded.requestCommand, "command");
        QTEST(loaded.requestIntervalMs, "interval");
        QTEST(loaded.requestTimeoutMs, "timeout");
    }

    // Reading a folder fails for any user, so this check needs no change of user.
    void unreadableFileRaises() {
        // A folder where the file should be cannot be read, whoever runs the test.
        QDir(_dir.path()).mkpath(QStringLiteral("folder.ini"));
        SerialSettings settings;
        QVERIFY_THROWS_EXCEPTION(IniFileError,
                                 loadSerialSettings(settings, _dir.filePath(QStringLiteral("folder.ini"))));
        // The failed load must not have touched the settings.
        QCOMPARE(settings, SerialSettings());
    }

#ifdef Q_OS_UNIX
    void readOnlyFolderGivesClearError() {
        QTemporaryDir parent;
        // Other users may pass through the parent, so the unprivileged child can reach the folder
        // inside it.
        QFile::setPermissions(parent.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                 QFile::ReadOther | QFile::ExeOther);
        const QString folder = parent.filePath(QStringLiteral("readonly"));
        QVERIFY(QDir().mkpath(folder));
        // No write permission for anyone, so creating comport.ini inside must fail.
        QFile::setPermissions(folder,
                              QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        const QString path = QDir(folder).filePath(QStringLiteral("comport.ini"));
        // The error must start with this text naming the full path, followed by ": " and the
        // system's reason.
        const QString expected = QStringLiteral("In %1 kann nicht geschrieben werden").arg(path);

        // File permissions do not bind root: the store then runs in a child as an ordinary user.
        int pipeFds[2];
        // The pipe carries the child's error message back to the parent.
        QCOMPARE(pipe(pipeFds), 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            // As root the child switches to uid and gid 65534 so the permissions apply; exit code
            // 2 marks a failed switch.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(2);
            // If the store does not throw, this text is sent, and the prefix check below fails
            // showing it.
            QByteArray message = "no error";
            try {
                storeSerialSettings(SerialSettings(), path);
            } catch (const Exception &error) {
                message = error.message().toUtf8();
            }
            // Exit code 3 marks a failed write; _exit skips the test framework's shutdown and
            // atexit handlers in the forked copy.
            if (::write(pipeFds[1], message.constData(), static_cast<size_t>(message.size())) < 0)
                _exit(3);
            _exit(0);
        }
        ::close(pipeFds[1]);
        // The parent closed its own write end above, so read returns 0 once the child exits;
        // otherwise this loop would block forever.
        QByteArray received;
        char buffer[512];
        ssize_t n = 0;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            received.append(buffer, n);
        ::close(pipeFds[0]);
        int status = 0;
        // waitpid reaps the child; an exit status other than 0 means the switch of user or the
        // write failed rather than the store.
        waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        // The message names the file and then the system's reason.
        QVERIFY2(QString::fromUtf8(received).startsWith(expected + QStringLiteral(": ")),
                 received.constData());
        // A failed store must leave no file behind.
        QVERIFY(!QFile::exists(path));
        // Write permission is given back so the temporary folder can be removed when the test
        // ends.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
#endif
};

// No application object is created; none of these tests needs an event loop.
QTEST_APPLESS_MAIN(TestSerialSettings)
#include "tst_serialsettings.moc"
