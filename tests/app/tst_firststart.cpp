// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"
#include "app/QuarvelProgram.h"
#include "balance/PseudoTerminal.h"
#include "dialogs/EmptyWeightDialog.h"
#include "dialogs/NewMeasurementDialog.h"
#include "store/DataSet.h"
#include "store/FirstStart.h"
#include "store/MeasurementStore.h"
#include "store/Schema.h"
#include "store/SqlConnection.h"
#include "support/MessageService.h"
#include "support/ProgramFolders.h"
#include "support/SerialDeviceAccess.h"
#include "tests/app/ProgramHome.h"
#include "tests/app/ProgramTest.h"
#include "tests/common/AsAnotherUser.h"
#include "tests/common/ModalWindows.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Filled with the executable's folder, this names the config.ini shipped one level up in
// share/quarvel; each set-up is checked to copy it byte for byte.
const QString kShipped = QStringLiteral("%1/../share/quarvel/config.ini");

// The rows of the database file at `path`, read by a connection of its own.
QList<QVariantList> rowsIn(const QString &path, const QString &columns) {
    // Reads through a connection of its own named "read-back", so the result is what is in the
    // file and not what the program's connection holds; if the file cannot be opened or the query
    // fails, the list comes back empty.
    QList<QVariantList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("read-back"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT %1 FROM Measurement ORDER BY ID").arg(columns)))
                while (query.next()) {
                    QVariantList row;
                    // The value count per row comes from the commas in `columns`: "Barcode_schale,
                    // Status, Leergewicht" has two, so three values; "ID" has none, so one.
                    for (int i = 0; i < columns.count(QLatin1Char(',')) + 1; ++i)
                        row << query.value(i);
                    rows << row;
                }
        }
        // The inner block ends the QSqlDatabase handle before removeDatabase, since Qt wants no
        // handle of a connection alive when it is removed.
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("read-back"));
    return rows;
}

} // namespace

// An installed program started by a user for whom nothing is set up: no config.ini beside the
// executable, no QUARVEL_HOME, nothing in the user's folders and no shared configuration. It sets
// itself up there, says where, and is ready to weigh.
class TestFirstStart : public ProgramTest {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _user;
    // Given to the program through setMessageService; collects each message shown as "kind: text",
    // so the cases compare whole lists of messages.
    std::shared_ptr<ScriptedMessages> _messages;

