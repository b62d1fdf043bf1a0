// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppIniFileStorage.h"
#include "app/MainWindow.h"
#include "app/QuarvelProgram.h"
#include "app/Ribbon.h"
#include "balance/SerialSettings.h"
#include "reports/ReportDocument.h"
#include "reports/ReportEngine.h"
#include "reports/ReportLayout.h"
#include "reports/SpreadsheetExport.h"
#include "store/Schema.h"
#include "support/Config.h"
#include "support/DateTimeHelpers.h"
#include "support/Exceptions.h"
#include "support/MessageService.h"
#include "tests/app/ProgramHome.h"
#include "tests/common/PrivateUserFolders.h"
#include "tests/common/SmallFileSystem.h"
#include "tests/common/TestSupport.h"
#include "tests/reports/ReportFixture.h"

#include <QAction>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// The system's words for a full disk, in the language of the environment the test runs in.
QString noSpace() {
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

// One file the program writes: its name, what stands in it before, and the program's own way of
// writing it (version 1 or 2 of its content), returning the message of a failure (empty on
// success).
struct Writer {
    const char *name;
    const char *file;
    std::function<QString(const QString &path, int version)> write;
};

// Runs one write and turns the one exception type that writer is expected to throw into its
// message; any other exception passes through and fails the test, and a write that throws nothing
// yields an empty string, which the test reads as success.
template <typename Error>
QString messageOf(const std::function<void()> &write) {
    try {
        write();
    } catch (const Error &error) {
        return error.message();
    }
    return QString();
}

// Builds a 2000-row table of three typed columns whose cells depend on the version, so versions 1
// and 2 produce different files; for example row 0 of version 1 is 1, "Probe 0 v1", 10.125.
RowTable exportTable(int version) {
    RowTable table(
        {{QStringLiteral("ID"), QStringLiteral("Nr."), FieldType::Integer, QString(), 40},
         {QStringLiteral("Probename"), QStringLiteral("Probename"), FieldType::String, QString(), 120},
         {QStringLiteral("Leergewicht"), QStringLiteral("Leergewicht"), FieldType::Float,
          QStringLiteral("#0.000"), 80}});
    for (int r = 0; r < 2000; ++r)
        table.appendRow({r + 1, QStringLiteral("Probe %1 v%2").arg(r).arg(version), 10.125 + r});
    return table;
}

// Built once and shared by the data function and the test function, which address a writer by its
// index in this list.
const QList<Writer> &writers() {
    static const QList<Writer> list{
        {"config.ini (LastFrom)", "config.ini",
         [](const QString &path, int version) {
             // Version 1 stores 46001 and version 2 stores 46002, so the last write in the test
             // must change the file.
             return messageOf<IniFileError>([&] { Config::create(path)->setLastFrom(46000 + version); });
         }},
        {"comport.ini (balance setup)", "comport.ini",
         [](const QString &path, int version) {
             SerialSettings settings;
             // The port name carries the version, so the two versions of comport.ini differ.
             settings.port = QStringLiteral("/dev/ttyUSB%1").arg(version);
             return messageOf<IniFileError>([&] { storeSerialSettings(settings, path); });
         }},
        {"formsettings.ini (window and grid layouts)", "formsettings.ini",
         [](const QString &path, int version) {
             // The values are set between beginUpdate and endUpdate; a failing write is expected
             // to surface as an IniFileError from somewhere in this block.
             return messageOf<IniFileError>([&] {
                 AppIniFileStorage storage(path, QStringLiteral("Form1"));
                 storage.beginUpdate();
                 storage.writeInteger(QStringLiteral("Left"), version);
                 storage.writeString(QStringLiteral("cxGrid1DBTableView1\\Layout"),
                                     QString(6000, QLatin1Char('0' + version)));
                 storage.endUpdate();
             });
         }},
        {"print layout", "Liste.qrl",
         [](const QString &path, int version) {
             ReportLayout layout = initialReportLayout();
             // 200 copies of the paragraph make the layout file large enough to need more than a
             // few bytes of free space.
             layout.body = QStringLiteral("<p>Version %1</p>\n").arg(version).repeated(200);
             return messageOf<ReportLayoutError>([&] { writeReportLayoutFile(layout, path); });
         }},
        {"export .xls", "export.xls",
         [](const QString &path, int version) {
             return messageOf<ExportWriteError>([&] {
                 writeSpreadsheet(exportTable(version), path, SpreadsheetFormat::Xls,
                                  QStringLiteral("Archiv"));
             });
         }},
        {"export .xlsx", "export.xlsx",
         [](const QString &path, int version) {
             return messageOf<ExportWriteError>([&] {
                 writeSpreadsheet(exportTable(version), path, SpreadsheetFormat::Xlsx,
                                  QStringLiteral("Archiv"));
             });
         }},
        {"PDF", "liste.pdf",
         [](const QString &path, int version) {
             ReportLayout layout = initialReportLayout();
             // The Daten section is repeated 40 times, each copy tagged with the version, so the
             // PDF's content depends on it.
             layout.body =
                 QStringLiteral("{{#Daten}}<p>%1 {{Probename}}</p>{{/Daten}}").arg(version).repeated(40);
             const FixtureRows rows;
             const auto document = ReportEngine::prepare(layout, QString(), rows);
             // exportPdf reports success as a bool and its reason through this out-parameter; the
             // lambda prefixes the path so the message names the file, as the thrown errors of the
             // other writers are expected to do.
             QString cause;
             return document->exportPdf(path, QStringLiteral("Liste"), &cause)
                        ? QString()
                        : path + QStringLiteral(": ") + cause;
         }},
    };
    return list;
}

// Creates the schema in a fresh SQLite file through its own connection named "admin" and fills it
// with count measurements with Status 4, for the admin tool to export; a failing QVERIFY here
// returns from this helper only.
void insertFinished(const QString &databasePath, int count) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("admin"));
    db.setDatabaseName(databasePath);
    QVERIFY(db.open());
    createSchema(db);
    QSqlQuery insert(db);
    // All rows go in one transaction, so the file holds either every row or none.
    QVERIFY(db.transaction());
    QVERIFY(insert.prepare(QStringLiteral("INSERT INTO Measurement (Barcode_schale, Startzeit, Leergewicht, "
                                          "Probename, Status) VALUES (?, ?, 10.5, ?, 4)")));
    for (int i = 0; i < count; ++i) {
        insert.addBindValue(QStringLiteral("B%1").arg(i));
        insert.addBindValue(
            sqlDateTimeText(daysFromDateAndTime(QDate(2026, 3, 2), QTime(8, 0)) + i / 1440.0));
        insert.addBindValue(QStringLiteral("Probe %1").arg(i));
        QVERIFY(insert.exec());
    }
    QVERIFY(db.commit());
    db.close();
    // The handle is released before removeDatabase, which Qt expects to be called with no
    // QSqlDatabase still referring to the connection.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
}

} // namespace

