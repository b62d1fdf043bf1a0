// SPDX-License-Identifier: GPL-3.0-or-later
// quarvel-admin: sets up the measurement database of Quarvel.
//
//   quarvel-admin init [--connection STRING]
//   quarvel-admin upgrade [--connection STRING]
//   quarvel-admin generate --finished N --active M [--seed S] [--connection STRING]
//   quarvel-admin export --out FILE.xls|FILE.xlsx [--from YYYY-MM-DD] [--to YYYY-MM-DD]
//                        [--connection STRING]
//   quarvel-admin report --layout FILE --pdf OUT.pdf [--from YYYY-MM-DD] [--to YYYY-MM-DD]
//                        [--connection STRING]
//
// Without --connection the ConnectionString of config.ini in the program directory is used, found
// as the program finds it (a portable folder, QUARVEL_HOME, or the user's own folders with the
// laboratory's shared config.ini). "init" on an installed program that nothing configures yet sets
// it up for the user as the program's first start does.

#include "app/MeasurementColumns.h"
#include "reports/ReportDocument.h"
#include "reports/ReportEngine.h"
#include "reports/ReportLayout.h"
#include "reports/ReportRows.h"
#include "reports/ReportTexts.h"
#include "reports/RowTable.h"
#include "reports/SpreadsheetExport.h"
#include "store/FirstStart.h"
#include "store/MeasurementStore.h"
#include "store/Schema.h"
#include "store/SqlConnection.h"
#include "store/StoreExceptions.h"
#include "support/Config.h"
#include "support/DateTimeHelpers.h"
#include "support/Exceptions.h"
#include "support/ProgramFolders.h"
#include "tools/quarvel-admin/Generator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

