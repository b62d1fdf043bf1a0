// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceSetupDialog.h"
#ifdef Q_OS_UNIX
#include "balance/LineParsers.h"
#include "balance/PseudoTerminal.h"
#endif
#include "support/Exceptions.h"
#include "tests/common/PrivateUserFolders.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

// The balance setup command: the dialog's lists and what OK and Cancel write to comport.ini.
class TestBalanceSetup : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

    // Runs `answer` on the modal dialog as soon as it is shown.
    static void whenShown(std::function<void(BalanceSetupDialog &)> answer) {
        // A zero-time single shot runs only once an event loop spins, which is the modal loop
        // runBalanceSetup starts after this call returns.
        QTimer::singleShot(0, [answer] {
            auto *dialog = qobject_cast<BalanceSetupDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                // The dialog may not be active yet; the check repeats every 10 ms until a
                // BalanceSetupDialog is the active modal widget, with no limit on retries.
                QTimer::singleShot(10, [answer] { whenShown(answer); });
                return;
            }
            // Should a check fail before a button is clicked, the dialog still closes.
            QTimer::singleShot(5000, dialog, &QDialog::reject);
            // The callback runs inside the dialog's modal loop; its click on OK or Cancel ends
            // that loop and lets runBalanceSetup return.
            answer(*dialog);
        });
    }

    // A failing QVERIFY here returns only from this helper, not from the test, so the caller goes
    // on; findText matches the whole caption exactly and case-sensitively.
    static void choose(BalanceSetupDialog &dialog, const char *list, const QString &text) {
        auto *combo = dialog.findChild<QComboBox *>(QLatin1String(list));
        QVERIFY(combo);
        const int index = combo->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        combo->setCurrentIndex(index);
    }

    // mouseClick sends a real press and release, so the button's clicked signal fires as it would
    // for a user.
    static void click(BalanceSetupDialog &dialog, const char *button) {
        auto *pushButton = dialog.findChild<QPushButton *>(QLatin1String(button));
        QVERIFY(pushButton);
        QTest::mouseClick(pushButton, Qt::LeftButton);
    }

public:
    // Runs before the application object exists.
    static void initMain() { usePrivateUserFolders(); }

