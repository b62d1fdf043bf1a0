// SPDX-License-Identifier: GPL-3.0-or-later
// quarvel-admin: sets up the measurement database of Quarvel, exports and prints its archive.
//
//   quarvel-admin init [--connection STRING]
//   quarvel-admin upgrade [--connection STRING]
//   quarvel-admin generate --finished N --active M [--seed S] [--connection STRING]
//   quarvel-admin export --out FILE.xls|FILE.xlsx [FILTER] [--connection STRING]
//   quarvel-admin report --layout FILE --pdf OUT.pdf [FILTER] [--connection STRING]
//   quarvel-admin stats [FILTER] [--connection STRING]
//   quarvel-admin samples [FILTER] [--connection STRING]
//   quarvel-admin chart --out FILE.png|FILE.pdf [--result RESULT] [FILTER] [--connection STRING]
//   quarvel-admin audit verify [--connection STRING]
//   quarvel-admin audit list [--barcode B] [--user U] [--action A] [--from/--to YYYY-MM-DD]
//                            [--connection STRING]
//   quarvel-admin user add NAME --role technician|supervisor|administrator [--connection STRING]
//   quarvel-admin user disable|enable|passwd NAME [--connection STRING]
//   quarvel-admin user list [--connection STRING]
//   quarvel-admin method add NAME --t1 MIN --t2 MIN --t3 MIN [--temperature C ...] [--connection STRING]
//   quarvel-admin method edit NAME [--t1 MIN ...] [--connection STRING]
//   quarvel-admin method list [--connection STRING]
// A password is read as one line from standard input (without echo on a terminal), never taken
// from the command line, where other users of the machine could read it.
//
// FILTER: --from/--to YYYY-MM-DD, --from-id/--to-id N, --name/--notes PATTERN, matched as the
// archive's filter matches. --language de|en|it chooses the language of texts and captions; without
// it the program's chosen language, then the locale's.
//
// Without --connection the ConnectionString of config.ini in the program directory is used, found
// as the program finds it (a portable folder, QUARVEL_HOME, or the user's own folders with the
// laboratory's shared config.ini). "init" on an installed program that nothing configures yet sets
// it up for the user as the program's first start does.

#include "app/ChartWindow.h"
#include "app/ReportChartImages.h"
#include "app/SampleRows.h"
#include "i18n/LanguageFile.h"
#include "reports/DataSetReportRows.h"
#include "reports/ReportDocument.h"
#include "reports/ReportEngine.h"
#include "reports/ReportLayout.h"
#include "reports/ReportRows.h"
#include "reports/ReportTexts.h"
#include "reports/RowTable.h"
#include "reports/SpreadsheetExport.h"
#include "reports/SpreadsheetFormat.h"
#include "store/ArchiveFilter.h"
#include "store/AuditTrail.h"
#include "store/FirstStart.h"
#include "store/MeasurementStore.h"
#include "store/MethodCatalog.h"
#include "store/Schema.h"
#include "store/SqlConnection.h"
#include "store/StoreExceptions.h"
#include "store/SummaryLine.h"
#include "store/UserDirectory.h"
#include "support/Config.h"
#include "support/DateTimeHelpers.h"
#include "support/Exceptions.h"
#include "support/FloatText.h"
#include "support/ProgramFolders.h"
#include "tools/quarvel-admin/AdminTexts.h"
#include "tools/quarvel-admin/Generator.h"

#include <QApplication>
#include <QChartView>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

