// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GridNavigator.h"
#include "app/GridTableView.h"
#include "app/IdleWatch.h"
#include "app/MethodsWindow.h"
#include "app/Ribbon.h"
#include "app/SignInDialog.h"
#include "app/UserSession.h"
#include "app/UsersWindow.h"
#include "dialogs/WeighingDialog.h"
#include "store/AuditTrail.h"
#include "store/DataSetModel.h"
#include "store/UserDirectory.h"
#include "tests/app/ProgramHome.h"
#include "tests/app/ProgramTest.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <functional>

// Sign-in, roles and the idle lock through the real main window on a real SQLite file: the
// sign-in window at start, its growing pause after wrong passwords, the lock after the idle time
// (on the test's own clock), what each role may do, and the administrators' users window.
class TestSignIn : public ProgramTest {
    Q_OBJECT

    QTemporaryDir _home;
    // Milliseconds the idle watch reads as now; tests move it forward and call check() instead of
    // waiting.
    qint64 _now = 0;
    // What the sign-in window does when it opens; the test's script instead of a person.
    std::function<void(SignInDialog &)> _atSignIn;
    // Counts sign-in windows; a locked program shows one at start and one after each idle lock.
    int _signInsShown = 0;
    // Notice text of the last sign-in window, empty when its notice label is hidden.
    QString _lastNotice;

    // The test's own connection named "check", used to add users and read the Measurement and
    // AuditTrail tables directly; removed at the end of the case.
    static QSqlDatabase check() { return QSqlDatabase::database(QStringLiteral("check")); }

    // Installed as soon as the main window exists, so every sign-in window goes through the script
    // and the idle watch reads _now.
    void programMade() override {
        _form->session->idleWatch()->setClock([this] { return _now; });
        _form->showSignIn = [this](SignInDialog &dialog) {
            ++_signInsShown;
            // Taken before the script acts, so it holds what the window said on opening.
            _lastNotice = dialog.noticeLabel->isHidden() ? QString() : dialog.noticeLabel->text();
            if (_atSignIn)
                _atSignIn(dialog);
        };
    }

    // Clicks the button with the mouse, so refusal and acceptance go through the window's own
    // handling.
    static void typeAndSignIn(SignInDialog &dialog, const QString &name, const QString &password) {
        dialog.nameEdit->setText(name);
        dialog.passwordEdit->setText(password);
        QTest::mouseClick(dialog.signInButton, Qt::LeftButton);
    }

    // Signs in `name` at the next sign-in window.
    void answerWith(const QString &name, const QString &password) {
        // Name and password are captured by value, so they outlive this call.
        _atSignIn = [name, password](SignInDialog &dialog) {
            typeAndSignIn(dialog, name, password);
        };
    }

    // The default turns on the user list with 15 idle minutes; an empty array leaves the plain
    // test config without a user list.
    void startWithUserList(const QByteArray &extra = "UserList=1\nIdleMinutes=15\n") {
        writeFileIn(_home, QStringLiteral("config.ini"), kTestConfig + extra);
        startProgram();
    }

    // Trail rows whose action starts with the prefix, as user|action|field|new value; a sign-in by
    // anna reads "anna|sign-in||". The prefix "sign-in" also matches "sign-in-failed".
    QStringList auditRows(const QString &actionPrefix) {
        QStringList rows;
        for (const AuditEntry &entry : readAuditTrail(check(), AuditFilter()))
            if (entry.action.startsWith(actionPrefix))
                rows << QStringList{entry.user, entry.action, entry.field, entry.newValue.toString()}.join(
                    QLatin1Char('|'));
        return rows;
    }

    // Saves a picture only when QUARVEL_SCREENSHOTS names a folder.
    static void saveShot(QWidget *widget, const QString &name) {
        const QString folder = qEnvironmentVariable("QUARVEL_SCREENSHOTS");
        if (!folder.isEmpty())
            QVERIFY(widget->grab().save(QDir(folder).filePath(name)));
    }

private slots:
    // Three users, one per role, added once for the case; usersWindowManagesTheList disables anna
    // and re-enables her at its end.
    void initTestCase() {
        QVERIFY(prepareProgramHome(_home, QByteArray()));
        UserDirectory users(check());
        users.setIterations(1000);
        users.add(QStringLiteral("anna"), UserRole::Technician, QStringLiteral("Anna-1"));
        users.add(QStringLiteral("sven"), UserRole::Supervisor, QStringLiteral("Sven-1"));
        users.add(QStringLiteral("chef"), UserRole::Administrator, QStringLiteral("Chef-1"));
    }

