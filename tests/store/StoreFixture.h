// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/FieldFormats.h"
#include "store/MeasurementFields.h"
#include "store/Schema.h"
#include "support/Clock.h"
#include "support/Config.h"
#include "support/MessageService.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <deque>

// Shared pieces of the store's tests: a real database (an SQLite file, or the PostgreSQL server
// named by QUARVEL_TEST_PG), a fixed clock, a configuration with chosen durations and a message
// service that records what was shown and answers questions from a script.

enum class Backend { Sqlite, Postgres };

inline QString backendName(Backend backend) {
    return backend == Backend::Sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

// Local time with a daylight-saving offset, so a date-time that slips through UTC shows.
inline void useBerlinTime() {
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime now)
        : _now(std::move(now)) {}
    QDateTime now() const override { return _now; }
    quint32 tickCount() const override { return 0; }
    void set(const QDateTime &now) { _now = now; }

private:
    QDateTime _now;
};

class TestConfig final : public IConfig {
public:
    TestConfig(double t1, double t2, double t3)
        : _t1(t1)
        , _t2(t2)
        , _t3(t3) {}
    QString getConnectionString() override { return QString(); }
    double getT1() override { return _t1; }
    double getT2() override { return _t2; }
    double getT3() override { return _t3; }
    OleDateTime getLastFrom() override { return 0; }
    void setLastFrom(OleDateTime) override {}
    void refresh() override {}
    void writeFloat(const QString &, const QString &, double) override {}

private:
    double _t1, _t2, _t3;
};

class ScriptedMessageService final : public IMessageService {
public:
    std::deque<bool> answers;
    QStringList questions, warnings, informations, errors;

    bool askYesNo(const QString &text) override {
        questions << text;
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showWarning(const QString &text) override { warnings << text; }
    void showInformation(const QString &text) override { informations << text; }
    void showError(const QString &text) override { errors << text; }
};

// A database with an empty table Measurement, and a direct connection to it for checking what
// was written, independent of the datasets under test.
class TestDatabase {
public:
    explicit TestDatabase(Backend backend)
        : _backend(backend)
        , _name(QStringLiteral("check-%1").arg(++counter())) {}

    ~TestDatabase() {
        {
            QSqlDatabase db = QSqlDatabase::database(_name, false);
            db.close();
        }
        if (QSqlDatabase::contains(_name))
            QSqlDatabase::removeDatabase(_name);
    }

    static QString postgresConnectionString() { return qEnvironmentVariable("QUARVEL_TEST_PG"); }

    // Fresh table; returns the connection string for the store.
    QString create() {
        if (QSqlDatabase::contains(_name)) {
            {
                QSqlDatabase db = QSqlDatabase::database(_name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(_name);
        }
        QSqlDatabase db;
        if (_backend == Backend::Sqlite) {
            _path = _dir.filePath(QStringLiteral("m%1.db").arg(++_files));
            _connectionString = QStringLiteral("Driver=QSQLITE;Database=") + _path;
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _name);
            db.setDatabaseName(_path);
        } else {
            _connectionString = postgresConnectionString();
            const QStringList parts = _connectionString.split(QLatin1Char(';'));
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), _name);
            for (const QString &part : parts) {
                const QString key = part.section(QLatin1Char('='), 0, 0).toLower();
                const QString value = part.section(QLatin1Char('='), 1);
                if (key == QLatin1String("host"))
                    db.setHostName(value);
                else if (key == QLatin1String("port"))
                    db.setPort(value.toInt());
                else if (key == QLatin1String("database"))
                    db.setDatabaseName(value);
                else if (key == QLatin1String("user"))
                    db.setUserName(value);
            }
        }
        if (!db.open())
            qFatal("test database: %s", qPrintable(db.lastError().text()));
        if (_backend == Backend::Postgres) {
            dropAuditTrail();
            QSqlQuery drop(db);
            drop.exec(QStringLiteral("DROP TABLE IF EXISTS users"));
            // The dry weighings refer to the measurements, so they go first.
            drop.exec(QStringLiteral("DROP TABLE IF EXISTS dryweighing"));
            drop.exec(QStringLiteral("DROP TABLE IF EXISTS method"));
            drop.exec(QStringLiteral("DROP TABLE IF EXISTS measurement"));
            drop.exec(QStringLiteral("DROP TABLE IF EXISTS schemaversion"));
        }
        createSchema(db);
        return _connectionString;
    }

    QSqlDatabase db() const { return QSqlDatabase::database(_name, false); }
    QString path() const { return _path; }
    QString connectionString() const { return _connectionString; }
    Backend backend() const { return _backend; }

    // Inserts a row of column values (date-times as OleDateTime days) and returns its ID.
    int insert(const QVariantMap &columns) {
        QStringList names;
        QStringList marks;
        QVariantList values;
        for (auto it = columns.begin(); it != columns.end(); ++it) {
            names << it.key();
            marks << QStringLiteral("?");
            QVariant value = it.value();
            if (isDateColumn(it.key()) && value.isValid())
                value = sqlDateTimeText(value.toDouble());
            values << value;
        }
        QSqlQuery query(db());
        query.prepare(QStringLiteral("INSERT INTO Measurement (%1) VALUES (%2) RETURNING ID")
                          .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec() || !query.next())
            qFatal("insert: %s", qPrintable(query.lastError().text()));
        return query.value(0).toInt();
    }