QTextStream &out() {
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err() {
    static QTextStream stream(stderr);
    return stream;
}

// The texts of the run, in its language; set in main before anything is said.
AdminTexts *texts = nullptr;

QString tr(const char *key) {
    return texts->text(key);
}

// The usage text: on standard output when asked for (--help, -h), else on the error output with
// the exit code of a wrong call.
int usage(bool asked = false) {
    QTextStream &stream = asked ? out() : err();
    stream << tr("strUSAGE") << "\n"
           << tr("strUSAGE_USERS") << "\n"
           << tr("strUSAGE_STATISTICS") << "\n"
           << tr("strUSAGE_METHODS") << "\n";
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
                    out() << tr("strDATABASE_CREATED").arg(settings.database) << "\n";
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

int init(const QString &connectionString) {
    SqlConnection connection;
    connection.setTexts(texts->connectionTexts());
    connection.setConnectionString(connectionString);
    connection.setCreateMissingDatabase(true);
    // Whatever the database holds, createSchema looks at it inside its transaction.
    connection.setCheckSchema(false);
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
        throw DatabaseError(tr("strFOLDER_MISSING").arg(settings.database));
    connection.open();
    createSchema(connection.database());
    out() << tr("strTABLE_CREATED").arg(connection.describe()) << "\n";
    return 0;
}

int upgrade(const QString &connectionString) {
    SqlConnection connection;
    connection.setTexts(texts->connectionTexts());
    connection.setConnectionString(connectionString);
    // The version is what this command is about; it is read inside its transaction.
    connection.setCheckSchema(false);
    connection.open();
    const SchemaUpgrade upgrade =
        upgradeSchema(connection.database(), schemaSteps(), connection.texts().schema);
    if (upgrade.from == upgrade.to)
        out() << tr("strUP_TO_DATE").arg(upgrade.to).arg(connection.describe()) << "\n";
    else
        out() << tr("strUPGRADED").arg(upgrade.from).arg(upgrade.to).arg(connection.describe()) << "\n";
    return 0;
}

// Walks the audit trail's chain; a fault is named and makes the exit code 1.
int auditVerify(const QString &connectionString) {
    SqlConnection connection;
    connection.setTexts(texts->connectionTexts());
    connection.setConnectionString(connectionString);
    connection.open();
    const AuditVerification check = verifyAuditTrail(connection.database());
    switch (check.outcome) {
    case AuditVerification::Intact:
        out() << tr("strAUDIT_INTACT").arg(check.sealedRows).arg(check.unsealedRows) << "\n";
        return 0;
    case AuditVerification::TableMissing:
        err() << tr("strAUDIT_TABLE_MISSING") << "\n";
        break;
    case AuditVerification::NotKept:
        err() << tr("strAUDIT_NOT_KEPT") << "\n";
        break;
    case AuditVerification::TriggersMissing:
        err() << tr("strAUDIT_TRIGGERS_MISSING").arg(check.missingTriggers.join(QStringLiteral(", ")))
              << "\n";
        break;
    case AuditVerification::RowChanged:
        err() << tr("strAUDIT_ROW_CHANGED").arg(check.row).arg(check.seq) << "\n";
        break;
    case AuditVerification::RowsMissing:
        err() << tr("strAUDIT_ROWS_MISSING").arg(check.row).arg(check.seq).arg(check.expectedSeq) << "\n";
        break;
    }
    return 1;
}

// One line per audit row, tab-separated, oldest first.
int auditList(const QString &connectionString, const AuditFilter &filter) {
    SqlConnection connection;
    connection.setTexts(texts->connectionTexts());
    connection.setConnectionString(connectionString);
    connection.open();
    // Line ends and tabs inside a value would break the columns; they are shown escaped.
    const auto cell = [](const QVariant &value) {
        QString text = value.toString();
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
        text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
        return text;
    };
    out() << tr("strAUDIT_LIST_HEADER") << "\n";
    for (const AuditEntry &entry : readAuditTrail(connection.database(), filter)) {
        const QVariantList cells{entry.changedAt,     entry.user,    entry.workstation, entry.action,
                                 entry.measurementId, entry.barcode, entry.field,       entry.oldValue,
                                 entry.newValue,      entry.reason,  entry.source};
        QStringList line;
        for (const QVariant &value : cells)
            line << cell(value);
        out() << line.join(QLatin1Char('\t')) << "\n";
    }
    return 0;
}

// Standard input's echo is off for the life of this object when it is a terminal.
class HiddenInput {
public:
    HiddenInput() {
#ifdef Q_OS_WIN
        _input = GetStdHandle(STD_INPUT_HANDLE);
        _terminal = GetConsoleMode(_input, &_mode) != 0;
        if (_terminal)
            SetConsoleMode(_input, _mode & ~DWORD(ENABLE_ECHO_INPUT));
#else
        _terminal = isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &_mode) == 0;
        if (_terminal) {
            termios hidden = _mode;
            hidden.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
        }
#endif
    }
    ~HiddenInput() {
        if (!_terminal)
            return;
#ifdef Q_OS_WIN
        SetConsoleMode(_input, _mode);
#else
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &_mode);
#endif
    }
    HiddenInput(const HiddenInput &) = delete;
    HiddenInput &operator=(const HiddenInput &) = delete;
    bool terminal() const {
        return _terminal;
    }

private:
    bool _terminal = false;
#ifdef Q_OS_WIN
    HANDLE _input = nullptr;
    DWORD _mode = 0;
#else
    termios _mode{};
#endif
};

