// quarvel-admin: sets up the measurement database of Quarvel.
//
//   quarvel-admin init [--connection STRING]
//   quarvel-admin upgrade [--connection STRING]
//   quarvel-admin generate --finished N --active M [--seed S] [--connection STRING]
//
// Without --connection the ConnectionString of config.ini in the program directory is used
// (QUARVEL_HOME when set, as for the program).

#include "Generator.h"
#include "store/Schema.h"
#include "store/SqlConnection.h"
#include "store/StoreExceptions.h"
#include "support/Config.h"
#include "support/DateTimeHelpers.h"
#include "support/Exceptions.h"
#include "support/ProgramFolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>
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

int usage() {
    err() << "Aufruf:\n"
             "  quarvel-admin init [--connection TEXT]\n"
             "      legt die Datenbank und die Tabelle Measurement an (nie über eine vorhandene Tabelle)\n"
             "  quarvel-admin upgrade [--connection TEXT]\n"
             "      bringt eine vorhandene Tabelle auf den neuesten Stand (eindeutige Barcodes aktiver\n"
             "      Messungen) und nennt doppelte Barcodes, die dem im Weg stehen\n"
             "  quarvel-admin generate --finished N --active M [--seed S] [--connection TEXT]\n"
             "      fügt N abgeschlossene und M aktive Messungen mit erzeugten Werten hinzu\n"
             "Ohne --connection gilt ConnectionString aus config.ini im Programmverzeichnis.\n";
    err().flush();
    return 2;
}

QString defaultConnectionString() {
    const IConfigPtr config = TConfig::Create(programFilePath(QStringLiteral("config.ini")));
    return config->getConnectionString();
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
    TSqlConnection connection;
    connection.setConnectionString(connectionString);
    connection.setCreateMissingDatabase(true);
    const ConnectionSettings settings = parseConnectionString(connectionString, programDirectory());
    if (settings.driver == QLatin1String("QPSQL")) {
        try {
            connection.Open();
        } catch (const EDatabaseError &) {
            createPostgresDatabase(settings);
        }
    }
    if (settings.isSqliteFile() && !QFileInfo(settings.database).absoluteDir().exists())
        throw EDatabaseError(QStringLiteral("Den Ordner für \"%1\" gibt es nicht.").arg(settings.database));
    connection.Open();
    createMeasurementTable(connection.database());
    out() << "Tabelle Measurement angelegt: " << connection.describe() << "\n";
    return 0;
}

int upgrade(const QString &connectionString) {
    TSqlConnection connection;
    connection.setConnectionString(connectionString);
    connection.Open();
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
    TSqlConnection connection;
    connection.setConnectionString(connectionString);
    connection.Open();
    if (!measurementTableExists(connection.database()))
        throw EDatabaseError(QStringLiteral("Die Datenbank hat keine Tabelle Measurement; bitte zuerst "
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

std::optional<qint64> count(const QString &text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();

    QString connection;
    bool hasConnection = false;
    std::optional<qint64> finished;
    std::optional<qint64> active;
    std::optional<qint64> seed = 1;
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
        } else {
            return usage();
        }
    }

    try {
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
        return usage();
    } catch (const Exception &error) {
        err() << "quarvel-admin: " << error.message() << "\n";
        return 1;
    }
}