private slots:
    // The dialog is built but never executed; its widgets are inspected straight after
    // construction.
    void showsTheListsAtCurrentValues() {
        SerialSettings settings;
        settings.port = QStringLiteral("/dev/quarvel-absent");
        settings.baudRate = BaudRate::B19200;
        settings.parity = Parity::Even;
        BalanceSetupDialog dialog(settings);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Setup"));
        // Six line lists and the protocol list; only the port can be typed into.
        const auto lists = dialog.findChildren<QComboBox *>();
        // Seven combo boxes in all, and the loop below allows only Combo1, the port, to be
        // editable.
        QCOMPARE(lists.size(), 7);
        for (const QComboBox *list : lists)
            QCOMPARE(list->isEditable(), list->objectName() == QLatin1String("Combo1"));
        QStringList labels;
        // Only labels with text and a buddy count, taken in the order findChildren returns them,
        // so the comparison below fixes their order too.
        for (const QLabel *label : dialog.findChild<QWidget *>("GroupBox1")->findChildren<QLabel *>()) {
            if (!label->text().isEmpty() && label->buddy())
                labels.append(label->text());
        }
        // The built-in German texts; the language file gives the English and Italian ones.
        QCOMPARE(labels, (QStringList{"Anschluss", "Baudrate", "Datenbits", "Stoppbits", "Parität",
                                      "Flusssteuerung", "Protokoll", "Muster", "Abfragebefehl",
                                      "Abfrageintervall (ms)", "Seriennummer der Waage"}));
        // The settings leave the protocol at its default, so the standard protocol's caption is
        // the one selected.
        QCOMPARE(dialog.findChild<QComboBox *>("Combo7")->currentText(),
                 QStringLiteral("standard \u2013 alle üblichen Zeilenformate, sicher gelesen"));
        // Every protocol of the table is offered with its caption.
        QCOMPARE(dialog.findChild<QComboBox *>("Combo7")->count(), balanceProtocols().size());
        // A caption key with no built-in text fails here, and the key is printed.
        for (const BalanceProtocolRow &row : balanceProtocols())
            QVERIFY2(!builtInSetupText(QString::fromLatin1(row.captionKey)).isEmpty(), row.captionKey);
        // The current port is offered even when the computer does not list it.
        QCOMPARE(dialog.findChild<QComboBox *>("Combo1")->currentText(), settings.port);
        // The baud list holds 16 entries.
        QCOMPARE(dialog.findChild<QComboBox *>("Combo2")->count(), 16);
        // Opening and reading back without any change gives exactly the settings passed in.
        QCOMPARE(dialog.chosenSettings(), settings);
        // The pattern is for the pattern protocol only.
        QVERIFY(!dialog.findChild<QLineEdit *>("Edit2")->isEnabled());
    }

    // A port the system does not list (a symbolic link, a pseudo-terminal) is typed in.
    void portCanBeTyped() {
        // Braces avoid the declaration `dialog(SerialSettings())` being parsed as a function
        // declaration.
        BalanceSetupDialog dialog{SerialSettings()};
        auto *port = dialog.findChild<QComboBox *>("Combo1");
        // Blanks at both ends are trimmed when chosenSettings reads the port.
        port->setCurrentText(QStringLiteral(" /dev/serial/by-id/usb-balance "));
        QCOMPARE(dialog.chosenSettings().port, QStringLiteral("/dev/serial/by-id/usb-balance"));
    }

    // Cancel writes nothing: a hand edit of comport.ini stays, a missing file stays missing.
    void cancelWritesNothing() {
        // A hand-made file with a comment line, an empty section name and a custom baud rate; it
        // must survive Cancel byte for byte.
        const QString edited = _dir.filePath(QStringLiteral("edited.ini"));
        const QByteArray byHand(
            "; the balance in room 2\n[]\nPort=COM4\nBaudRate=Custom\nCustomBaudRate=31250\n");
        writeFile(edited, byHand);
        const QString missing = _dir.filePath(QStringLiteral("missing.ini"));
        // Once with a file that exists and once with a path that does not.
        for (const QString &path : {edited, missing}) {
            SerialSettings comport;
            // The in-memory settings differ from the file on purpose, so the checks below tell
            // them apart.
            comport.port = QStringLiteral("COM7"); // what the program read at start, before the edit
            // The answer is scheduled before the dialog exists and runs once runBalanceSetup shows
            // it.
            whenShown([](BalanceSetupDialog &dialog) {
                choose(dialog, "Combo2", QStringLiteral("110")); // changed, then cancelled
                click(dialog, "Button2");
            });
            runBalanceSetup(comport, path);
            // After Cancel the settings object is untouched: COM7 stays, and the baud rate stays
            // at the default 9600 despite the change to 110.
            QCOMPARE(comport.port, QStringLiteral("COM7"));
            QCOMPARE(comport.baudRate, BaudRate::B9600);
        }
        QCOMPARE(readFile(edited), byHand);
        QVERIFY(!QFile::exists(missing));
    }

    // A custom rate outside the list, 31250, must come back unchanged through OK.
    void okStoresTheChoiceAndReadsItBack() {
        const QString path = _dir.filePath(QStringLiteral("ok.ini"));
        SerialSettings comport;
        comport.port = QStringLiteral("/dev/pts/77");
        comport.baudRate = BaudRate::Custom;
        comport.customBaudRate = 31250;
        whenShown([](BalanceSetupDialog &dialog) {
            choose(dialog, "Combo3", QStringLiteral("7"));
            choose(dialog, "Combo5", QStringLiteral("Odd"));
            choose(dialog, "Combo6", QStringLiteral("Software"));
            // The plate's serial number, for a balance that cannot say it.
            dialog.findChild<QLineEdit *>("EditSerialNumber")->setText(QStringLiteral(" SN 42 "));
            click(dialog, "Button1");
        });
        runBalanceSetup(comport, path);
        // The whole file is compared, so key order and which keys appear are fixed; with the
        // protocol left unchanged no Protocol or request keys are written, and the serial number
        // loses its outer blanks.
        QCOMPARE(readFile(path),
                 QByteArray("[]\nPort=/dev/pts/77\nBaudRate=Custom\nCustomBaudRate=31250\nStopBits=1\n"
                            "DataBits=7\nParity=Odd\nFlowControl=Software\nSerialNumber=SN 42\n"));
        // OK also updates the settings object passed in, not only the file.
        QCOMPARE(comport.serialNumber, QStringLiteral("SN 42"));
        QCOMPARE(comport.dataBits, DataBits::Seven);
        QCOMPARE(comport.parity, Parity::Odd);
        QCOMPARE(comport.customBaudRate, 31250);
    }

    void unwritableFileReportsAndKeepsTheChoice() {
        // A plain file with this name makes the folder below impossible to create, so writing
        // comport.ini there fails.
        QFile blocker(_dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = _dir.filePath(QStringLiteral("not-a-folder/comport.ini"));
        SerialSettings comport;
        whenShown([](BalanceSetupDialog &dialog) {
            choose(dialog, "Combo2", QStringLiteral("57600"));
            click(dialog, "Button1");
        });
        // runBalanceSetup must throw IniFileError; returning normally is a failure.
        try {
            runBalanceSetup(comport, path);
            QFAIL("no error for a file that cannot be written");
        } catch (const IniFileError &error) {
            // The file, then the system's reason.
            QVERIFY2(
                error.message().startsWith(QStringLiteral("In %1 kann nicht geschrieben werden: ").arg(path)),
                qPrintable(error.message()));
            // The cause carries the operating system's reason and must not be empty.
            QVERIFY(!error.cause().isEmpty());
        }
        // Even though the write failed, the choice from the dialog reaches the settings object.
        QCOMPARE(comport.baudRate, BaudRate::B57600);
    }

    // A pattern is kept exactly: blanks at its ends and enclosing quotes survive the ini file.
    void okStoresThePatternExactly_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QByteArray>("written");
        // A pattern with no outer blanks or quotes is written as it is.
        QTest::newRow("plain") << "W:\\s*(?<value>[\\d.]+) g"
                               << QByteArray("Pattern=W:\\s*(?<value>[\\d.]+) g\n");
        // A blank at the end makes the writer wrap the whole value in double quotes, so it is not
        // lost on reading.
        QTest::newRow("blank at the end")
            << "(?<value>\\d+) g " << QByteArray("Pattern=\"(?<value>\\d+) g \"\n");
        // Single quotes at both ends are kept by wrapping the value in double quotes.
        QTest::newRow("in quotes") << "'(?<value>\\d+)'" << QByteArray("Pattern=\"'(?<value>\\d+)'\"\n");
    }

    void okStoresThePatternExactly() {
        QFETCH(QString, pattern);
        QFETCH(QByteArray, written);
        const QString path = _dir.filePath(QStringLiteral("pattern.ini"));
        // Every data row uses the same file, so what an earlier row wrote is removed first.
        QFile::remove(path);
        SerialSettings comport;
        whenShown([pattern](BalanceSetupDialog &dialog) {
            auto *protocol = dialog.findChild<QComboBox *>("Combo7");
            // The protocol is picked by its item data, the internal name, not by its displayed
            // caption.
            protocol->setCurrentIndex(protocol->findData(QStringLiteral("pattern")));
            dialog.findChild<QLineEdit *>("Edit2")->setText(pattern);
            click(dialog, "Button1");
        });
        runBalanceSetup(comport, path);
        // The Protocol line must be followed directly by the Pattern line; the file is printed on
        // failure.
        QVERIFY2(readFile(path).contains("Protocol=pattern\n" + written), readFile(path).constData());
        QCOMPARE(comport.protocol, BalanceProtocol::Pattern);
        // Reading back gives the pattern exactly as typed, blanks and quotes included.
        QCOMPARE(comport.pattern, pattern);
    }

    // The pattern is checked as it is typed.
    void patternIsCheckedLive_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("message");
        // An empty pattern asks for one containing the value group.
        QTest::newRow("empty") << ""
                               << "Bitte ein Muster mit dem Teil (?<value>…) eingeben.";
        // Only the start of the syntax message is compared, since the reason follows it.
        QTest::newRow("syntax") << "(?<value>\\d+"
                                << "Das Muster ist ungültig (Zeichen 12): ";
        // A valid pattern without a group named value is refused.
        QTest::newRow("no value") << "(?<number>\\d+) g"
                                  << "Dem Muster fehlt der Teil (?<value>…) für die Zahl.";
        // A usable pattern shows no message at all.
        QTest::newRow("usable") << "(?<value>\\d+) g"
                                << "";
    }

    // The check runs live as the edit changes, without OK being pressed.
    void patternIsCheckedLive() {
        QFETCH(QString, pattern);
        QFETCH(QString, message);
        BalanceSetupDialog dialog{SerialSettings()};
        auto *protocol = dialog.findChild<QComboBox *>("Combo7");
        protocol->setCurrentIndex(protocol->findData(QStringLiteral("pattern")));
        auto *edit = dialog.findChild<QLineEdit *>("Edit2");
        QVERIFY(edit->isEnabled());
        // Setting "x" first makes the next setText a change whatever Edit2 held before, so the
        // empty row is checked too.
        edit->setText(QStringLiteral("x"));
        edit->setText(pattern);
        const QString shown = dialog.findChild<QLabel *>("lblPatternState")->text();
        // An expected empty message means the state label must be empty; otherwise its text must
        // begin with the expected one.
        QVERIFY2(message.isEmpty() ? shown.isEmpty() : shown.startsWith(message), qPrintable(shown));
    }

    // The request command is typed with blanks around it and stored trimmed.
    void okStoresProtocolAndRequest() {
        const QString path = _dir.filePath(QStringLiteral("protocol.ini"));
        SerialSettings comport;
        comport.port = QStringLiteral("COM2");
        whenShown([](BalanceSetupDialog &dialog) {
            auto *protocol = dialog.findChild<QComboBox *>("Combo7");
            // The protocol is chosen by its internal name, which is also the value written under
            // Protocol.
            protocol->setCurrentIndex(protocol->findData(QStringLiteral("unit-omitted")));
            dialog.findChild<QLineEdit *>("Edit1")->setText(QStringLiteral(" P "));
            dialog.findChild<QSpinBox *>("Spin1")->setValue(2000);
            click(dialog, "Button1");
        });
        runBalanceSetup(comport, path);
        // RequestTimeout=1000 is written though the dialog never set it, coming from the settings'
        // default.
        QCOMPARE(
            readFile(path),
            QByteArray("[]\nPort=COM2\nBaudRate=9600\nStopBits=1\nDataBits=8\nParity=None\n"
                       "FlowControl=None\nProtocol=unit-omitted\nRequestCommand=P\nRequestInterval=2000\n"
                       "RequestTimeout=1000\n"));
        QCOMPARE(comport.protocol, BalanceProtocol::UnitOmitted);
        QCOMPARE(comport.requestCommand, QStringLiteral("P"));
    }

    // Runs without showing the dialog: startTest reports at once and leaves no test running.
    void liveTestNamesAPortThatDoesNotOpen() {
        SerialSettings settings;
        settings.port = QStringLiteral("/dev/quarvel-no-such-port");
        BalanceSetupDialog dialog(settings);
        // The port cannot be opened, so the test stops before reading anything.
        dialog.startTest();
        QVERIFY(!dialog.testRunning());
        const QString error = dialog.findChild<QLabel *>("lblTestError")->text();
        QVERIFY2(error.startsWith(
                     QStringLiteral("Der Anschluss /dev/quarvel-no-such-port kann nicht geöffnet werden")),
                 qPrintable(error));
    }