    // One column of a row as stored (date-times as OleDateTime days, null as an invalid QVariant).
    QVariant column(int id, const QString &name) {
        QSqlQuery query(db());
        // Date-times as the database's own text, so no driver conversion can hide a shift.
        const QString expression =
            isDateColumn(name) ? QStringLiteral("CAST(%1 AS VARCHAR)").arg(name) : name;
        query.prepare(QStringLiteral("SELECT %1 FROM Measurement WHERE ID = ?").arg(expression));
        query.addBindValue(id);
        if (!query.exec())
            qFatal("select: %s", qPrintable(query.lastError().text()));
        if (!query.next())
            return QStringLiteral("<no row>");
        const QVariant value = query.value(0);
        if (value.isNull())
            return QVariant();
        if (isDateColumn(name)) {
            const auto days = parseSqlDateTime(value.toString());
            return days ? QVariant(*days) : QVariant(value.toString());
        }
        return value;
    }

    // Takes the audit trail out again, as a database of a release before it was (which had no
    // user list either).
    void dropAuditTrail() {
        QSqlQuery drop(db());
        if (!drop.exec(QStringLiteral("DROP TABLE IF EXISTS Users")))
            qFatal("drop: %s", qPrintable(drop.lastError().text()));
        const QStringList statements =
            _backend == Backend::Postgres
                ? QStringList{QStringLiteral("DROP TABLE IF EXISTS audittrail"),
                              QStringLiteral("DROP FUNCTION IF EXISTS quarvel_audit_measurement() CASCADE"),
                              QStringLiteral("DROP FUNCTION IF EXISTS quarvel_audit_refuse() CASCADE"),
                              QStringLiteral("DROP FUNCTION IF EXISTS quarvel_audit_setting(text)")}
                : QStringList{QStringLiteral("DROP TRIGGER IF EXISTS Measurement_AuditCreate"),
                              QStringLiteral("DROP TRIGGER IF EXISTS Measurement_AuditChange"),
                              QStringLiteral("DROP TRIGGER IF EXISTS Measurement_AuditDelete"),
                              QStringLiteral("DROP TABLE IF EXISTS AuditTrail"),
                              QStringLiteral("DROP TABLE IF EXISTS AuditContext")};
        for (const QString &statement : statements)
            if (!drop.exec(statement))
                qFatal("drop: %s", qPrintable(drop.lastError().text()));
        dropMethods();
    }

    // Takes the methods out again, as a database of a release before them.
    void dropMethods() {
        QSqlQuery drop(db());
        QStringList statements{QStringLiteral("DROP TABLE IF EXISTS DryWeighing"),
                               QStringLiteral("DROP TABLE IF EXISTS Method"),
                               QStringLiteral("DROP INDEX IF EXISTS Measurement_Summary"),
                               QStringLiteral("DROP INDEX IF EXISTS Measurement_Probename")};
        const QString table =
            _backend == Backend::Postgres ? QStringLiteral("measurement") : QStringLiteral("Measurement");
        if (db().record(table).indexOf(QStringLiteral("Methode")) >= 0)
            statements << QStringLiteral("ALTER TABLE Measurement DROP COLUMN Methode");
        for (const QString &statement : statements)
            if (!drop.exec(statement))
                qFatal("drop: %s", qPrintable(drop.lastError().text()));
    }

    // A database as a release wrote it before the schema version was recorded.
    // The columns a later schema step added go too.
    void forgetVersions() {
        dropAuditTrail();
        exec(QStringLiteral("DROP TABLE SchemaVersion"));
        // What dropAuditTrail took out already (the method) is not there to drop again.
        const QString table =
            _backend == Backend::Postgres ? QStringLiteral("measurement") : QStringLiteral("Measurement");
        const QSqlRecord columns = db().record(table);
        for (const MeasurementField &field : measurementFields())
            if (field.sinceSchemaVersion > 0 && columns.indexOf(field.name) >= 0)
                exec(QStringLiteral("ALTER TABLE Measurement DROP COLUMN %1").arg(field.name));
    }

    void exec(const QString &sql) {
        QSqlQuery query(db());
        if (!query.exec(sql))
            qFatal("exec: %s", qPrintable(query.lastError().text()));
    }

    int count(const QString &where = QString()) {
        QSqlQuery query(db());
        query.exec(QStringLiteral("SELECT COUNT(*) FROM Measurement") +
                   (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
        query.next();
        return query.value(0).toInt();
    }

private:
    static bool isDateColumn(const QString &name) {
        return name.endsWith(QLatin1String("zeit"), Qt::CaseInsensitive);
    }
    static int &counter() {
        static int value = 0;
        return value;
    }

    Backend _backend;
    QString _name;
    QTemporaryDir _dir;
    int _files = 0;
    QString _path;
    QString _connectionString;
};

// Runs the test object once per available database; PostgreSQL skips with a message when no
// server was named.
template <typename Test>
int runOnEveryBackend(int argc, char *argv[]) {
    int failures = 0;
    {
        Test test(Backend::Sqlite);
        failures += QTest::qExec(&test, argc, argv);
    }
    if (TestDatabase::postgresConnectionString().isEmpty()) {
        qWarning(
            "SKIP: PostgreSQL tests skipped: QUARVEL_TEST_PG is not set (scripts/with-postgres.sh sets it)");
    } else {
        Test test(Backend::Postgres);
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures;
}
