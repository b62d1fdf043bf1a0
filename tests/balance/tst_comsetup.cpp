/*
 * Tests the serial-port setup dialog and RunComPortSetup, which shows it modally and writes the
 * choice to an ini file. One test builds the dialog directly from a SerialSettings value and
 * inspects its six combo boxes, labels and chosenSettings without running it. The other three call
 * RunComPortSetup, which blocks in the dialog's event loop. They answer it from a callback queued
 * beforehand by whenShown, which picks values with choose and presses a button with click. Each
 * run writes into the shared QTemporaryDir, and the tests compare the written bytes and the
 * SerialSettings left behind.
 */
#include "balance/ComSetupDialog.h"
#include "support/Exceptions.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

// The balance setup command: the dialog's lists and what OK and Cancel write to comport.ini.
class TestComSetup : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

    // Runs `answer` on the modal dialog as soon as it is shown.
    static void whenShown(std::function<void(TComSetupFrm &)> answer) {
        // The zero delay queues the callback, so it only runs once the caller has entered an event
        // loop, here the one the modal dialog runs.
        QTimer::singleShot(0, [answer] {
            auto *dialog = qobject_cast<TComSetupFrm *>(QApplication::activeModalWidget());
            if (!dialog) {
                // Until the dialog is the active modal widget, the check is queued again every 10
                // ms, with no limit on the number of retries.
                QTimer::singleShot(10, [answer] { whenShown(answer); });
                return;
            }
            // Should a check fail before a button is clicked, the dialog still closes.
            QTimer::singleShot(5000, dialog, &QDialog::reject);
            answer(*dialog);
        });
    }

    // Looks up the combo box by object name and selects the entry whose text matches exactly. If
    // the box or the text is missing, QVERIFY records a failure and returns from this helper, with
    // the missing text in the message.
    static void choose(TComSetupFrm &dialog, const char *list, const QString &text) {
        auto *combo = dialog.findChild<QComboBox *>(QLatin1String(list));
        QVERIFY(combo);
        const int index = combo->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        combo->setCurrentIndex(index);
    }

    // Sends a real left mouse click, so the button's clicked signal fires as it would for a user.
    static void click(TComSetupFrm &dialog, const char *button) {
        auto *pushButton = dialog.findChild<QPushButton *>(QLatin1String(button));
        QVERIFY(pushButton);
        QTest::mouseClick(pushButton, Qt::LeftButton);
    }

private slots:
    // The dialog is constructed but never executed, so its widgets can be checked directly. The
    // port name is one no system lists, which shows that Combo1 still offers a value that is not
    // among the enumerated ports.
    void showsSixListsAtCurrentValues() {
        SerialSettings settings;
        settings.port = QStringLiteral("/dev/quarvel-absent");
        settings.baudRate = BaudRate::B19200;
        settings.parity = Parity::Even;
        TComSetupFrm dialog(settings);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Setup"));
        const auto lists = dialog.findChildren<QComboBox *>();
        QCOMPARE(lists.size(), 6);
        for (const QComboBox *list : lists)
            QVERIFY(!list->isEditable());
        // The labels are collected in child order, so the expected list also fixes the order in
        // which the dialog creates them.
        QStringList labels;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            labels.append(label->text());
        QCOMPARE(labels,
                 (QStringList{"Port", "Baud rate", "Data bits", "Stop bits", "Parity", "Flow control"}));
        // The current port is offered even when the computer does not list it.
        QCOMPARE(dialog.findChild<QComboBox *>("Combo1")->currentText(), settings.port);
        // Combo2 is the baud-rate list and is expected to hold 16 entries.
        QCOMPARE(dialog.findChild<QComboBox *>("Combo2")->count(), 16);
        // With nothing changed, chosenSettings must equal the settings passed in, the even parity
        // and the unlisted port included.
        QCOMPARE(dialog.chosenSettings(), settings);
    }

    // 110 baud is chosen and then Button2 is pressed. The settings keep the default 9600, yet the
    // file is still written: an empty section header, then Port, BaudRate, StopBits, DataBits,
    // Parity and FlowControl in that order.
    void cancelStillWritesTheFile() {
        const QString path = _dir.filePath(QStringLiteral("cancel.ini"));
        SerialSettings comport;
        comport.port = QStringLiteral("COM4");
        // whenShown must be called before RunComPortSetup, because that call blocks in the modal
        // loop until a button closes the dialog.
        whenShown([](TComSetupFrm &dialog) {
            choose(dialog, "Combo2", QStringLiteral("110")); // changed, then cancelled
            click(dialog, "Button2");
        });
        RunComPortSetup(comport, path);
        QCOMPARE(comport.baudRate, BaudRate::B9600);
        QCOMPARE(readFile(path),
                 QByteArray("[]\nPort=COM4\nBaudRate=9600\nStopBits=1\nDataBits=8\nParity=None\n"
                            "FlowControl=None\n"));
    }

    // A custom rate is written as BaudRate=Custom plus a CustomBaudRate line, a key the cancel
    // file above does not contain. The rate survives the round trip alongside the three changed
    // lists.
    void okStoresTheChoiceAndReadsItBack() {
        const QString path = _dir.filePath(QStringLiteral("ok.ini"));
        SerialSettings comport;
        comport.port = QStringLiteral("/dev/pts/77");
        comport.baudRate = BaudRate::Custom;
        comport.customBaudRate = 31250;
        whenShown([](TComSetupFrm &dialog) {
            choose(dialog, "Combo3", QStringLiteral("7"));
            choose(dialog, "Combo5", QStringLiteral("Odd"));
            choose(dialog, "Combo6", QStringLiteral("Software"));
            click(dialog, "Button1");
        });
        RunComPortSetup(comport, path);
        QCOMPARE(readFile(path),
                 QByteArray("[]\nPort=/dev/pts/77\nBaudRate=Custom\nCustomBaudRate=31250\nStopBits=1\n"
                            "DataBits=7\nParity=Odd\nFlowControl=Software\n"));
        QCOMPARE(comport.dataBits, DataBits::Seven);
        QCOMPARE(comport.parity, Parity::Odd);
        QCOMPARE(comport.customBaudRate, 31250);
    }

    // A plain file named not-a-folder makes the target's parent directory a file, so the write
    // must fail. RunComPortSetup then throws EIniFileException with a message naming the path,
    // while comport already holds the chosen 57600.
    void unwritableFileReportsAndKeepsTheChoice() {
        QFile blocker(_dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = _dir.filePath(QStringLiteral("not-a-folder/comport.ini"));
        SerialSettings comport;
        whenShown([](TComSetupFrm &dialog) {
            choose(dialog, "Combo2", QStringLiteral("57600"));
            click(dialog, "Button1");
        });
        try {
            RunComPortSetup(comport, path);
            // Reached only when RunComPortSetup returns without throwing.
            QFAIL("no error for a file that cannot be written");
        } catch (const EIniFileException &error) {
            QCOMPARE(error.message(), QStringLiteral("In %1 kann nicht geschrieben werden").arg(path));
        }
        QCOMPARE(comport.baudRate, BaudRate::B57600);
    }
};

// QTEST_MAIN creates a QApplication, which the widgets and the modal dialog need.
QTEST_MAIN(TestComSetup)
#include "tst_comsetup.moc"