// One line of standard input, without its line end; nothing at the end of the input.
std::optional<QString> readInputLine() {
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// The new password: one line of standard input. On a terminal it is asked for, typed without
// echo and typed twice, so a slip of the finger does not lock the user out.
QString readNewPassword() {
    HiddenInput input;
    if (input.terminal()) {
        err() << tr("strUSER_PASSWORD_PROMPT");
        err().flush();
    }
    const std::optional<QString> password = readInputLine();
    if (input.terminal())
        err() << "\n";
    if (!password || password->isEmpty())
        throw Exception(tr("strUSER_NO_PASSWORD"));
    if (input.terminal()) {
        err() << tr("strUSER_PASSWORD_AGAIN");
        err().flush();
        const std::optional<QString> again = readInputLine();
        err() << "\n";
        if (again != password)
            throw Exception(tr("strUSER_PASSWORD_MISMATCH"));
    }
    return *password;
}

// What the user list refused, in the run's language.
Exception userRefusal(const UserDirectoryError &error) {
    switch (error.reason()) {
    case UserDirectoryError::Reason::InvalidName:
        return Exception(tr("strUSER_INVALID_NAME").arg(UserDirectory::kMaxNameLength));
    case UserDirectoryError::Reason::NameTaken:
        return Exception(tr("strUSER_NAME_TAKEN").arg(error.name()));
    case UserDirectoryError::Reason::UnknownUser:
        return Exception(tr("strUSER_UNKNOWN").arg(error.name()));
    case UserDirectoryError::Reason::EmptyPassword:
        break;
    }
    return Exception(tr("strUSER_NO_PASSWORD"));
}

// "user add|disable|enable|passwd|list": each change leaves an audit row naming who made it on
// which machine, never the password.
int userCommand(const QString &connectionString, const QString &what, const QString &name,
                std::optional<UserRole> role) {
    SqlConnection connection;
    connection.setTexts(texts->connectionTexts());
    connection.setConnectionString(connectionString);
    connection.open();
    AuditContext actor = currentUserContext();
    actor.source = QStringLiteral("quarvel-admin");
    UserDirectory users(connection.database(), actor);
    try {
        if (what == QLatin1String("list")) {
            out() << tr("strUSER_LIST_HEADER") << "\n";
            for (const UserAccount &account : users.list())
                out() << QStringList{account.name, userRoleName(account.role),
                                     tr(account.disabled ? "strUSER_STATE_DISABLED"
                                                         : "strUSER_STATE_ENABLED"),
                                     account.createdAt, account.changedAt}
                             .join(QLatin1Char('\t'))
                      << "\n";
            return 0;
        }
        // A name the list would refuse is refused before a password is asked for.
        if (what == QLatin1String("add") && !UserDirectory::validName(name))
            throw UserDirectoryError(UserDirectoryError::Reason::InvalidName, name);
        if (what == QLatin1String("add")) {
            users.add(name, *role, readNewPassword());
            out() << tr("strUSER_ADDED").arg(name, userRoleName(*role)) << "\n";
        } else if (what == QLatin1String("passwd")) {
            users.setPassword(name, readNewPassword());
            out() << tr("strUSER_PASSWORD_SET").arg(name) << "\n";
        } else {
            const bool disable = what == QLatin1String("disable");
            users.setDisabled(name, disable);
            out() << tr(disable ? "strUSER_DISABLED" : "strUSER_ENABLED").arg(name) << "\n";
        }
    } catch (const UserDirectoryError &error) {
        throw userRefusal(error);
    }
    return 0;
}

// What the method list refused, in the run's language: the head and one line per problem.
Exception methodRefusal(const MethodCatalogError &error) {
    const auto storeText = [](const QString &key) {
        return texts->storeText(key);
    };
    switch (error.reason()) {
    case MethodCatalogError::Reason::NameTaken:
        return Exception(storeText(QStringLiteral("strMETHOD_NAME_TAKEN")).arg(error.name()));
    case MethodCatalogError::Reason::UnknownMethod:
        return Exception(storeText(QStringLiteral("strMETHOD_UNKNOWN")).arg(error.name()));
    case MethodCatalogError::Reason::Invalid:
        break;
    }
    QStringList lines{storeText(QStringLiteral("strMETHOD_REFUSED")).arg(error.name())};
    for (const MethodProblem &problem : error.problems())
        lines << QStringLiteral("  ") + methodProblemText(problem, storeText);
    return Exception(lines.join(QLatin1Char('\n')));
}

// A value typed for a method's field: "" clears it; a number is read with a point, as
// config.ini's are. Nothing when it does not convert.
std::optional<QVariant> methodOptionValue(const MethodFieldSpec &spec, const QString &text) {
    if (text.isEmpty())
        return QVariant();
    if (spec.kind == MethodFieldKind::Text || spec.kind == MethodFieldKind::Unit)
        return QVariant(text);
    const std::optional<double> number = parseInvariantFloat(text);
    if (!number)
        return std::nullopt;
    return QVariant(*number);
}

// "method add|edit|list": each change leaves an audit row naming who made it on which machine.
int methodCommand(const QString &connectionString, const QString &what, const QString &name,
                  const QHash<QString, QString> &options) {
    const auto storeText = [](const QString &key) {
        return texts->storeText(key);
    };
    SqlConnection connection;
    connection.setTexts(texts->connectionTexts());
    connection.setConnectionString(connectionString);
    connection.open();
    AuditContext actor = currentUserContext();
    actor.source = QStringLiteral("quarvel-admin");
    MethodCatalog catalog(connection.database(), actor);
    try {
        if (what == QLatin1String("list")) {
            out() << storeText(QStringLiteral("strMETHOD_FIELDS"))
                         .split(QLatin1Char('|'))
                         .join(QLatin1Char('\t'))
                  << "\n";
            for (const DryingMethod &method : catalog.list()) {
                QStringList cells;
                for (const QVariant &value : method.values)
                    cells << methodValueText(value);
                out() << cells.join(QLatin1Char('\t')) << "\n";
            }
            return 0;
        }
        DryingMethod method;
        if (what == QLatin1String("edit")) {
            const std::optional<DryingMethod> stored = catalog.find(name);
            if (!stored)
                throw MethodCatalogError(MethodCatalogError::Reason::UnknownMethod, name);
            method = *stored;
        } else {
            method.set(MethodField::Replicates, 1);
        }
        method.set(MethodField::Name, name);
        for (const MethodFieldSpec &spec : methodFieldSpecs()) {
            const auto typed = options.constFind(spec.option);
            if (typed == options.constEnd())
                continue;
            const std::optional<QVariant> value = methodOptionValue(spec, *typed);
            if (!value)
                throw MethodCatalogError(MethodCatalogError::Reason::Invalid, name,
                                         {{QStringLiteral("strMETHOD_NOT_A_NUMBER"), {spec.field}}});
            method.set(spec.field, *value);
        }
        if (what == QLatin1String("add")) {
            catalog.add(method);
            out() << tr("strMETHOD_ADDED").arg(name) << "\n";
        } else {
            catalog.edit(method);
            out() << tr("strMETHOD_CHANGED").arg(name) << "\n";
        }
    } catch (const MethodCatalogError &error) {
        throw methodRefusal(error);
    }
    return 0;
}

int generate(const QString &connectionString, qint64 finished, qint64 active, quint32 seed) {
    SqlConnection connection;
    connection.setTexts(texts->connectionTexts());
    connection.setConnectionString(connectionString);
    // Opening refuses a database without the program's schema, naming the command that helps.
    connection.open();
    GeneratorOptions options;
    options.finished = finished;
    options.active = active;
    options.seed = seed;
    options.now = daysFromDateTime(QDateTime::currentDateTime());
    QElapsedTimer timer;
    timer.start();
    generateMeasurements(connection.database(), options, [&](qint64 done) {
        err() << "\r" << tr("strGENERATING").arg(done).arg(finished + active);
        err().flush();
    });
    err() << "\n";
    out() << tr("strGENERATED")
                 .arg(finished)
                 .arg(active)
                 .arg(QLocale().toString(static_cast<double>(timer.elapsed()) / 1000.0, 'f', 1))
          << "\n";
    return 0;
}

// Opens the archive dataset of `store` on the finished measurements the filter selects.
DataSet *openArchive(MeasurementStore &store, const QString &connectionString, const ArchiveFilter &filter) {
    store.setConnectionString(connectionString);
    store.openConnection();
    store.openArchive(filter);
    return &store.archive();
}

// The finished measurements the filter selects, through the archive dataset and with the
// archive view's designed columns under their captions in the run's language, into a
// spreadsheet file.
int exportArchive(const QString &connectionString, const QString &path, const ArchiveFilter &filter) {
    MeasurementStore store;
    texts->link(store.languageLink);
    DataSet *archive = openArchive(store, connectionString, filter);
    DataSetRowSource rows(*archive, RecordScope::AllRows, texts->archiveColumns());
    const SpreadsheetFormat format = spreadsheetFormatOf(path);
    std::optional<int> written;
    try {
        written = writeSpreadsheet(rows, path, format, texts->windowText("strEXPORT_SHEET_NAME"));
    } catch (const TooManyRowsError &error) {
        throw Exception(tr("strTOO_MANY_ROWS").arg(error.dataRows()).arg(error.maxDataRows()));
    } catch (const ExportWriteError &error) {
        throw Exception(texts->windowText("strMSG_EXPORT_WRITE_ERROR").arg(error.path(), error.reason()));
    }
    out() << tr("strEXPORTED").arg(written.value_or(0)).arg(path) << "\n";
    return 0;
}

// The finished measurements the filter selects, all stored fields of the archive in its order,
// through a layout into a PDF file.
int reportArchive(const QString &connectionString, const QString &chosenLayout, const QString &pdfPath,
                  const ArchiveFilter &filter) {
    // Read the layout first: a bad one fails before the database is touched. A sample layout
    // prints in the run's language.
    const QString layoutPath = layoutFileForLanguage(chosenLayout, languageTag(texts->language()));
    QFile layoutFile(layoutPath);
    if (!QFileInfo(layoutPath).isFile() || !layoutFile.open(QIODevice::ReadOnly))
        throw ReportLayoutError(reportText("strLAYOUT_READ_ERROR").arg(layoutPath, layoutFile.errorString()));
    layoutFile.close();
    const ReportLayout layout = readReportLayoutFile(layoutPath);

    MeasurementStore store;
    texts->link(store.languageLink);
    DataSet *archive = openArchive(store, connectionString, filter);
    // The rows are read through the archive's window as the report asks for them, so that memory
    // does not grow with the archive; a driver without windowed reading reads them all first.
    std::optional<RowTable> table;
    std::unique_ptr<ReportRows> reportRows;
    if (archive->windowed()) {
        reportRows = std::make_unique<DataSetReportRows>(*archive);
    } else {
        table = buildRowTable(*archive, RecordScope::AllRows);
        reportRows = std::make_unique<RowTableReportRows>(*table);
    }
    const ReportRows &rows = *reportRows;
    // A layout's charts are the program's control chart, in the run's language.
    QHash<QString, QString> captions;
    for (std::size_t i = 0; i < kStatisticsResultCount; ++i) {
        const QString column = statisticsColumn(static_cast<StatisticsResult>(i));
        const DataField *field = store.archive().findField(column);
        captions.insert(column, field && !field->displayLabel().isEmpty() ? field->displayLabel() : column);
    }
    setReportChartDrawer(
        controlChartDrawer([](const QString &key) { return texts->windowText(key.toLatin1().constData()); },
                           [captions](const QString &field) { return captions.value(field, field); },
                           [] { return languageLocale(texts->language()); }));
    // {{version}} is this executable's, which is built with the program and carries its version.
    // Laid out a batch of rows at a time where the layout allows it, so that a report of the whole
    // archive fits in memory.
    const ReportBatching batching = reportBatchingFromEnvironment();
    const QString layoutFilePath = QFileInfo(layoutPath).absoluteFilePath();
    const auto document = ReportEngine::prepareForPrinting(layout, layoutFilePath, rows,
                                                           reportVariablesNow(layoutFilePath), batching);
    QString cause;
    if (!document->exportPdf(pdfPath, QFileInfo(layoutPath).completeBaseName(), &cause))
        throw Exception(reportText("strPDF_WRITE_ERROR").arg(pdfPath, cause));
    out() << tr("strPRINTED").arg(rows.rowCount()).arg(document->pageCount()).arg(pdfPath) << "\n";
    return 0;
}

// The statistics of the filter's rows, one tab-separated line per result under a header.
int printStatistics(const QString &connectionString, const ArchiveFilter &filter) {
    SqlConnection connection;
    connection.setTexts(texts->connectionTexts());
    connection.setConnectionString(connectionString);
    connection.open();
    const ArchiveSummary summary = readArchiveSummary(connection.database(), filter);
    out() << tr("strSTATS_HEADER") << "\n";
    for (const QString &line : summaryTableLines(summary))
        out() << line << "\n";
    return 0;
}

// The samples of the filter's rows with their replicates, one tab-separated line each under the
// column captions, as the samples window lists them.
int printSamples(const QString &connectionString, const ArchiveFilter &filter) {
    SqlConnection connection;
    connection.setTexts(texts->connectionTexts());
    connection.setConnectionString(connectionString);
    connection.open();
    const MethodCatalog catalog(connection.database());
    const bool methodsKept = MethodCatalog::keptIn(connection.database());
    const ReplicateRuleLookup ruleOf = [&](const QString &name) -> std::optional<ReplicateRule> {
        const std::optional<DryingMethod> method = methodsKept ? catalog.find(name) : std::nullopt;
        return method ? std::optional<ReplicateRule>(replicateRuleOf(*method)) : std::nullopt;
    };
    SampleRowTexts rowTexts;
    rowTexts.captions = texts->windowText("strSAMPLES_COLUMNS").split(QLatin1Char('|'));
    rowTexts.verdicts = texts->windowText("strSAMPLES_VERDICTS").split(QLatin1Char('|'));
    rowTexts.locale = languageLocale(texts->language());
    const RowTable table = sampleRowTable(readSampleLines(connection.database(), filter), ruleOf, rowTexts);
    QStringList captions;
    for (const RowTableColumn &column : table.columns())
        captions << column.caption;
    out() << captions.join(QLatin1Char('\t')) << "\n";
    for (int row = 0; row < table.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table.columnCount(); ++column)
            cells << table.text(row, column);
        out() << cells.join(QLatin1Char('\t')) << "\n";
    }
    return 0;
}