    // The fields live across test slots, so each test starts with a fresh clock, count and script.
    void init() {
        _now = 0;
        _signInsShown = 0;
        _atSignIn = nullptr;
        _lastNotice.clear();
    }

    // The hold on balance saves is a static setting that the idle lock sets, so it is released
    // here to keep the next test from starting held.
    void cleanup() {
        stopProgram();
        WeighingDialog::holdBalanceSaves(false);
    }

    void cleanupTestCase() { QSqlDatabase::removeDatabase(QStringLiteral("check")); }

    // Without a user list the computer's user works as administrator, as before.
    void withoutUserListEveryoneIsAdministrator() {
        // An empty extra gives no user list, so no sign-in window opens.
        startWithUserList(QByteArray());
        QVERIFY(!_form->session->locked());
        QCOMPARE(_signInsShown, 0);
        QCOMPARE(_form->session->userName(), currentUserContext().user);
        QVERIFY2(_form->userPanel->text().contains(currentUserContext().user),
                 qPrintable(_form->userPanel->text()));
        // Every action is enabled, including the settings ones.
        for (QAction *action : std::as_const(_form->actionList))
            QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
        QVERIFY(!_store->archiveModel()->readOnly());
        QCOMPARE(_form->gridPages->currentWidget(), _form->activeView);
    }