    // These paths follow from the XDG_CONFIG_HOME and XDG_DATA_HOME that init points into the
    // case's own temporary folder.
    QString configFolder() const { return _user->filePath(QStringLiteral("config/Quarvel")); }
    QString dataFolder() const { return _user->filePath(QStringLiteral("data/Quarvel")); }
    QString configFile() const { return configFolder() + QStringLiteral("/config.ini"); }
    QString databaseFile() const { return dataFolder() + QStringLiteral("/measurement.db"); }

private slots:
    void initTestCase() {
        // Either file would make the program find a set-up already there, so no start in this
        // process could be a first one.
        if (QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini")))
            QSKIP("the test's own folder holds config.ini and so is a portable program folder");
        if (QFile::exists(systemConfigFilePath()))
            QSKIP("this machine has a shared configuration, so no start is a first one");
        _messages = std::make_shared<ScriptedMessages>();
        setMessageService(_messages);
    }

    void init() {
        // A new temporary folder per case gives each case a user with empty folders; the one
        // before is deleted with its QTemporaryDir.
        _user = std::make_unique<QTemporaryDir>();
        QVERIFY(_user->isValid());
        // Without QUARVEL_HOME the program has to look in the user's folders, which the next two
        // lines redirect.
        qunsetenv("QUARVEL_HOME");
        qputenv("XDG_CONFIG_HOME", _user->filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", _user->filePath(QStringLiteral("data")).toLocal8Bit());
        _messages->shown.clear();
    }

    void cleanup() {
        // Stopped before the next case's init swaps the folders beneath it.
        stopProgram();
        qunsetenv("QUARVEL_HOME");
    }

    void cleanupTestCase() {
        setMessageService(nullptr);
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    void theFirstStartSetsUpAWorkingProgram() {
        // The precondition of the case: nothing is set up yet.
        QVERIFY(currentProgramFolders().unconfigured());
        startProgram();
        // QTRY_COMPARE retries while events run, so a message shown after startProgram returns is
        // still seen.
        QTRY_COMPARE(_messages->shown,
                     QStringList{QStringLiteral(
                                     "information: Quarvel ist eingerichtet. Die Einstellungen stehen in %1, "
                                     "die Messungen in der neuen Datenbank %2.")
                                     .arg(configFile(), databaseFile())});
        // The shipped config.ini, byte for byte, and an empty database that the program opened.
        QCOMPARE(readFile(configFile()), readFile(kShipped.arg(QCoreApplication::applicationDirPath())));
        QVERIFY(rowsIn(databaseFile(), QStringLiteral("ID")).isEmpty());
        QVERIFY(_store->connection().connected());
        QVERIFY(_store->activeModel()->dataSet()->active());
        QCOMPARE(_form->windowTitle(), QStringLiteral("Quarvel"));

        // Ready to weigh: a balance on the port of the user's comport.ini, and "Neu".
        PseudoTerminal balance;
        // The pseudo-terminal's port goes into comport.ini in the user's configuration folder,
        // where the set-up program reads its balance port.
        writeFile(configFolder() + QStringLiteral("/comport.ini"),
                  "[]\nPort=" + balance.portName().toUtf8() + "\n");
        // Registered before "Neu" is triggered: each handler answers its dialog when it opens
        // modally, here entering the barcode F1 and pressing Return.
        whenModal<NewMeasurementDialog>([](NewMeasurementDialog *prompt) {
            prompt->valueEdit->setText(QStringLiteral("F1"));
            QTest::keyClick(prompt->valueEdit, Qt::Key_Return);
        });
        whenModal<EmptyWeightDialog>([&balance](EmptyWeightDialog *dialog) {
            // Parented to the dialog, the timer stops with it; every 100 ms it sends a stable
            // reading of 12.345 g, which the dialog takes as the empty weight.
            auto *stream = new QTimer(dialog);
            stream->setInterval(100);
            QObject::connect(stream, &QTimer::timeout, stream,
                             [&balance] { balance.writeWithoutWaiting("ST,+00012.345  g\r\n"); });
            stream->start();
        });
        _form->newAction->trigger();
        // After the dialogs close, the new row F1 has Status 2 and empty weight 12.345.
        QCOMPARE(rowsIn(databaseFile(), QStringLiteral("Barcode_schale, Status, Leergewicht")),
                 (QList<QVariantList>{{QStringLiteral("F1"), 2, 12.345}}));

        // The next start finds everything in place and says nothing.
        stopProgram();
        _messages->shown.clear();
        // config.ini now exists, so the folders no longer count as unconfigured.
        QVERIFY(!currentProgramFolders().unconfigured());
        startProgram();
        // A wait and not QTRY: the absence of a message can only be seen after giving one time to
        // come.
        QTest::qWait(200);
        QCOMPARE(_messages->shown, QStringList());
        QVERIFY(
            _store->activeModel()->dataSet()->locate(QStringLiteral("Barcode_schale"), QStringLiteral("F1")));
    }

    // config.ini gone, the measurements still there: they are kept, never replaced.
    void aDatabaseLeftFromBeforeIsKept() {
        QVERIFY(QDir().mkpath(dataFolder()));
        {
            // The old database is made through a separate connection "before" with the schema and
            // one row K7, and closed before the program starts.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("before"));
            db.setDatabaseName(databaseFile());
            QVERIFY(db.open());
            createSchema(db);
            QSqlQuery insert(db);
            QVERIFY(insert.exec(
                QStringLiteral("INSERT INTO Measurement (Barcode_schale, Status) VALUES ('K7', 1)")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("before"));
        startProgram();
        // The wording differs from a fresh set-up: the existing database is named as kept, after a
        // semicolon.
        QTRY_COMPARE(_messages->shown,
                     QStringList{QStringLiteral(
                                     "information: Quarvel ist eingerichtet. Die Einstellungen stehen in %1; "
                                     "die Messungen bleiben in der vorhandenen Datenbank %2.")
                                     .arg(configFile(), databaseFile())});
        QCOMPARE(rowsIn(databaseFile(), QStringLiteral("Barcode_schale")),
                 (QList<QVariantList>{{QStringLiteral("K7")}}));
        QVERIFY(
            _store->activeModel()->dataSet()->locate(QStringLiteral("Barcode_schale"), QStringLiteral("K7")));
    }

    // A data folder that cannot be made: said plainly, the window opens, and no config.ini marks
    // the set-up as done, so the next start tries again.
    void aFolderThatCannotBeMadeIsReported() {
        QVERIFY(QDir().mkpath(_user->filePath(QStringLiteral("data"))));
        // A file where the data folder belongs makes creating that folder fail.
        writeFile(dataFolder(), "a file where the folder belongs");
        startProgram();
        QCOMPARE(_messages->shown.size(), 1);
        QCOMPARE(
            _messages->shown.first(),
            QStringLiteral("error: Quarvel kann %1 nicht anlegen. Bitte prüfen Sie die Schreibrechte und den "
                           "freien Platz.")
                .arg(dataFolder()));
        QVERIFY(_form->isVisible());
        // Without config.ini the folders still count as unconfigured, which is what lets the next
        // start try again.
        QVERIFY(!QFile::exists(configFile()));
        QVERIFY(currentProgramFolders().unconfigured());
    }

    void anIncompleteInstallationIsNamed() {
        QTemporaryDir empty;
        ProgramFolders folders = currentProgramFolders();
        // Only the shipped folder is changed, to an empty one, so the set-up finds no config.ini
        // to copy.
        folders.shippedFolder = empty.path();
        try {
            setUpFirstStart(folders);
            QFAIL("set up without a shipped config.ini");
        } catch (const FirstStartError &error) {
            // The error carries the reason and the full path of the file it looked for.
            QCOMPARE(error.reason(), FirstStartError::Reason::ShippedFileMissing);
            QCOMPARE(error.path(), empty.filePath(QStringLiteral("config.ini")));
        }
        // Neither folder exists afterwards: the missing file is found before anything is created.
        QVERIFY(!QFile::exists(configFolder()));
        QVERIFY(!QFile::exists(dataFolder()));
    }

    // quarvel-admin init, run before the program ever was, sets up the same.
    void adminInitSetsUpAsTheFirstStartDoes() {
        // systemEnvironment reads the current process environment, so the tool inherits the XDG
        // folders init set; only QUARVEL_HOME is removed.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QUARVEL_HOME"));
        const ToolRun first =
            runTool(QStringLiteral(QUARVEL_ADMIN), {QStringLiteral("init")}, environment, 60000);
        QCOMPARE(first.exitCode, 0);
        // The tool names both files it created, one line each.
        QCOMPARE(first.out, QStringLiteral("Einstellungen angelegt: %1\nTabelle Measurement angelegt: %2\n")
                                .arg(configFile(), databaseFile()));
        QCOMPARE(readFile(configFile()), readFile(kShipped.arg(QCoreApplication::applicationDirPath())));
        QVERIFY(rowsIn(databaseFile(), QStringLiteral("ID")).isEmpty());
        // Set up now: init goes by config.ini and never creates over the table.
        const ToolRun second =
            runTool(QStringLiteral(QUARVEL_ADMIN), {QStringLiteral("init")}, environment, 60000);
        // With config.ini present, the second run ends with exit code 1 and leaves the table as it
        // is.
        QCOMPARE(second.exitCode, 1);
        startProgram();
        QTest::qWait(200);
        // The program started after the tool says nothing, as after a first start.
        QCOMPARE(_messages->shown, QStringList());
        QVERIFY(_store->activeModel()->dataSet()->active());
    }

    // A balance port the user may not open is named at the start with the group to join. Root
    // may open anything, so as root the case runs again in a child process as nobody.
    void aPortWithoutPermissionNamesTheGroup() {
        // An effective user ID of 0 means root, for whom a mode of 0 does not stop opening the
        // device.
        if (::geteuid() == 0) {
            // An empty result means another user can reach the test's executable; otherwise it
            // names the path that stops them.
            const QString closed = closedForOthers(QCoreApplication::applicationFilePath());
            if (!closed.isEmpty())
                QSKIP(
                    qPrintable(QStringLiteral("another user cannot reach this test through %1").arg(closed)));
            // The child runs only this function; the environment variable named here goes with it,
            // and the case passes only with exit code 0 and the child's PASS line.
            const ToolRun child = runTestFunctionAsNobody(
                QStringLiteral("aPortWithoutPermissionNamesTheGroup"), QStringLiteral("QUARVEL_TEST_CHILD"));
            QVERIFY2(child.exitCode == 0, qPrintable(child.out + child.err));
            QVERIFY2(child.out.contains(
                         QLatin1String("PASS   : TestFirstStart::aPortWithoutPermissionNamesTheGroup")),
                     qPrintable(child.out));
            return;
        }
        QTemporaryDir home;
        QVERIFY(prepareProgramHome(home));
        const QString device = home.filePath(QStringLiteral("ttyBALANCE"));
        writeFile(device, QByteArray());
        // Mode 0 leaves no permission to anyone but root, so the program's open of the "port" is
        // refused.
        QVERIFY(::chmod(QFile::encodeName(device).constData(), 0) == 0);
        writeFileIn(home, QStringLiteral("comport.ini"), "[]\nPort=" + device.toUtf8() + "\n");
        startProgram();
        // The refusal gives the user and the group that the expected warning names.
        const SerialDeviceRefusal refusal = *serialDeviceRefusal(device);
        QTRY_COMPARE(
            _messages->shown,
            QStringList{
                QStringLiteral("warning: Quarvel darf den Anschluss %1 der Waage nicht öffnen: Der Benutzer "
                               "%2 muss Mitglied der Gruppe „%3“ sein. Ein Administrator fügt ihn mit "
                               "„sudo adduser %2 %3“ hinzu; danach bitte ab- und wieder anmelden.")
                    .arg(device, refusal.user, refusal.group)});
        // The group to join is the one that owns the device file.
        QCOMPARE(refusal.group, QFileInfo(device).group());
        stopProgram();
        // Drops the "check" connection after stopping the program.
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }
};

// Creates the application and runs the private slots in order, each case between init and cleanup.
QTEST_MAIN(TestFirstStart)
#include "tst_firststart.moc"
