// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "app/Ribbon.h"
#include "support/DateTimeHelpers.h"
#include "support/MessageService.h"
#include "tests/app/ProgramHome.h"
#include "tests/app/ProgramTest.h"
#include "tests/common/StoppedServer.h"
#include "tests/common/TestSupport.h"
#include "tests/store/StoreFixture.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

// The program on a PostgreSQL server that goes away and comes back: the active list keeps the
// rows read last, the status bar says since when they are not current, and the list is read again
// once the server answers.
class TestServerAway : public ProgramTest {
    Q_OBJECT

    QTemporaryDir _home;
    // Records message boxes: losing the server must show exactly one, its return none.
    std::shared_ptr<ScriptedMessages> _messages;
    // The PostgreSQL database made for this run; the test uses it to insert dishes directly.
    std::unique_ptr<TestDatabase> _db;
    // Stops and starts the server through commands taken from the environment; available() is
    // false without them.
    StoppedServer _server;

    // Rows the active grid shows, which while the server is away are the rows read last.
    int listedRows() const { return _form->activeView->model()->rowCount(); }

    // Leaves the active list and comes back to it, which reads it again.
    void revisitActiveList() {
        // Switching to tab 1 and back to tab 0 makes the program read the active list again.
        _form->ribbon->setCurrentIndex(1);
        _form->ribbon->setCurrentIndex(0);
    }

    // Status 1 with a start time of now: each such dish is expected in the active list, as the row
    // counts below check.
    void insertWaitingDish(const QString &barcode) {
        _db->insert({{QStringLiteral("Barcode_schale"), barcode},
                     {QStringLiteral("Status"), 1},
                     {QStringLiteral("Startzeit"), daysFromDateTime(QDateTime::currentDateTime())}});
    }

private slots:
    void initTestCase() {
        if (TestDatabase::postgresConnectionString().isEmpty())
            QSKIP("QUARVEL_TEST_PG is not set (scripts/with-postgres.sh sets it)");
        if (!_server.available())
            QSKIP("QUARVEL_TEST_PG_STOP/START are not set (scripts/with-postgres.sh sets them)");
        // The connection string returned by create() goes into the program's config.
        _db = std::make_unique<TestDatabase>(Backend::Postgres);
        const QString connection = _db->create();
        QVERIFY(prepareProgramHome(
            _home, "[CONFIG]\nT1=0.0625\nT2=1\nT3=1\nConnectionString=" + connection.toUtf8() + "\n"));
        _messages = std::make_shared<ScriptedMessages>();
        setMessageService(_messages);
    }

    // The one test leaves the program running, so it is stopped here at the end of the case.
    void cleanupTestCase() { stopProgram(); }

    void listKeptAndMarkedWhileTheServerIsAway() {
        insertWaitingDish(QStringLiteral("S1"));
        insertWaitingDish(QStringLiteral("S2"));
        startProgram();
        QCOMPARE(listedRows(), 2);
        QVERIFY(_form->staleListLabel->isHidden());

        {
            // The test's own connection is closed before the stop so it holds no link while the
            // server is down; the block ends the local handle.
            QSqlDatabase check = _db->db();
            check.close();
        }
        QVERIFY(_server.stop());

        // The failed read marks the list; QTRY waits, since the label may appear only after the
        // event loop runs.
        revisitActiveList();
        QTRY_VERIFY(_form->staleListLabel->isVisible());
        QVERIFY2(_form->staleListLabel->text().startsWith(
                     QStringLiteral("Liste nicht aktuell: keine Verbindung zum Datenbankserver. Stand: ")),
                 qPrintable(_form->staleListLabel->text()));
        QCOMPARE(listedRows(), 2);
        // Only one message, for the lost connection.
        QCOMPARE(_messages->shown.size(), 1);
        QVERIFY2(_messages->shown.first().contains(QStringLiteral("Keine Verbindung zum Datenbankserver")),
                 qPrintable(_messages->shown.first()));
        if (qEnvironmentVariableIsSet("QUARVEL_SERVERAWAY_SCREENSHOT"))
            _form->grab().save(qEnvironmentVariable("QUARVEL_SERVERAWAY_SCREENSHOT"));

        // Still away: the rows and the mark stay.
        revisitActiveList();
        QCOMPARE(listedRows(), 2);
        QVERIFY(_form->staleListLabel->isVisible());

        QVERIFY(_server.start());
        // The test's connection is opened again to insert S3.
        QVERIFY(_db->db().open());
        // A third dish makes a fresh read visible as 3 rows instead of the 2 kept.
        insertWaitingDish(QStringLiteral("S3"));
        // Cleared so the final compare sees only what followed the server's return.
        _messages->shown.clear();
        revisitActiveList();
        QTRY_VERIFY(_form->staleListLabel->isHidden());
        QCOMPARE(listedRows(), 3);
        QCOMPARE(_messages->shown, QStringList());
    }
};

QTEST_MAIN(TestServerAway)
#include "tst_serveraway.moc"
