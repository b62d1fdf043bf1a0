// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MethodsWindow.h"
#include "app/SignInDialog.h"
#include "app/UserSession.h"
#include "app/UsersWindow.h"
#include "store/AuditTrailCheck.h"
#include "store/DataSetModel.h"
#include "store/MeasurementStore.h"
#include "tests/app/ProgramHome.h"
#include "tests/app/ProgramTest.h"
#include "tests/common/SqliteThroughOdbc.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QtTest>

// The whole program on a database file of the old release used as it is through ODBC, as a
// laboratory's Access file is used (here the release's SQLite file through unixODBC's SQLite3
// driver): it starts without a word about a missing trail, lists the measurements, and says why
// there is no method or user list instead of failing on the tables the file lacks.
class TestAccessProgram : public ProgramTest {
    Q_OBJECT

    QTemporaryDir _home;
    std::shared_ptr<ScriptedMessages> _messages;

    QByteArray config(const QByteArray &extra) const {
        return "[CONFIG]\nT1=0.0625\nT2=1\nT3=1\nConnectionString=Driver=QODBC;Database={DRIVER={SQLite3};"
               "Database=" +
               _home.filePath(QStringLiteral("measurement.db")).toUtf8() + "}\n" + extra;
    }

    void start(const QByteArray &extra = QByteArray()) {
        writeFileIn(_home, QStringLiteral("config.ini"), config(extra));
        startProgram();
    }

private slots:
    void initTestCase() {
        QVERIFY(_home.isValid());
        const QString path = _home.filePath(QStringLiteral("measurement.db"));
        QVERIFY(QFile::copy(QStringLiteral(FIXTURE_DIR "/release-without-versions.db"), path));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        if (const QString unavailable = sqliteOdbcUnavailable(path); !unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        qputenv("QUARVEL_HOME", _home.path().toLocal8Bit());
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/quarvel.sil"),
                            _home.filePath(QStringLiteral("quarvel.sil"))));
        _messages = std::make_shared<ScriptedMessages>();
        setMessageService(_messages);
    }

    void init() { _messages->shown.clear(); }

    void cleanup() { stopProgram(); }

    void cleanupTestCase() { setMessageService(nullptr); }

    void startsListsAndSaysWhatTheFileLacks() {
        start();
        QTRY_VERIFY_WITH_TIMEOUT(!_form->auditCheck->isRunning(), 60000);
        QTest::qWait(50); // the check's report is delivered
        QCOMPARE(_messages->shown, QStringList());
        QCOMPARE(_store->activeModel()->rowCount(), 20);
        QVERIFY(!_form->session->locked());
        const QString shots = qEnvironmentVariable("QUARVEL_SCREENSHOTS");
        if (!shots.isEmpty())
            QVERIFY(_form->grab().save(QDir(shots).filePath(QStringLiteral("access-main-window.png"))));

        bool windowShown = false;
        _form->showMethods = [&windowShown](MethodsWindow &) {
            windowShown = true;
        };
        _form->showUsers = [&windowShown](UsersWindow &) {
            windowShown = true;
        };
        _form->methodsAction->trigger();
        _form->usersAction->trigger();
        QVERIFY(!windowShown);
        QCOMPARE(_messages->shown.size(), 2);
        QVERIFY2(_messages->shown.at(0).contains(QStringLiteral("keine Methodenliste")),
                 qPrintable(_messages->shown.at(0)));
        QVERIFY2(_messages->shown.at(1).contains(QStringLiteral("keine Benutzerliste")),
                 qPrintable(_messages->shown.at(1)));
    }

    // A user list switched on cannot be used on such a file: the sign-in window says why.
    void signInWithAUserListSaysWhy() {
        QString said;
        bool asked = false;
        // The window asks once it is on screen, so the hook goes in before the program shows.
        writeFileIn(_home, QStringLiteral("config.ini"), config("UserList=1\n"));
        _program = std::make_unique<QuarvelProgram>();
        _form = &_program->form();
        _store = &_program->store();
        _form->showSignIn = [&](SignInDialog &dialog) {
            asked = true;
            dialog.nameEdit->setText(QStringLiteral("anna"));
            dialog.passwordEdit->setText(QStringLiteral("Anna-1"));
            QTest::mouseClick(dialog.signInButton, Qt::LeftButton);
            said = dialog.messageLabel->text();
            dialog.reject();
        };
        _form->show();
        QVERIFY(QTest::qWaitForWindowExposed(_form));
        QTRY_VERIFY(asked);
        QVERIFY2(said.contains(QStringLiteral("keine Benutzerliste")), qPrintable(said));
    }
};

QTEST_MAIN(TestAccessProgram)

#include "tst_accessprogram.moc"