// Every file the program writes, written on a full disk: the write fails and says so, naming the
// file and the cause, and the old file keeps every byte. Nothing is left behind.
class TestFullDisk : public QObject {
    Q_OBJECT

public:
    // Runs before the application object exists.
    static void initMain() { usePrivateUserFolders(); }

private slots:
    // One row per entry of writers(), named by its name field and carrying its index.
    void eachWriterKeepsTheOldFile_data() {
        QTest::addColumn<int>("writer");
        for (int i = 0; i < writers().size(); ++i)
            QTest::newRow(writers()[i].name) << i;
    }

    void eachWriterKeepsTheOldFile() {
        QFETCH(int, writer);
        const Writer &w = writers()[writer];
        // A 2 MB file system whose free space the test can use up and give back; mounting it needs
        // root, so otherwise the test is skipped.
        SmallFileSystem disk(QStringLiteral("2m"));
        if (!disk.mounted())
            QSKIP("mounting a small file system needs root");
        const QString path = disk.filePath(QString::fromLatin1(w.file));
        // Content that stands in the file before the program first writes it; for the non-ini
        // writers it is simply replaced.
        writeFile(path, "[CONFIG]\nT1=0.0625\nT2=1\nT3=1\nLastFrom=0\n");
        // On free space version 1 must succeed; its bytes become the file the failed write has to
        // keep.
        QString failure = w.write(path, 1);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QByteArray old = readFile(path);
        QVERIFY(old.size() > 0);

        disk.fill();
        // Once the disk is full, version 2 must fail with the system's full-disk text and the
        // file's name in its message.
        failure = w.write(path, 2);
        QVERIFY2(failure.contains(noSpace()), qPrintable(failure));
        QVERIFY2(failure.contains(QString::fromLatin1(w.file)), qPrintable(failure));
        QVERIFY(readFile(path) == old);
        // Only the target file may remain on the disk: no temporary or partial file is left beside
        // it.
        QCOMPARE(disk.files(), QStringList{QString::fromLatin1(w.file)});

        // With space given back, the same version 2 write must succeed and change the file, so the
        // earlier failure came from the full disk alone.
        disk.empty();
        failure = w.write(path, 2);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(readFile(path) != old);
    }

