// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Exceptions.h"
#include "support/GeneralError.h"
#include "support/MessageService.h"
#include "tests/common/TestSupport.h"

#include <QtTest>

#include <stdexcept>

// The general error message and the guard around every entry point from the event loop.
class TestGeneralError : public QObject {
    Q_OBJECT

    std::shared_ptr<ScriptedMessages> _messages;

private slots:
    // Each test installs fresh ScriptedMessages, and cleanup removes them, so messages shown in
    // one test never count in another.
    void init() {
        _messages = std::make_shared<ScriptedMessages>();
        setMessageService(_messages);
    }
    void cleanup() { setMessageService(nullptr); }

    // A full stop is added after letters, umlauts included, and after digits, a closing bracket or
    // a slash. It is not added after a full stop, an exclamation mark, a blank, a comma or empty
    // text. This is consistent with adding one only when the last character's code lies above that
    // of the full stop.
    void fullStop_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("letter") << "Datei fehlt"
                                << "Datei fehlt.";
        QTest::newRow("full stop kept") << "Datei fehlt."
                                        << "Datei fehlt.";
        QTest::newRow("closing bracket") << "[Path: C:\\x]"
                                         << "[Path: C:\\x].";
        QTest::newRow("digit") << "Fehler 42"
                               << "Fehler 42.";
        QTest::newRow("exclamation mark (below the full stop)") << "Achtung!"
                                                                << "Achtung!";
        QTest::newRow("blank") << "Ende "
                               << "Ende ";
        QTest::newRow("comma") << "a,"
                               << "a,";
        QTest::newRow("slash") << "a/"
                               << "a/.";
        QTest::newRow("umlaut") << "Gerät"
                                << "Gerät.";
        QTest::newRow("empty") << ""
                               << "";
    }

    void fullStop() {
        QFETCH(QString, message);
        QTEST(generalErrorText(message), "text");
    }

    // runGuarded returns true only when the call does not throw. Exception and std::runtime_error
    // each produce one shown message with a full stop added. SilentAbort returns false but shows
    // nothing, which is why only two messages are expected.
    void guardShowsFailures() {
        QVERIFY(runGuarded([] {}));
        QVERIFY(!runGuarded([] { throw Exception(QStringLiteral("Keine Verbindung")); }));
        QVERIFY(!runGuarded([] { throw SilentAbort(); }));
        QVERIFY(!runGuarded([] { throw std::runtime_error("disk full"); }));
        QCOMPARE(_messages->shown, (QStringList{QStringLiteral("error: Keine Verbindung."),
                                                QStringLiteral("error: disk full.")}));
    }
};

QTEST_GUILESS_MAIN(TestGeneralError)
#include "tst_generalerror.moc"