// The control chart of one result over the filter's rows, drawn without a window into a PNG
// or PDF file, with the captions of the run's language.
int writeChart(const QString &connectionString, const QString &path, StatisticsResult result,
               const ArchiveFilter &filter) {
    MeasurementStore store;
    texts->link(store.languageLink);
    store.setConnectionString(connectionString);
    store.openConnection();
    std::array<QString, kStatisticsResultCount> captions;
    for (std::size_t i = 0; i < kStatisticsResultCount; ++i) {
        const QString column = statisticsColumn(static_cast<StatisticsResult>(i));
        const DataField *field = store.archive().findField(column);
        captions[i] = field && !field->displayLabel().isEmpty() ? field->displayLabel() : column;
    }
    ChartData data;
    data.statistics = store.summarizeArchive(filter).of(result);
    data.points = store.readArchiveSeries(filter, result);
    if (data.points.empty())
        throw Exception(
            texts->windowText("strCHART_NO_VALUES").arg(captions.at(static_cast<std::size_t>(result))));
    ChartWindow window([&data](StatisticsResult) { return data; },
                       [](const QString &key) { return texts->windowText(key.toLatin1().constData()); },
                       captions);
    // Numbers and dates along the axes as the run's language writes them, as in the program.
    window.setLocale(languageLocale(texts->language()));
    window.showResult(result);
    QString cause;
    if (!exportChart(window.controlChartView(), path, window.windowTitle(), &cause))
        throw Exception(texts->windowText("strCHART_WRITE_ERROR").arg(QDir::toNativeSeparators(path)));
    out() << tr("strCHART_WRITTEN").arg(data.points.size()).arg(path) << "\n";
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

// An ID as the archive's filter takes it: 0 to 999999999.
std::optional<int> id(const QString &text) {
    const std::optional<qint64> value = count(text);
    if (!value || *value > ArchiveFilter::kOpenUpperId)
        return std::nullopt;
    return static_cast<int>(*value);
}

// Takes "--language TAG" out of the arguments; an empty text when none is given, nothing for
// one without its tag.
std::optional<QString> takeLanguage(QStringList &args) {
    QString tag;
    for (int i = 0; i < args.size();) {
        if (args[i] != QLatin1String("--language")) {
            ++i;
            continue;
        }
        if (i + 1 >= args.size())
            return std::nullopt;
        tag = args[i + 1];
        args.remove(i, 2);
    }
    return tag;
}

} // namespace