    // A script sees the failure: the tool exits with 1 and names the file and the cause.
    void adminToolFailsOnAFullDisk_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("command");
        // Each row gives the output file name and the tool command whose last option takes that
        // file; LAYOUT is replaced by the layout file's path.
        QTest::newRow("export .xls") << "old.xls" << QStringList{"export", "--out"};
        QTest::newRow("export .xlsx") << "old.xlsx" << QStringList{"export", "--out"};
        QTest::newRow("report --pdf") << "old.pdf" << QStringList{"report", "--layout", "LAYOUT", "--pdf"};
    }

    void adminToolFailsOnAFullDisk() {
        QFETCH(QString, file);
        QFETCH(QStringList, command);
        SmallFileSystem disk(QStringLiteral("2m"));
        if (!disk.mounted())
            QSKIP("mounting a small file system needs root");
        QTemporaryDir work;
        // The database and the layout live in an ordinary temporary folder, so only the output
        // file lands on the small disk that gets filled.
        const QString database = work.filePath(QStringLiteral("m.db"));
        insertFinished(database, 30);
        const QString layout = writeFileIn(work, QStringLiteral("Liste.qrl"),
                                           "{{#Daten}}<p>{{ID}} {{Probename}}</p>{{/Daten}}\n");
        command.replaceInStrings(QStringLiteral("LAYOUT"), layout);
        const QString target = disk.filePath(file);
        const QStringList arguments =
            command + QStringList{target, "--connection", "Driver=QSQLITE;Database=" + database};
        ToolRun run = runTool(QStringLiteral(QUARVEL_ADMIN), arguments);
        // The first run, with free space, must succeed and leave a non-empty output file to
        // protect.
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QByteArray old = readFile(target);
        QVERIFY(old.size() > 0);

        disk.fill();
        run = runTool(QStringLiteral(QUARVEL_ADMIN), arguments);
        // On a full disk the tool must exit with 1, name the output path and the full-disk cause
        // on stderr, and print none of its success words on stdout.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(target) && run.err.contains(noSpace()), qPrintable(run.err));
        QVERIFY2(!run.out.contains(QLatin1String("geschrieben")) &&
                     !run.out.contains(QLatin1String("gedruckt")),
                 qPrintable(run.out));
        QVERIFY(readFile(target) == old);
        QCOMPARE(disk.files(), QStringList{file});
    }

    // "Start" on the archive writes LastFrom into config.ini: on a full disk the window says
    // which file could not be written and why, and config.ini stays as it was.
    void archiveStartSaysSoAndKeepsConfig() {
        SmallFileSystem disk(QStringLiteral("4m"));
        if (!disk.mounted())
            QSKIP("mounting a small file system needs root");
        // Program home on the small disk, so config.ini is written where the space runs out; its
        // bytes are read before the program starts.
        QTemporaryDir home(disk.filePath(QStringLiteral("homeXXXXXX")));
        QVERIFY(prepareProgramHome(home));
        const QString config = home.filePath(QStringLiteral("config.ini"));
        const QByteArray old = readFile(config);
        auto messages = std::make_shared<ScriptedMessages>();
        // Messages the program shows are recorded instead of displayed, so the test can read them
        // afterwards.
        setMessageService(messages);
        QString fullDisk; // in the program's language: it installs Qt's own translations
        {
            QuarvelProgram program;
            // Read after the program exists, so the text matches the translations the program
            // installs.
            fullDisk = qt_error_string(ENOSPC);
            MainWindow &form = program.form();
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // Ribbon page 1 is selected before the archive's load action is triggered, as in the
            // other window tests.
            form.ribbon->setCurrentIndex(1);
            // The disk fills only after the window is up, so the program starts normally and only
            // the LastFrom write meets the full disk.
            disk.fill();
            form.loadArchiveAction->trigger();
            // Lets queued events run so the failure message is shown before the window closes.
            QCoreApplication::processEvents();
            form.close();
        }
        // Removed only after the block has destroyed the program, so no handle still refers to the
        // connection.
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        QCOMPARE(readFile(config), old);
        const QString shown = messages->shown.join(QLatin1Char('\n'));
        QVERIFY2(shown.contains(QLatin1String("config.ini")) && shown.contains(fullDisk), qPrintable(shown));
        // Clears the scripted service so code after this test does not keep recording messages.
        setMessageService(nullptr);
    }
};

QTEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