#ifdef Q_OS_UNIX
    // The live test with the chosen port, speed and protocol: raw lines as they arrive, control
    // characters visible, and what each is read as.
    void liveTestShowsLinesAndReadings_data() {
        // Per row: the protocol name, the bytes sent, the escaped text expected in column 0 and
        // the reading expected in column 1.
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("readAs");
        QTest::newRow("sics moving") << "sics" << QByteArray("S D      12.345 g\r\n")
                                     << "S D      12.345 g\\r\\n"
                                     << "12.345 g \u2013 in Bewegung";
        // A kilogram value is shown converted to grams: 0.5 kg reads as 500.000 g.
        QTest::newRow("sics stable kg")
            << "sics" << QByteArray("S S       0.5 kg\r\n") << "S S       0.5 kg\\r\\n"
            << "500.000 g \u2013 stabil";
        QTest::newRow("sics overload") << "sics" << QByteArray("S +\r\n") << "S +\\r\\n"
                                       << "Überlast";
        // Bytes outside printable text appear as \x with two upper-case hex digits, and CR and LF
        // as \r and \n.
        QTest::newRow("st-us noise") << "st-us" << QByteArray("ST,\x1b\xff\r\n") << "ST,\\x1B\\xFF\\r\\n"
                                     << "nicht lesbar";
        QTest::newRow("st-us pieces")
            << "st-us" << QByteArray("QT,+00000012 PC\r\n") << "QT,+00000012 PC\\r\\n"
            << "Einheit nicht umrechenbar (PC)";
        // The unit-omitted protocol shows the number without a unit.
        QTest::newRow("unit-omitted moving")
            << "unit-omitted" << QByteArray("+      1.500    \r\n") << "+      1.500    \\r\\n"
            << "1.500 \u2013 in Bewegung";
        QTest::newRow("standard unstable")
            << "standard" << QByteArray("US,+00001.000  g\r\n") << "US,+00001.000  g\\r\\n"
            << "1.000 g \u2013 in Bewegung";
        QTest::newRow("standard identity") << "standard" << QByteArray("LAB-0123\r\n") << "LAB-0123\\r\\n"
                                           << "kein Gewicht (Kennung, Tara, Summe, Datum)";
        // In the standard protocol a CR alone ends the line.
        QTest::newRow("standard CR alone") << "standard" << QByteArray("  12.5 g\r") << "  12.5 g\\r"
                                           << "12.500 g \u2013 stabil";
        QTest::newRow("standard tare")
            << "standard" << QByteArray("ST,TR,+0010.000  g\r\n") << "ST,TR,+0010.000  g\\r\\n"
            << "kein Gewicht (Kennung, Tara, Summe, Datum)";
        QTest::newRow("pattern") << "pattern" << QByteArray("W:   +0.5 kg US\n") << "W:   +0.5 kg US\\n"
                                 << "500.000 g \u2013 in Bewegung";
    }

    // Each row opens a real pseudo-terminal and watches the dialog's table fill as lines arrive.
    void liveTestShowsLinesAndReadings() {
        QFETCH(QString, protocol);
        QFETCH(QByteArray, line);
        QFETCH(QString, received);
        QFETCH(QString, readAs);
        PseudoTerminal pty;
        SerialSettings settings;
        settings.port = pty.portName();
        // The optional is dereferenced, so every protocol name in the rows must be known.
        settings.protocol = *balanceProtocolFromName(protocol);
        // The example pattern is set for every row, since the pattern row needs one to read its
        // line.
        settings.pattern = examplePattern();
        BalanceSetupDialog dialog(settings);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The first click starts the test and relabels the button to end it; the second click
        // below stops it.
        click(dialog, "btnTest");
        QVERIFY(dialog.testRunning());
        QCOMPARE(dialog.findChild<QPushButton *>("btnTest")->text(), QStringLiteral("Test &beenden"));
        // Gives the text of the newest row's cell, or an empty string while the table is empty or
        // that cell is missing.
        const auto lastRow = [&dialog](int column) {
            QTableWidget *table = dialog.testTable();
            const int rows = table->rowCount();
            return rows > 0 && table->item(rows - 1, column) ? table->item(rows - 1, column)->text()
                                                             : QString();
        };
        // The first line after opening may be cut, as at any balance: the line is sent until shown.
        QTRY_VERIFY_WITH_TIMEOUT((pty.write(line), QTest::qWait(20), lastRow(0) == received), 5000);
        // The reading shown for the same newest row as the raw line just matched.
        QCOMPARE(lastRow(1), readAs);
        // Only when the variable is set and only for one data row: a few more lines are sent and
        // the dialog is saved as an image at the path the variable names.
        if (qEnvironmentVariableIsSet("QUARVEL_SETUP_SCREENSHOT") &&
            QTest::currentDataTag() == QLatin1String("sics moving")) {
            pty.write(
                "S S      12.345 g\r\nS +\r\nS S     0.027 lb\r\nS S \x1b\x02 12\r\nS S     0.012345 kg\r\n");
            QTest::qWait(300);
            dialog.grab().save(qEnvironmentVariable("QUARVEL_SETUP_SCREENSHOT"));
        }
        // Clicking again ends the test.
        click(dialog, "btnTest");
        QVERIFY(!dialog.testRunning());
    }

    // Nobody answers; with a 200 ms time-out the first row must read as no answer.
    void liveTestRequestModeShowsASilentBalance() {
        PseudoTerminal pty;
        SerialSettings settings;
        settings.port = pty.portName();
        settings.protocol = BalanceProtocol::Sics;
        settings.requestCommand = QStringLiteral("SI");
        settings.requestIntervalMs = 100;
        settings.requestTimeoutMs = 200;
        BalanceSetupDialog dialog(settings);
        dialog.startTest();
        QTRY_VERIFY(dialog.testTable()->rowCount() > 0);
        // Only the first eight bytes are compared, so further requests sent later do not matter.
        QCOMPARE(dialog.testTable()->item(0, 1)->text(), QStringLiteral("keine Antwort"));
        // The balance got the question for its serial number and the request, nothing else.
        QCOMPARE(pty.readAvailable(100).left(8), QByteArray("I4\r\nSI\r\n"));
    }

    // The live test asks a balance of the standard command set for its serial number once, and
    // shows what it says: the number, or that the one on the plate is needed. The answers are
    // the lines of the command set's reference manual; in stream mode the question waits for a
    // line boundary.
    void liveTestAsksTheSerialNumber_data() {
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("readAs");
        for (const bool streaming : {false, true}) {
            const QByteArray mode = streaming ? "stream, " : "quiet, ";
            QTest::newRow(mode + "number") << streaming << QByteArray("I4 A \"0123456789\"\r\n")
                                           << QStringLiteral("Seriennummer der Waage: 0123456789");
            QTest::newRow(mode + "not executable")
                << streaming << QByteArray("I4 I\r\n")
                << QStringLiteral("Die Waage nennt keine Seriennummer; bitte die vom Typenschild eintragen.");
        }
    }

    // No request command is set, so the serial number question is the only thing the dialog should
    // send.
    void liveTestAsksTheSerialNumber() {
        QFETCH(bool, streaming);
        QFETCH(QByteArray, answer);
        QFETCH(QString, readAs);
        PseudoTerminal pty;
        SerialSettings settings;
        settings.port = pty.portName();
        settings.protocol = BalanceProtocol::Sics;
        BalanceSetupDialog dialog(settings);
        dialog.startTest();
        QByteArray asked;
        // A streaming balance is in the middle of a line when the port opens.
        if (streaming)
            pty.write("12.345 g\r\nS S      12.345 g\r\n");
        // Reads are collected until the question has appeared, within five seconds.
        QTRY_VERIFY_WITH_TIMEOUT((asked += pty.readAvailable(20), asked.contains("I4\r\n")), 5000);
        // Nothing but the question may have been sent by then.
        QCOMPARE(asked, QByteArray("I4\r\n"));
        pty.write(answer);
        if (streaming)
            pty.write("S S      12.346 g\r\n");
        QTableWidget *table = dialog.testTable();
        const auto rowOf = [table](const QString &received) {
            for (int row = 0; row < table->rowCount(); ++row)
                if (table->item(row, 0) && table->item(row, 0)->text() == received)
                    return row;
            return -1;
        };
        // escapeRawLine gives the same text the table shows in column 0, which finds the answer's
        // row.
        const QString received = escapeRawLine(answer);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(received) >= 0, 5000);
        QCOMPARE(table->item(rowOf(received), 1)->text(), readAs);
        if (streaming) {
            // The stream goes on as before, read as weights; the cut first line is not shown.
            QTRY_VERIFY(rowOf(QStringLiteral("S S      12.346 g\\r\\n")) >= 0);
            // The cut line sent before the question must not appear as a row of its own.
            QCOMPARE(rowOf(QStringLiteral("12.345 g\\r\\n")), -1);
        }
        // Asked once only.
        QTest::qWait(200);
        // After the wait, nothing more has been sent: the question went out once only.
        QCOMPARE(pty.readAvailable(50), QByteArray());
    }

    // "Detect" listens, asks with the table's request commands when nothing comes, proposes, and
    // takes the protocol once the technician agrees.
    void detectionProposesAndTheTechnicianConfirms_data() {
        QTest::addColumn<bool>("streams");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("agree");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("command");
        QTest::newRow("stream of the command set")
            << true << QByteArray("LAB-0123\r\nS D     100.01 g\r\nS S     100.00 g\r\n") << true << "sics"
            << "";
        QTest::newRow("interval prints")
            << true << QByteArray("     176.30 g ? 00:00:15\r\n") << true << "question-mark"
            << "";
        QTest::newRow("answer frames when asked")
            << false << QByteArray("SI ?       18.5 kg \r\n") << true << "answer-frame"
            << "SI";
        QTest::newRow("proposal declined")
            << true << QByteArray("ST,+00012.345  g\r\n") << false << "standard"
            << "";
        QTest::newRow("silence") << false << QByteArray() << false << "standard"
                                 << "";
    }

    // Five rows: three proposals taken, one declined, and silence, which has nothing to propose.
    void detectionProposesAndTheTechnicianConfirms() {
        QFETCH(bool, streams);
        QFETCH(QByteArray, line);
        QFETCH(bool, agree);
        QFETCH(QString, protocol);
        QFETCH(QString, command);
        // Scripted messages record every message shown and answer every question with answerYes.
        auto messages = std::make_shared<ScriptedMessages>();
        messages->answerYes = agree;
        setMessageService(messages);
        // The guard puts the message service back even when a check returns early.
        const auto restore = qScopeGuard([] { setMessageService(nullptr); });
        PseudoTerminal pty;
        SerialSettings settings;
        settings.port = pty.portName();
        BalanceSetupDialog dialog(settings);
        std::atomic<bool> running{true};
        // The simulated balance runs until `running` is cleared; the lambda holds references to
        // locals, so it is joined before the checks.
        std::thread balance([&] {
            QByteArray asked;
            while (running) {
                // A streaming balance writes its line every 50 ms and never reads.
                if (streams && !line.isEmpty()) {
                    pty.writeWithoutWaiting(line);
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    continue;
                }
                asked += pty.readAvailable(20);
                // A balance that is asked answers only once "SI\r\n" has arrived, and the buffer
                // is cleared so each answer needs a new request; with no line it never answers.
                if (asked.contains("SI\r\n") && !line.isEmpty()) {
                    asked.clear();
                    pty.write(line);
                }
            }
        });
        click(dialog, "btnDetect");
        QVERIFY(dialog.detectionRunning());
        // Detection ends on its own within ten seconds, having shown its message.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.detectionRunning(), 10000);
        running = false;
        balance.join();
        // Exactly one message: information when no line came, a question when a protocol is
        // proposed.
        QCOMPARE(messages->shown.size(), 1);
        if (line.isEmpty())
            QVERIFY2(messages->shown.first().startsWith(QStringLiteral("information: Keine Zeile")),
                     qPrintable(messages->shown.first()));
        else
            QVERIFY2(messages->shown.first().startsWith(QStringLiteral("question: Die Zeilen der Waage")),
                     qPrintable(messages->shown.first()));
        // Agreeing takes the proposed protocol and its request command; declining or silence leave
        // the standard protocol with no command.
        QCOMPARE(dialog.chosenSettings(), [&] {
            SerialSettings expected = settings;
            expected.protocol = *balanceProtocolFromName(protocol);
            expected.requestCommand = command;
            return expected;
        }());
        dialog.stopTest();
    }

    // The table keeps at most kMaxTestRows rows and drops the oldest.
    void liveTestKeepsUpWithAFlood() {
        // Far more lines than the table keeps, in one go: the table holds the newest ones.
        PseudoTerminal pty;
        SerialSettings settings;
        settings.port = pty.portName();
        settings.protocol = BalanceProtocol::StUs;
        BalanceSetupDialog dialog(settings);
        dialog.startTest();
        // The flood begins with a bare line end, closing whatever line was in progress.
        QByteArray flood = "\r\n";
        // Numbers are padded to five digits, so i = 7 gives "US,+00007.000  g\r\n" and the last is
        // "US,+02999.000  g\r\n".
        for (int i = 0; i < 3000; ++i)
            flood += "US,+" + QByteArray::number(i).rightJustified(5, '0') + ".000  g\r\n";
        // The dialog reads on this thread: the flood comes from the balance's own.
        std::atomic<bool> written{false};
        // qWaitFor below keeps this thread's event loop running, so the dialog drains the port
        // while the writer waits on it.
        std::thread balance([&] {
            pty.write(flood);
            written = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return written.load(); }, 20000));
        balance.join();
        QTRY_VERIFY_WITH_TIMEOUT(
            dialog.testTable()->rowCount() > 0 &&
                dialog.testTable()->item(dialog.testTable()->rowCount() - 1, 0)->text() ==
                    QStringLiteral("US,+02999.000  g\\r\\n"),
            10000);
        // Once more lines than the limit have arrived, the table holds exactly the limit.
        QCOMPARE(dialog.testTable()->rowCount(), BalanceSetupDialog::kMaxTestRows);
    }
#endif
};

// QTEST_MAIN creates the application object the widgets need and calls initMain first, so the
// private user folders are in place before it exists.
QTEST_MAIN(TestBalanceSetup)
#include "tst_balancesetup.moc"