    // Archive edits are for the supervisor and the administrator; settings for the administrator
    // alone.
    void roleDecidesWhatIsEnabled_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("archiveEdits");
        QTest::addColumn<bool>("settings");
        QTest::newRow("technician") << "anna"
                                    << "Anna-1" << false << false;
        QTest::newRow("supervisor") << "sven"
                                    << "Sven-1" << true << false;
        QTest::newRow("administrator") << "chef"
                                       << "Chef-1" << true << true;
    }

    void roleDecidesWhatIsEnabled() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, archiveEdits);
        QFETCH(bool, settings);
        answerWith(name, password);
        startWithUserList();
        // Signing in completes through the event loop, so QTRY waits for the unlock.
        QTRY_VERIFY(!_form->session->locked());
        QCOMPARE(_signInsShown, 1);
        QCOMPARE(_form->session->userName(), name);
        QVERIFY2(_form->userPanel->text().contains(name), qPrintable(_form->userPanel->text()));
        QCOMPARE(_store->connection().auditUser().user, name);
        // The trail is shared by all rows of the data table; last() takes this row's sign-in.
        QCOMPARE(auditRows(QStringLiteral("sign-in")).last(), name + QStringLiteral("|sign-in||"));

        // These actions are every role's.
        for (QAction *action :
             {_form->newAction, _form->wetAction, _form->dryAction, _form->additionalDataAction,
              _form->loadArchiveAction, _form->printAction, _form->exportAction})
            QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
        for (QAction *action : {_form->balanceSetupAction, _form->layoutAction, _form->usersAction})
            QCOMPARE(action->isEnabled(), settings);
        // Disabled, not hidden: the ribbon keeps its buttons.
        auto *usersButton = _form->ribbon->findChild<QToolButton *>(QStringLiteral("btnUsers"));
        QVERIFY(usersButton && !usersButton->isHidden());
        QCOMPARE(usersButton->isEnabled(), settings);
        // The trail is every role's to read, on both tabs.
        for (const char *buttonName :
             {"btnHistory", "btnAuditTrail", "btnArchiveHistory", "btnArchiveAuditTrail"}) {
            auto *button = _form->ribbon->findChild<QToolButton *>(QLatin1String(buttonName));
            QVERIFY2(button && !button->isHidden() && button->isEnabled(), buttonName);
        }
        // The methods are the supervisors' as the archive is.
        QCOMPARE(_form->methodsAction->isEnabled(), archiveEdits);
        auto *methodsButton = _form->ribbon->findChild<QToolButton *>(QStringLiteral("btnMethods"));
        QVERIFY(methodsButton && !methodsButton->isHidden());
        QCOMPARE(methodsButton->isEnabled(), archiveEdits);
        // Reviewing the trail is the supervisors' too; the button is there, greyed, for the others.
        bool reviewOffered = false;
        bool reviewEnabled = false;
        // Runs in place of showing the audit window and notes whether its review button is present
        // and enabled.
        _form->showAuditDialog = [&](QDialog &dialog) {
            auto *review = dialog.findChild<QPushButton *>(QStringLiteral("btnReview"));
            reviewOffered = review && !review->isHidden();
            reviewEnabled = review && review->isEnabled();
        };
        _form->auditTrailAction->trigger();
        QVERIFY(reviewOffered);
        QCOMPARE(reviewEnabled, archiveEdits);

        // The archive: a finished measurement to change or delete.
        QSqlQuery insert(check());
        QVERIFY(insert.exec(
            QStringLiteral("INSERT INTO Measurement (Barcode_schale, Startzeit, Status, Leergewicht) "
                           "VALUES ('ARCH-1', '2024-03-10 08:00:00', 4, 10.0)")));
        // The archive range covers the inserted measurement, so the load must show at least one
        // row.
        _form->ribbon->setCurrentIndex(1);
        _form->dateFromEdit->setDate(QDate(2024, 3, 1));
        _form->dateToEdit->setDate(QDate(2024, 3, 31));
        _form->loadArchiveAction->trigger();
        QTRY_VERIFY(_store->archiveModel()->rowCount() > 0);
        saveShot(_form, QStringLiteral("main-%1.png").arg(name));
        // The name is seen whole in the status bar.
        QVERIFY(_form->userPanel->isVisible());
        // A width at least as large as the size hint means the name is not cut off.
        QVERIFY(_form->userPanel->width() >= _form->userPanel->sizeHint().width());
        QCOMPARE(_store->archiveModel()->readOnly(), !archiveEdits);
        QCOMPARE(_form->archiveNavigator->button(GridNavigator::Delete)->isEnabled(), archiveEdits);
        QCOMPARE(_form->archiveNavigator->button(GridNavigator::Edit)->isEnabled(), archiveEdits);
        // Row 0 is the inserted measurement; any editable cell counts as an edit right.
        bool anyCellEditable = false;
        for (int column = 0; column < _store->archiveModel()->columnCount(); ++column)
            anyCellEditable |= bool(_store->archiveModel()->flags(_store->archiveModel()->index(0, column)) &
                                    Qt::ItemIsEditable);
        QCOMPARE(anyCellEditable, archiveEdits);
        if (!archiveEdits) {
            // Ctrl+Del reaches the delete even while its button is disabled; the role refuses it.
            _form->archiveNavigator->execute(GridNavigator::Delete);
            QSqlQuery count(check());
            QVERIFY(count.exec(
                QStringLiteral("SELECT COUNT(*) FROM Measurement WHERE Barcode_schale = 'ARCH-1'")));
            QVERIFY(count.next());
            QCOMPARE(count.value(0).toInt(), 1);
        }
        // Removed so that the next data row starts without it in the shared file.
        QSqlQuery remove(check());
        QVERIFY(remove.exec(QStringLiteral("DELETE FROM Measurement WHERE Barcode_schale = 'ARCH-1'")));
    }

    // Wrong passwords: a message, a pause that doubles, and an audit row naming what was typed as
    // the name, never the password.
    void wrongPasswordsPauseLongerEachTime() {
        // Pause lengths in the order asked for; the four wrong passwords give four.
        QList<int> pauses;
        QList<bool> waitingDuringPause;
        QStringList messages;
        _atSignIn = [&](SignInDialog &dialog) {
            // The pause is replaced by one that records its length and resumes at once, so the
            // test does not wait 15 s.
            dialog.setPause([&](int milliseconds, std::function<void()> resume) {
                pauses << milliseconds;
                // Two entries per pause, button and password field; both must be disabled while
                // the pause runs.
                waitingDuringPause << !dialog.signInButton->isEnabled() << !dialog.passwordEdit->isEnabled();
                resume();
            });
            for (const char *wrong : {"falsch-1", "falsch-2", "falsch-3", "falsch-4"}) {
                typeAndSignIn(dialog, QStringLiteral("anna"), QString::fromLatin1(wrong));
                messages << dialog.messageLabel->text();
                // The password field is emptied after each refusal.
                QVERIFY(dialog.passwordEdit->text().isEmpty());
                QVERIFY(dialog.result() != QDialog::Accepted);
            }
            saveShot(&dialog, QStringLiteral("signin-refused.png"));
            // After four refusals the right password still opens the program.
            typeAndSignIn(dialog, QStringLiteral("anna"), QStringLiteral("Anna-1"));
        };
        startWithUserList();
        QTRY_VERIFY(!_form->session->locked());
        // Doubles from 1 s: 1000, 2000, 4000, 8000.
        QCOMPARE(pauses, (QList<int>{1000, 2000, 4000, 8000}));
        QVERIFY(!waitingDuringPause.contains(false));
        QCOMPARE(messages.size(), 4);
        QVERIFY2(messages[0].contains(QStringLiteral("1 s")), qPrintable(messages[0]));
        QVERIFY2(messages[3].contains(QStringLiteral("8 s")), qPrintable(messages[3]));
        const QStringList failed = auditRows(QStringLiteral("sign-in-failed"));
        QCOMPARE(failed.size(), 4);
        for (const QString &row : failed)
            QCOMPARE(row, currentUserContext().user + QStringLiteral("|sign-in-failed|name|anna"));
        QSqlQuery trail(check());
        // Looks for the wrong passwords in old and new values; COALESCE lets NULL values compare
        // as empty text.
        QVERIFY(trail.exec(QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE COALESCE(NewValue, '') LIKE "
                                          "'%falsch%' OR COALESCE(OldValue, '') LIKE '%falsch%'")));
        QVERIFY(trail.next());
        QCOMPARE(trail.value(0).toInt(), 0);
        // The failed sign-in rows keep the trail verifying as intact.
        QCOMPARE(int(verifyAuditTrail(check()).outcome), int(AuditVerification::Intact));
    }

    // The pause for n failures: 0 for none, then 1000 doubling (5 failures give 16000), and capped
    // at 30000, which 6 failures (32000 uncapped) and even 1000 failures reach.
    void pauseGrowsToItsCap() {
        QCOMPARE(signInPauseMilliseconds(0), 0);
        QCOMPARE(signInPauseMilliseconds(1), 1000);
        QCOMPARE(signInPauseMilliseconds(5), 16000);
        QCOMPARE(signInPauseMilliseconds(6), 30000);
        QCOMPARE(signInPauseMilliseconds(1000), 30000);
    }

    // After the idle time without input the window locks: the grids give way to a plain page, the
    // weighing saves wait, and the next person signs in under their own name.
    void idleTimeLocksTheWindow() {
        answerWith(QStringLiteral("anna"), QStringLiteral("Anna-1"));
        startWithUserList();
        QTRY_VERIFY(!_form->session->locked());
        IdleWatch *watch = _form->session->idleWatch();

        // 14 of the 15 idle minutes pass: no lock.
        _now += 14 * 60000;
        watch->check();
        QVERIFY(!_form->session->locked());
        // A key resets the idle time.
        QTest::keyClick(_form->activeView, Qt::Key_Down);
        // 28 minutes since start but 14 since the key, so still no lock.
        _now += 14 * 60000;
        watch->check();
        QVERIFY(!_form->session->locked());

        // Nobody at the keyboard: the next person finds it locked.
        _atSignIn = [this](SignInDialog &dialog) {
            // Checks run while the sign-in window is up, which is the locked state the next person
            // finds.
            QCOMPARE(_form->gridPages->currentWidget(), _form->lockPage);
            QVERIFY(!_form->activeView->isVisible());
            QVERIFY(!_form->ribbon->isVisible());
            QVERIFY(!_form->newAction->isEnabled());
            for (const char *name : {"btnArchiveHistory", "btnArchiveAuditTrail"})
                QVERIFY2(!_form->ribbon->findChild<QToolButton *>(QLatin1String(name))->isEnabled(), name);
            QVERIFY(WeighingDialog::balanceSavesHeld());
            QVERIFY(_form->userPanel->text().isEmpty());
            saveShot(_form, QStringLiteral("locked-window.png"));
            saveShot(&dialog, QStringLiteral("signin-locked.png"));
            typeAndSignIn(dialog, QStringLiteral("sven"), QStringLiteral("Sven-1"));
        };
        // 29 minutes since the key, past the 15, so check() locks.
        _now += 15 * 60000;
        watch->check();
        // The lock takes effect in check() itself; the new sign-in completes later, hence the
        // QTRY.
        QVERIFY(_form->session->locked());
        QTRY_VERIFY(!_form->session->locked());
        QCOMPARE(_signInsShown, 2);
        // The notice at the locked window names anna, who was signed in when it locked.
        QVERIFY2(_lastNotice.contains(QStringLiteral("anna")), qPrintable(_lastNotice));
        QCOMPARE(_form->gridPages->currentWidget(), _form->activeView);
        QVERIFY(_form->ribbon->isVisible());
        QVERIFY(!WeighingDialog::balanceSavesHeld());
        // Later changes are audited under sven.
        QCOMPARE(_store->connection().auditUser().user, QStringLiteral("sven"));
        QVERIFY2(_form->userPanel->text().contains(QStringLiteral("sven")),
                 qPrintable(_form->userPanel->text()));
    }

    // The lock takes along what other windows show: the audit window open when the idle time ends
    // is gone before the next person signs in.
    void lockClosesOtherWindows() {
        answerWith(QStringLiteral("anna"), QStringLiteral("Anna-1"));
        startWithUserList();
        QTRY_VERIFY(!_form->session->locked());
        bool shown = false;
        // Everything runs while the audit window is open: it is shown, the next sign-in is
        // scripted, then 16 idle minutes pass.
        _form->showAuditDialog = [&](QDialog &window) {
            shown = true;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            _atSignIn = [](SignInDialog &dialog) {
                typeAndSignIn(dialog, QStringLiteral("anna"), QStringLiteral("Anna-1"));
            };
            _now += 16 * 60000;
            _form->session->idleWatch()->check();
            QVERIFY(!window.isVisible());
            // The lock rejects the window rather than leaving it open.
            QCOMPARE(window.result(), int(QDialog::Rejected));
        };
        _form->auditTrailAction->trigger();
        QVERIFY(shown);
        QTRY_VERIFY(!_form->session->locked());
    }

    // "Beenden" in the sign-in window ends the program; Esc does not.
    void quitEndsTheProgram() {
        _atSignIn = [](SignInDialog &dialog) {
            // Esc must not accept the sign-in window.
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QVERIFY(dialog.result() != QDialog::Accepted);
            QTest::mouseClick(dialog.quitButton, Qt::LeftButton);
        };
        startWithUserList();
        // The window goes away and the session stays locked.
        QTRY_VERIFY(!_form->isVisible());
        QVERIFY(_form->session->locked());
    }

    // A supervisor adds a method; one with contradicting limits is refused in the window with
    // the reason and nothing saved; each saved change is an audit row of the supervisor.
    void methodsWindowAddsAndRefuses() {
        answerWith(QStringLiteral("sven"), QStringLiteral("Sven-1"));
        startWithUserList();
        QTRY_VERIFY(!_form->session->locked());
        bool shown = false;
        _form->showMethods = [&](MethodsWindow &window) {
            shown = true;
            // The window's edits are indexed by the method field.
            const auto edit = [&window](MethodField field) {
                return window.edits[std::size_t(field)];
            };
            const int rowsBefore = window.table->rowCount();
            edit(MethodField::Name)->setText(QStringLiteral("Futter 103"));
            edit(MethodField::T1)->setText(QStringLiteral("60"));
            edit(MethodField::T2)->setText(QStringLiteral("240"));
            edit(MethodField::T3)->setText(QStringLiteral("15"));
            edit(MethodField::DryMatterMin)->setText(QStringLiteral("95"));
            // A minimum of 95 above a maximum of 85 is refused.
            edit(MethodField::DryMatterMax)->setText(QStringLiteral("85"));
            window.saveButton->click();
            QVERIFY2(window.messageLabel->text().contains(QStringLiteral("ist größer als")),
                     qPrintable(window.messageLabel->text()));
            // No row is added for the refused method.
            QCOMPARE(window.table->rowCount(), rowsBefore);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            saveShot(&window, QStringLiteral("methods-window-refused.png"));
            edit(MethodField::DryMatterMin)->setText(QStringLiteral("85"));
            edit(MethodField::DryMatterMax)->setText(QStringLiteral("95"));
            window.unitCombo->setCurrentIndex(1);
            edit(MethodField::ConstantMassMaxChange)->setText(QStringLiteral("2"));
            window.saveButton->click();
            // The corrected method adds one row.
            QCOMPARE(window.table->rowCount(), rowsBefore + 1);
            QVERIFY2(window.messageLabel->text().contains(QStringLiteral("Futter 103")),
                     qPrintable(window.messageLabel->text()));
            // Chosen again, the name stays and a changed value is saved.
            QVERIFY(edit(MethodField::Name)->isReadOnly());
            // A second save with the same name changes the method.
            edit(MethodField::T2)->setText(QStringLiteral("180"));
            window.saveButton->click();
            saveShot(&window, QStringLiteral("methods-window.png"));
            window.reject();
        };
        _form->methodsAction->trigger();
        QVERIFY(shown);
        // Two method rows, the add and the change; the refusal writes none.
        QCOMPARE(auditRows(QStringLiteral("method-")).size(), 2);
        QVERIFY2(auditRows(QStringLiteral("method-add"))
                     .value(0)
                     .startsWith(QStringLiteral("sven|method-add|Futter 103|")),
                 qPrintable(auditRows(QStringLiteral("method-add")).join(QLatin1Char('\n'))));
        // One method, with T2 at the changed 180.
        QCOMPARE(_store->methods().size(), 1);
        QCOMPARE(_store->methods().value(0).number(MethodField::T2), std::optional<double>(180.0));
    }

    void usersWindowManagesTheList() {
        answerWith(QStringLiteral("chef"), QStringLiteral("Chef-1"));
        startWithUserList();
        QTRY_VERIFY(!_form->session->locked());
        bool shown = false;
        _form->showUsers = [&](UsersWindow &window) {
            shown = true;
            // The three users added for the case.
            QCOMPARE(window.table->rowCount(), 3);
            // A name holding both quote characters, which check() later must find intact.
            window.nameEdit->setText(QStringLiteral("O'Neil \"Kim\""));
            // Index 1 makes the user a supervisor, as check() confirms below.
            window.roleCombo->setCurrentIndex(1);
            window.passwordEdit->setText(QStringLiteral("Kim-1"));
            // Password and repeat differ, so nothing is added.
            window.repeatEdit->setText(QStringLiteral("Kim-2"));
            window.addButton->click();
            QVERIFY2(window.messageLabel->text().contains(QStringLiteral("verschieden")),
                     qPrintable(window.messageLabel->text()));
            QCOMPARE(window.table->rowCount(), 3);
            window.nameEdit->setText(QStringLiteral("O'Neil \"Kim\""));
            window.passwordEdit->setText(QStringLiteral("Kim-1"));
            window.repeatEdit->setText(QStringLiteral("Kim-1"));
            window.addButton->click();
            QCOMPARE(window.table->rowCount(), 4);
            window.nameEdit->setText(QStringLiteral("anna"));
            // Disables the user named in the name field.
            window.disableButton->click();
            // A name with a line break is refused.
            window.nameEdit->setText(QStringLiteral("zeilen\numbruch"));
            window.passwordEdit->setText(QStringLiteral("x"));
            window.repeatEdit->setText(QStringLiteral("x"));
            window.addButton->click();
            QVERIFY2(window.messageLabel->text().contains(QStringLiteral("nicht zulässig")),
                     qPrintable(window.messageLabel->text()));
            QCOMPARE(window.table->rowCount(), 4);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            saveShot(&window, QStringLiteral("users-window.png"));
            // The idle lock takes the list away.
            _atSignIn = [](SignInDialog &dialog) {
                typeAndSignIn(dialog, QStringLiteral("chef"), QStringLiteral("Chef-1"));
            };
            // 16 minutes pass the 15 idle minutes, so the lock closes the window.
            _now += 16 * 60000;
            _form->session->idleWatch()->check();
            QVERIFY(!window.isVisible());
            QCOMPARE(window.result(), int(QDialog::Rejected));
        };
        _form->usersAction->trigger();
        QVERIFY(shown);
        QTRY_VERIFY(!_form->session->locked());
        UserDirectory users(check());
        QCOMPARE(*users.check(QStringLiteral("O'Neil \"Kim\""), QStringLiteral("Kim-1")),
                 UserRole::Supervisor);
        // The disabled anna can no longer sign in.
        QVERIFY(!users.check(QStringLiteral("anna"), QStringLiteral("Anna-1")));
        // Skips the first three user rows of the trail, which precede this test's changes; what
        // remains is the add and the disable.
        QCOMPARE(auditRows(QStringLiteral("user-")).mid(3),
                 (QStringList{"chef|user-add|O'Neil \"Kim\"|supervisor", "chef|user-disable|anna|"}));
        // anna is enabled again so the shared file ends with her as it began.
        users.setDisabled(QStringLiteral("anna"), false);
    }
};

QTEST_MAIN(TestSignIn)
#include "tst_signin.moc"