namespace {

QTextStream &out() {
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err() {
    static QTextStream stream(stderr);
    return stream;
}

// The usage text: on standard output when asked for (--help, -h), else on the error output with
// the exit code of a wrong call.
int usage(bool asked = false) {
    QTextStream &stream = asked ? out() : err();
    stream << "Aufruf:\n"
              "  quarvel-admin init [--connection TEXT]\n"
              "      legt die Datenbank und die Tabelle Measurement an (nie über eine vorhandene Tabelle)\n"
              "  quarvel-admin upgrade [--connection TEXT]\n"
              "      bringt eine vorhandene Tabelle auf den neuesten Stand (eindeutige Barcodes aktiver\n"
              "      Messungen) und nennt doppelte Barcodes, die dem im Weg stehen\n"
              "  quarvel-admin generate --finished N --active M [--seed S] [--connection TEXT]\n"
              "      fügt N abgeschlossene und M aktive Messungen mit erzeugten Werten hinzu\n"
              "  quarvel-admin export --out DATEI.xls|DATEI.xlsx [--from JJJJ-MM-TT] [--to JJJJ-MM-TT]\n"
              "                       [--connection TEXT]\n"
              "      schreibt die abgeschlossenen Messungen des Zeitraums (ohne Angabe: alle) mit den\n"
              "      Spalten der Archivansicht; eine .xls-Datei fasst höchstens 65535 Messungen\n"
              "  quarvel-admin report --layout DATEI.qrl --pdf DATEI.pdf [--from JJJJ-MM-TT]\n"
              "                       [--to JJJJ-MM-TT] [--connection TEXT]\n"
              "      druckt die abgeschlossenen Messungen des Zeitraums (ohne Angabe: alle) in der\n"
              "      Reihenfolge des Archivs über das Drucklayout in eine PDF-Datei\n"
              "  quarvel-admin --help\n"
              "      zeigt diese Hilfe\n"
              "Ohne --connection gilt ConnectionString aus config.ini im Programmverzeichnis: dem Ordner\n"
              "des Programms, wenn dort config.ini liegt, sonst QUARVEL_HOME, sonst ~/.config/Quarvel\n"
              "(mit /etc/quarvel/config.ini davor). Ist noch nichts eingerichtet, legt init dort\n"
              "config.ini und unter ~/.local/share/Quarvel die Datenbank an.\n";
    stream.flush();
    return asked ? 0 : 2;
}

QString defaultConnectionString() {
    const IConfigPtr config =
        Config::create(programFilePath(QStringLiteral("config.ini")), sharedConfigPath());
    return config->getConnectionString();
}

// The first start's set-up, said on the output; the program then opens ready to weigh.
int setUpForUser(const ProgramFolders &folders) {
    const FirstStartSetup setup = setUpFirstStart(folders);
    out() << "Einstellungen angelegt: " << QDir::toNativeSeparators(setup.configFile) << "\n";
    if (setup.databaseCreated)
        out() << "Tabelle Measurement angelegt: " << QDir::toNativeSeparators(setup.database) << "\n";
    else
        out() << "Vorhandene Datenbank bleibt in Gebrauch: " << QDir::toNativeSeparators(setup.database)
              << "\n";
    return 0;
}

// A database named in a PostgreSQL connection string is created when the server lacks it.
void createPostgresDatabase(const ConnectionSettings &settings) {
    const QString name = QStringLiteral("quarvel-admin-maintenance");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setHostName(settings.host);
        if (settings.port > 0)
            db.setPort(settings.port);
        db.setUserName(settings.user);
        db.setPassword(settings.password);
        db.setConnectOptions(settings.options);
        if (db.open()) {
            QSqlQuery exists(db);
            exists.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
            exists.addBindValue(settings.database);
            if (exists.exec() && !exists.next()) {
                QString quoted = settings.database;
                quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
                QSqlQuery create(db);
                if (create.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(quoted)))
                    out() << "Datenbank " << settings.database << " angelegt.\n";
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

int init(const QString &connectionString) {
    SqlConnection connection;
    connection.setConnectionString(connectionString);
    connection.setCreateMissingDatabase(true);
    const ConnectionSettings settings = parseConnectionString(connectionString, programDataDirectory());
    // An installed program's data folder is its own to create; any other folder must be there.
    if (settings.isSqliteFile() && currentProgramFolders().kind == ProgramFolderKind::PerUser)
        QDir().mkpath(programDataDirectory());
    if (settings.driver == QLatin1String("QPSQL")) {
        try {
            connection.open();
        } catch (const DatabaseError &) {
            createPostgresDatabase(settings);
        }
    }
    if (settings.isSqliteFile() && !QFileInfo(settings.database).absoluteDir().exists())
        throw DatabaseError(QStringLiteral("Den Ordner für \"%1\" gibt es nicht.").arg(settings.database));
    connection.open();
    createMeasurementTable(connection.database());
    out() << "Tabelle Measurement angelegt: " << connection.describe() << "\n";
    return 0;
}

int upgrade(const QString &connectionString) {
    SqlConnection connection;
    connection.setConnectionString(connectionString);
    connection.open();
    const QList<ActiveBarcodeDuplicate> duplicates = upgradeMeasurementTable(connection.database());
    if (!duplicates.isEmpty()) {
        err() << "Diese Barcodes tragen mehrere aktive Messungen (Status 0 bis 3); bitte bereinigen, dann "
                 "erneut aufrufen. Es wurde nichts geändert.\n";
        for (const ActiveBarcodeDuplicate &duplicate : duplicates) {
            QStringList ids;
            for (int id : duplicate.ids)
                ids << QString::number(id);
            err() << "  \"" << duplicate.barcode << "\": Nr. " << ids.join(QStringLiteral(", ")) << "\n";
        }
        return 1;
    }
    out() << "Tabelle Measurement ist auf dem neuesten Stand: " << connection.describe() << "\n";
    return 0;
}

int generate(const QString &connectionString, qint64 finished, qint64 active, quint32 seed) {
    SqlConnection connection;
    connection.setConnectionString(connectionString);
    connection.open();
    if (!measurementTableExists(connection.database()))
        throw DatabaseError(QStringLiteral("Die Datenbank hat keine Tabelle Measurement; bitte zuerst "
                                           "\"quarvel-admin init\" aufrufen."));
    GeneratorOptions options;
    options.finished = finished;
    options.active = active;
    options.seed = seed;
    options.now = daysFromDateTime(QDateTime::currentDateTime());
    QElapsedTimer timer;
    timer.start();
    generateMeasurements(connection.database(), options, [&](qint64 done) {
        err() << "\r" << done << " / " << (finished + active) << " Messungen";
        err().flush();
    });
    err() << "\n";
    out() << finished << " abgeschlossene und " << active << " aktive Messungen in "
          << QString::number(static_cast<double>(timer.elapsed()) / 1000.0, 'f', 1) << " s erzeugt.\n";
    return 0;
}

// Opens the archive dataset of `store` on the finished measurements whose start lies in
// [from, to]: the last day counts whole, the next one's midnight not. Every ID and text.
DataSet *openArchiveRange(MeasurementStore &store, const QString &connectionString, const QDate &from,
                          const QDate &to) {
    store.setConnectionString(connectionString);
    store.connection->open();
    DataSet *archive = store.archiveDataSet;
    QueryParameters &params = archive->parameters();
    params.setValue(0, QDateTime(from, QTime(0, 0)));
    params.setValue(1, QDateTime(to, QTime(23, 59, 59, 999)));
    params.setValue(2, 0);
    params.setValue(3, std::numeric_limits<int>::max());
    params.setValue(4, QStringLiteral("%"));
    params.setValue(5, QStringLiteral("%"));
    archive->open();
    return archive;
}

// The finished measurements whose start lies in [from, to] (whole days), through the archive
// dataset and with the archive view's designed columns, into a spreadsheet file.
int exportArchive(const QString &connectionString, const QString &path, const QDate &from, const QDate &to) {
    MeasurementStore store;
    DataSet *archive = openArchiveRange(store, connectionString, from, to);

    QVector<RowTableColumnChoice> columns;
    for (const GridColumn &column : archiveViewColumns())
        if (column.visible)
            columns.append({column.field, column.caption, column.width});
    const std::optional<RowTable> table = buildRowTable(*archive, RecordScope::AllRows, columns);
    const SpreadsheetFormat format = spreadsheetFormatOf(path);
    writeSpreadsheet(*table, path, format, QStringLiteral("Archiv"));
    out() << table->rowCount() << " Messungen nach " << path << " geschrieben.\n";
    return 0;
}

// The finished measurements whose start lies in [from, to] (whole days), all sixteen fields of
// the archive in its order, through a layout into a PDF file.
int reportArchive(const QString &connectionString, const QString &layoutPath, const QString &pdfPath,
                  const QDate &from, const QDate &to) {
    // Read the layout first: a bad one fails before the database is touched.
    QFile layoutFile(layoutPath);
    if (!QFileInfo(layoutPath).isFile() || !layoutFile.open(QIODevice::ReadOnly))
        throw ReportLayoutError(reportText("strLAYOUT_READ_ERROR").arg(layoutPath, layoutFile.errorString()));
    layoutFile.close();
    const ReportLayout layout = readReportLayoutFile(layoutPath);

    MeasurementStore store;
    DataSet *archive = openArchiveRange(store, connectionString, from, to);
    const std::optional<RowTable> table = buildRowTable(*archive, RecordScope::AllRows);
    const RowTableReportRows rows(*table);
    const auto document = ReportEngine::prepare(layout, QFileInfo(layoutPath).absoluteFilePath(), rows);
    QString cause;
    if (!document->exportPdf(pdfPath, QFileInfo(layoutPath).completeBaseName(), &cause))
        throw Exception(reportText("strPDF_WRITE_ERROR").arg(pdfPath, cause));
    out() << table->rowCount() << " Messungen auf " << document->pageCount() << " Seiten nach " << pdfPath
          << " gedruckt.\n";
    return 0;
}

std::optional<QDate> day(const QString &text) {
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid() || text.size() != 10)
        return std::nullopt;
    return date;
}

std::optional<qint64> count(const QString &text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char *argv[]) {
    // Reports lay out text and need fonts: a GUI application, on no screen unless one is named.
    const bool report = argc > 1 && qstrcmp(argv[1], "report") == 0;
    if (report && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app = report ? std::make_unique<QGuiApplication>(argc, argv)
                                                   : std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage();
    // Asked for anywhere on the line, help is all that is done.
    for (const QString &arg : std::as_const(args))
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            return usage(true);
    const QString command = args.takeFirst();

    QString connection;
    bool hasConnection = false;
    std::optional<qint64> finished;
    std::optional<qint64> active;
    std::optional<qint64> seed = 1;
    QString exportPath;
    QString layoutPath;
    QString pdfPath;
    // Without a range: every finished measurement.
    std::optional<QDate> from = QDate(100, 1, 1);
    std::optional<QDate> to = QDate(9999, 12, 30);
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (args.isEmpty())
            return usage();
        const QString value = args.takeFirst();
        if (option == QLatin1String("--connection")) {
            connection = value;
            hasConnection = true;
        } else if (option == QLatin1String("--finished") && command == QLatin1String("generate")) {
            finished = count(value);
            if (!finished)
                return usage();
        } else if (option == QLatin1String("--active") && command == QLatin1String("generate")) {
            active = count(value);
            if (!active)
                return usage();
        } else if (option == QLatin1String("--seed") && command == QLatin1String("generate")) {
            seed = count(value);
            if (!seed || *seed > 0xffffffffLL)
                return usage();
        } else if (option == QLatin1String("--out") && command == QLatin1String("export")) {
            exportPath = value;
            if (!exportPath.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive) &&
                !exportPath.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
                return usage();
        } else if (option == QLatin1String("--layout") && command == QLatin1String("report")) {
            layoutPath = value;
        } else if (option == QLatin1String("--pdf") && command == QLatin1String("report")) {
            pdfPath = value;
        } else if (option == QLatin1String("--from") &&
                   (command == QLatin1String("export") || command == QLatin1String("report"))) {
            from = day(value);
            if (!from)
                return usage();
        } else if (option == QLatin1String("--to") &&
                   (command == QLatin1String("export") || command == QLatin1String("report"))) {
            to = day(value);
            if (!to)
                return usage();
        } else {
            return usage();
        }
    }

    if (command == QLatin1String("export") && exportPath.isEmpty())
        return usage();
    if (command == QLatin1String("report") && (layoutPath.isEmpty() || pdfPath.isEmpty()))
        return usage();
    try {
        if (command == QLatin1String("init") && !hasConnection) {
            const ProgramFolders folders = currentProgramFolders();
            if (folders.unconfigured())
                return setUpForUser(folders);
        }
        if (!hasConnection)
            connection = defaultConnectionString();
        if (command == QLatin1String("init"))
            return init(connection);
        if (command == QLatin1String("upgrade"))
            return upgrade(connection);
        if (command == QLatin1String("generate")) {
            if (!finished || !active)
                return usage();
            return generate(connection, *finished, *active, static_cast<quint32>(*seed));
        }
        if (command == QLatin1String("export"))
            return exportArchive(connection, exportPath, *from, *to);
        if (command == QLatin1String("report"))
            return reportArchive(connection, layoutPath, pdfPath, *from, *to);
        return usage();
    } catch (const Exception &error) {
        err() << "quarvel-admin: " << error.message() << "\n";
        return 1;
    }
}