int main(int argc, char *argv[]) {
    // Reports lay out text and need fonts: a GUI application, on no screen unless one is named.
    // Charts, also those in reports, are drawn by widgets, which need a widget application.
    const bool report = argc > 1 && qstrcmp(argv[1], "report") == 0;
    const bool chart = argc > 1 && qstrcmp(argv[1], "chart") == 0;
    if ((report || chart) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app;
    if (chart || report)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);

    const std::optional<QString> requested = takeLanguage(args);
    const int language = toolLanguage(requested.value_or(QString()),
                                      QDir(userSettingsFolder()).filePath(QStringLiteral("formsettings.ini")),
                                      QLocale::system());
    AdminTexts adminTexts(language == 0 ? 1 : language, shippedFilePath(QStringLiteral("quarvel.sil")));
    texts = &adminTexts;
    if (!requested || language == 0 || args.isEmpty())
        return usage();
    // Asked for anywhere on the line, help is all that is done.
    for (const QString &arg : std::as_const(args))
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            return usage(true);
    QString command = args.takeFirst();
    // "audit verify" and "audit list" are one command each.
    if (command == QLatin1String("audit")) {
        if (args.isEmpty() ||
            (args.first() != QLatin1String("verify") && args.first() != QLatin1String("list")))
            return usage();
        command += QLatin1Char(' ') + args.takeFirst();
    }
    // "user add NAME", "user passwd NAME", ...: the sub-command and the name it concerns.
    QString userCommandName;
    QString userName;
    std::optional<UserRole> userRole;
    if (command == QLatin1String("user")) {
        const QStringList subCommands{"add", "disable", "enable", "passwd", "list"};
        if (args.isEmpty() || !subCommands.contains(args.first()))
            return usage();
        userCommandName = args.takeFirst();
        if (userCommandName != QLatin1String("list")) {
            if (args.isEmpty())
                return usage();
            userName = args.takeFirst();
        }
    }
    // "method add NAME", "method edit NAME", "method list".
    QString methodCommandName;
    QString methodName;
    QHash<QString, QString> methodOptions;
    if (command == QLatin1String("method")) {
        const QStringList subCommands{"add", "edit", "list"};
        if (args.isEmpty() || !subCommands.contains(args.first()))
            return usage();
        methodCommandName = args.takeFirst();
        if (methodCommandName != QLatin1String("list")) {
            if (args.isEmpty())
                return usage();
            methodName = args.takeFirst();
        }
    }
    const auto methodOption = [&](const QString &option) {
        if (methodCommandName.isEmpty() || methodCommandName == QLatin1String("list") ||
            !option.startsWith(QLatin1String("--")))
            return false;
        for (const MethodFieldSpec &spec : methodFieldSpecs())
            if (spec.field != MethodField::Name && option.mid(2) == spec.option)
                return true;
        return false;
    };
    const bool archiveCommand = command == QLatin1String("export") || command == QLatin1String("report") ||
                                command == QLatin1String("stats") || command == QLatin1String("chart") ||
                                command == QLatin1String("samples");
    const bool listingAudit = command == QLatin1String("audit list");
    AuditFilter auditFilter;

    QString connection;
    bool hasConnection = false;
    std::optional<qint64> finished;
    std::optional<qint64> active;
    std::optional<qint64> seed = 1;
    QString exportPath;
    QString layoutPath;
    QString pdfPath;
    QString chartPath;
    StatisticsResult chartResult = StatisticsResult::DryMatter;
    // Without a filter: every finished measurement.
    ArchiveFilter filter;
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
        } else if (option == QLatin1String("--out") && command == QLatin1String("chart")) {
            chartPath = value;
            if (!chartPath.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) &&
                !chartPath.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
                return usage();
        } else if (option == QLatin1String("--result") && command == QLatin1String("chart")) {
            const std::optional<StatisticsResult> named = statisticsResultNamed(value);
            if (!named)
                return usage();
            chartResult = *named;
        } else if (option == QLatin1String("--layout") && command == QLatin1String("report")) {
            layoutPath = value;
        } else if (option == QLatin1String("--pdf") && command == QLatin1String("report")) {
            pdfPath = value;
        } else if ((option == QLatin1String("--from") || option == QLatin1String("--to")) && listingAudit) {
            if (!day(value))
                return usage();
            (option == QLatin1String("--from") ? auditFilter.from : auditFilter.to) = value;
        } else if (option == QLatin1String("--role") && userCommandName == QLatin1String("add")) {
            userRole = userRoleFromName(value);
            if (!userRole)
                return usage();
        } else if (option == QLatin1String("--barcode") && listingAudit) {
            auditFilter.barcode = value;
        } else if (option == QLatin1String("--user") && listingAudit) {
            auditFilter.user = value;
        } else if (option == QLatin1String("--action") && listingAudit) {
            auditFilter.action = value;
        } else if (option == QLatin1String("--from") && archiveCommand) {
            from = day(value);
            if (!from)
                return usage();
        } else if (option == QLatin1String("--to") && archiveCommand) {
            to = day(value);
            if (!to)
                return usage();
        } else if ((option == QLatin1String("--from-id") || option == QLatin1String("--to-id")) &&
                   archiveCommand) {
            const std::optional<int> number = id(value);
            if (!number)
                return usage();
            (option == QLatin1String("--from-id") ? filter.idFrom : filter.idTo) = *number;
        } else if (methodOption(option)) {
            methodOptions.insert(option.mid(2), value);
        } else if (option == QLatin1String("--name") && archiveCommand) {
            filter.namePattern = value;
        } else if (option == QLatin1String("--notes") && archiveCommand) {
            filter.notesPattern = value;
        } else {
            return usage();
        }
    }
    // The start days from --from to --to, the last one whole.
    filter.from = QDateTime(*from, QTime(0, 0));
    filter.until = QDateTime(*to, QTime(23, 59, 59, 999));

    if (command == QLatin1String("export") && exportPath.isEmpty())
        return usage();
    if (userCommandName == QLatin1String("add") && !userRole)
        return usage();
    if (command == QLatin1String("report") && (layoutPath.isEmpty() || pdfPath.isEmpty()))
        return usage();
    if (command == QLatin1String("chart") && chartPath.isEmpty())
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
        if (command == QLatin1String("audit verify"))
            return auditVerify(connection);
        if (listingAudit)
            return auditList(connection, auditFilter);
        if (!userCommandName.isEmpty())
            return userCommand(connection, userCommandName, userName, userRole);
        if (!methodCommandName.isEmpty())
            return methodCommand(connection, methodCommandName, methodName, methodOptions);
        if (command == QLatin1String("export"))
            return exportArchive(connection, exportPath, filter);
        if (command == QLatin1String("report"))
            return reportArchive(connection, layoutPath, pdfPath, filter);
        if (command == QLatin1String("stats"))
            return printStatistics(connection, filter);
        if (command == QLatin1String("samples"))
            return printSamples(connection, filter);
        if (command == QLatin1String("chart"))
            return writeChart(connection, chartPath, chartResult, filter);
        return usage();
    } catch (const Exception &error) {
        err() << "quarvel-admin: " << error.message() << "\n";
        return 1;
    }
}
