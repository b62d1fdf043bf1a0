// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/AuditTrail.h"
#include "store/MeasurementStore.h"
#include "store/SqlConnection.h"
#include "store/StoreExceptions.h"
#include "tests/common/SqliteThroughOdbc.h"
#include "tests/store/StoreFixture.h"

#include <QFile>
#include <QtTest>

// A database file as the old release wrote it (no schema version, none of the columns and tables
// added since), used as it is through ODBC: Quarvel neither upgrades it nor keeps a trail there.
// On Windows that is an Access file; here it is the release's SQLite file reached through
// unixODBC's SQLite3 driver and Qt's QODBC, so the store takes the very path it takes for Access.
// What the store wrote is read back through a QSQLITE connection of the test's own.
class TestAccessFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _dir;
    QString _path;
    int _files = 0;
    std::unique_ptr<MeasurementStore> _store;
    std::shared_ptr<ScriptedMessageService> _messages;
    const QDateTime _now{QDate(2026, 12, 14), QTime(9, 0)};
    const QString _checkName = QStringLiteral("access-check");

    // The independent reader.
    QSqlDatabase check() {
        if (!QSqlDatabase::contains(_checkName)) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _checkName);
            db.setDatabaseName(_path);
            if (!db.open())
                qFatal("check: %s", qPrintable(db.lastError().text()));
        }
        return QSqlDatabase::database(_checkName, false);
    }

    void closeCheck() {
        if (!QSqlDatabase::contains(_checkName))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(_checkName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(_checkName);
    }

    QVariant column(int id, const QString &name) {
        QSqlQuery query(check());
        query.prepare(QStringLiteral("SELECT %1 FROM Measurement WHERE ID = ?").arg(name));
        query.addBindValue(id);
        if (!query.exec() || !query.next())
            qFatal("column: %s", qPrintable(query.lastError().text()));
        return query.value(0);
    }

    int count(const QString &where) {
        QSqlQuery query(check());
        if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM Measurement WHERE ") + where) || !query.next())
            qFatal("count: %s", qPrintable(query.lastError().text()));
        return query.value(0).toInt();
    }

    // The file's tables and the table's columns: what the old release made, and nothing more.
    QStringList layout() {
        QStringList names = check().tables(QSql::Tables);
        names.sort();
        const QSqlRecord record = check().record(QStringLiteral("Measurement"));
        for (int i = 0; i < record.count(); ++i)
            names << QStringLiteral("Measurement.") + record.fieldName(i);
        return names;
    }

    MeasurementStore *openStore() {
        _store = std::make_unique<MeasurementStore>();
        _store->setClock(std::make_shared<FixedClock>(_now));
        _store->setConnectionString(
            QStringLiteral("Driver=QODBC;Database={%1}").arg(sqliteOdbcDatabase(_path)));
        _store->open();
        _store->updateStrings();
        return _store.get();
    }

    static ArchiveFilter everything() {
        ArchiveFilter filter;
        filter.from = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
        filter.until = QDateTime(QDate(2100, 1, 1), QTime(0, 0));
        return filter;
    }

    QStringList _layoutBefore;

private slots:
    void initTestCase() {
        if (const QString unavailable = sqliteOdbcUnavailable(_dir.filePath(QStringLiteral("probe.db")));
            !unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
    }

    void init() {
        _messages = std::make_shared<ScriptedMessageService>();
        setMessageService(_messages);
        MeasurementStore::setConfigFile(std::make_shared<TestConfig>(0.0625, 1.5, 2));
        _path = _dir.filePath(QStringLiteral("measurement-%1.db").arg(++_files));
        QVERIFY(QFile::copy(QStringLiteral(FIXTURE_DIR "/release-without-versions.db"), _path));
        QVERIFY(QFile::setPermissions(_path, QFile::ReadOwner | QFile::WriteOwner));
        // The SQLite3 ODBC driver hands a number over as SQLite's text of 15 digits, so a result
        // of 17 would never match the optimistic check's compare (Access's driver loses nothing):
        // the copy holds the numbers the driver reads.
        QSqlQuery round(check());
        for (const MeasurementField &spec : measurementFields())
            if (spec.type == FieldType::Float && spec.sinceSchemaVersion == 0)
                QVERIFY(
                    round.exec(QStringLiteral("UPDATE Measurement SET %1 = CAST(printf('%.15g', %1) AS REAL) "
                                              "WHERE %1 IS NOT NULL")
                                   .arg(spec.name)));
        closeCheck();
        _layoutBefore = layout();
        QCOMPARE(_layoutBefore.filter(QStringLiteral("Measurement.")).size(),
                 int(kBaseMeasurementFieldCount));
    }

    void cleanup() {
        if (_store)
            _store->closeLists();
        _store.reset();
        // Nothing the old release would not know was added to the file.
        QCOMPARE(layout(), _layoutBefore);
        closeCheck();
        QCOMPARE(_messages->errors, QStringList());
        setMessageService(nullptr);
        MeasurementStore::setConfigFile(nullptr);
    }

    // Both lists open; the columns the file lacks stay empty, and there is no method to offer.
    void theOldFileOpensAsItIs() {
        MeasurementStore *m = openStore();
        QVERIFY(m->activeListHasRows());
        m->activeModel()->dataSet()->fetchAll();
        QCOMPARE(m->activeModel()->dataSet()->recordCount(), count(QStringLiteral("Status IN (0,1,2,3)")));
        QVERIFY(!m->databaseKeepsMethods());
        QVERIFY(m->methods().isEmpty());
        QCOMPARE(m->lastMethodOfSample(QStringLiteral("Silage 1960")), QString());
        m->openArchive(everything());
        m->archive().fetchAll();
        QCOMPARE(m->archive().recordCount(), count(QStringLiteral("Status >= 4")));
        QCOMPARE(m->archive().recordCount(), 300);
        for (const MeasurementField &spec : measurementFields()) {
            const bool inFile = spec.sinceSchemaVersion == 0;
            QCOMPARE(m->archive().fieldByName(spec.name)->inTable(), inFile);
            QCOMPARE(m->activeModel()->dataSet()->fieldByName(spec.name)->inTable(), inFile);
        }
        QVERIFY(m->archive().locate(QStringLiteral("ID"), 1));
        QCOMPARE(m->archiveValue(MeasurementFieldId::SampleName).asString(),
                 QStringLiteral("Klärschlamm 4634"));
        QCOMPARE(m->archiveValue(MeasurementFieldId::EmptyWeight).asFloat(), 58.062);
        QVERIFY(m->archiveValue(MeasurementFieldId::Method).isNull());
        QVERIFY(m->archiveValue(MeasurementFieldId::DryUser).isNull());
    }

    // Create, the three weighings and the results, as on any database; who weighed is not
    // recorded (the file has nowhere to put it), and config.ini's step times apply.
    void aWholeWeighing() {
        MeasurementStore *m = openStore();
        const int id = m->createMeasurement(QStringLiteral("ODBC-1"));
        QVERIFY(id > 320);
        QVERIFY(m->selectMeasurement(QStringLiteral("ODBC-1")));
        QCOMPARE(m->activeValue(MeasurementFieldId::Id).asInteger(), id);
        AuditContext who;
        who.user = QStringLiteral("anna");
        who.workstation = QStringLiteral("waage-3");
        m->connection().setAuditUser(who);
        const WeightOrigin balance(WeightSource::Balance, QStringLiteral("S1"));
        QCOMPARE(m->saveEmptyWeight(10.0, balance), WeightSaveOutcome::Saved);
        QCOMPARE(m->lastMethodOfSample(QStringLiteral("Weizen")), QString());
        QCOMPARE(m->saveWetWeight(20.0, QStringLiteral("Weizen"), QString(), WeightSource::TypedByHand),
                 WeightSaveOutcome::Saved);
        QVERIFY(m->activeValue(MeasurementFieldId::WetUser).isNull());
        QVERIFY(m->activeValue(MeasurementFieldId::Method).isNull());
        // Weighed in just now, the dry weight is due after T2 of config.ini.
        QCOMPARE(m->remainingTime().asString(), QStringLiteral("1d, 12h, 0m, 0s"));
        // Weighed again after a reload: the optimistic check compares the file's columns only.
        m->reloadActiveList();
        QVERIFY(m->selectMeasurement(QStringLiteral("ODBC-1")));
        const DryWeightSaveResult dry = m->saveDryWeight(17.0, balance);
        QCOMPARE(dry.outcome, DryWeightSaveResult::Finished);

        QCOMPARE(column(id, QStringLiteral("Barcode_schale")).toString(), QStringLiteral("ODBC-1"));
        QCOMPARE(column(id, QStringLiteral("Startzeit")).toString(),
                 QStringLiteral("2026-12-14 09:00:00.000"));
        QCOMPARE(column(id, QStringLiteral("Leergewicht")).toDouble(), 10.0);
        QCOMPARE(column(id, QStringLiteral("Nassgewicht")).toDouble(), 20.0);
        QCOMPARE(column(id, QStringLiteral("Probename")).toString(), QStringLiteral("Weizen"));
        QCOMPARE(column(id, QStringLiteral("Trockengewicht")).toDouble(), 17.0);
        QCOMPARE(column(id, QStringLiteral("Status")).toInt(), 4);
        QVERIFY(qAbs(column(id, QStringLiteral("Wassergehalt")).toDouble() - 30.0) < 1e-9);
        QVERIFY(qAbs(column(id, QStringLiteral("Trockensubstanz")).toDouble() - 70.0) < 1e-9);
        for (const char *time : {"Wiegezeit", "Nasszeit", "Trockenzeit"})
            QCOMPARE(column(id, QLatin1String(time)).toString(), QStringLiteral("2026-12-14 09:00:00.000"));
        QCOMPARE(count(QStringLiteral("1 = 1")), 321);
        // Finished, it left the active list for the archive.
        m->rereadActiveList();
        QVERIFY(!m->selectMeasurement(QStringLiteral("ODBC-1")));
    }

    // A file someone gave column Methode by hand: the sample's last method is found without
    // LIMIT, which Access does not know, and the columns still missing stay left out.
    void aFileWithAMethodColumn() {
        QSqlQuery alter(check());
        QVERIFY(alter.exec(QStringLiteral("ALTER TABLE Measurement ADD COLUMN Methode VARCHAR(64)")));
        QVERIFY(alter.exec(QStringLiteral("UPDATE Measurement SET Methode = 'Silage 60' WHERE ID = 2")));
        closeCheck();
        _layoutBefore = layout();
        MeasurementStore *m = openStore();
        QVERIFY(m->activeModel()->dataSet()->fieldByName(QStringLiteral("Methode"))->inTable());
        QVERIFY(!m->activeModel()->dataSet()->fieldByName(QStringLiteral("NassBenutzer"))->inTable());
        QCOMPARE(m->lastMethodOfSample(QStringLiteral("Silage 1960")), QStringLiteral("Silage 60"));
        QCOMPARE(m->lastMethodOfSample(QStringLiteral("Hafer")), QString());
        QVERIFY(m->methods().isEmpty());
    }

    // A correction in the archive is written with the optimistic check over the file's columns;
    // a row changed elsewhere since it was read is not overwritten.
    void anArchiveEdit() {
        MeasurementStore *m = openStore();
        m->openArchive(everything());
        DataSet &archive = m->archive();
        QVERIFY(archive.locate(QStringLiteral("ID"), 1));
        archive.edit();
        archive.fieldByName(QStringLiteral("Probename"))->setAsString(QStringLiteral("Klärschlamm 4634 b"));
        archive.fieldByName(QStringLiteral("Zusatzdaten1"))->setAsString(QStringLiteral("Nachtrag"));
        // A column the file lacks takes nothing.
        archive.fieldByName(QStringLiteral("Methode"))->setAsString(QStringLiteral("105 °C"));
        QVERIFY(archive.fieldByName(QStringLiteral("Methode"))->isNull());
        archive.post();
        QCOMPARE(column(1, QStringLiteral("Probename")).toString(), QStringLiteral("Klärschlamm 4634 b"));
        QCOMPARE(column(1, QStringLiteral("Zusatzdaten1")).toString(), QStringLiteral("Nachtrag"));
        QCOMPARE(column(1, QStringLiteral("Leergewicht")).toDouble(), 58.062);
        QCOMPARE(column(1, QStringLiteral("Status")).toInt(), 4);

        QVERIFY(archive.locate(QStringLiteral("ID"), 2));
        QSqlQuery elsewhere(check());
        QVERIFY(
            elsewhere.exec(QStringLiteral("UPDATE Measurement SET Probename = 'Silage 1961' WHERE ID = 2")));
        archive.edit();
        archive.fieldByName(QStringLiteral("Zusatzdaten2"))->setAsString(QStringLiteral("verworfen"));
        try {
            archive.post();
            QFAIL("a row changed elsewhere was overwritten");
        } catch (const DatabaseError &error) {
            QCOMPARE(int(error.fault()), int(DatabaseFault::Changed));
        }
        archive.cancel();
        QCOMPARE(column(2, QStringLiteral("Probename")).toString(), QStringLiteral("Silage 1961"));
        QVERIFY(column(2, QStringLiteral("Zusatzdaten2")).isNull());
    }

    // The file keeps no trail: nothing is recorded, read or found missing.
    void noTrailIsKeptOrMissed() {
        MeasurementStore *m = openStore();
        const QSqlDatabase db = m->connection().database();
        QCOMPARE(int(verifyAuditTrail(db).outcome), int(AuditVerification::NotKept));
        recordAuditEvent(db, currentUserContext(), QStringLiteral("sign-in"));
        QVERIFY(readAuditTrail(db, AuditFilter()).isEmpty());
        QCOMPARE(countAuditTrail(db, AuditFilter()), qint64(0));
        m->refreshMethods();
        QVERIFY(m->methods().isEmpty());
    }

    // Where Quarvel keeps the schema, a column the table lacks is still an error.
    void aManagedDatabaseStillNeedsEveryColumn() {
        SqlConnection connection;
        connection.setConnectionString(QStringLiteral("Driver=QSQLITE;Database=") + _path);
        connection.setCheckSchema(false);
        connection.open();
        DataSet dataSet(QStringLiteral("ADOArchiveMeasurements"));
        dataSet.setConnection(&connection);
        dataSet.setCommandText(QStringLiteral("select * from Measurement"));
        addMeasurementFields(&dataSet);
        try {
            dataSet.open();
            QFAIL("opened without column Methode");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.message().contains(QLatin1String("Methode")), qPrintable(error.message()));
        }
        QVERIFY(!dataSet.active());
    }
};

int main(int argc, char *argv[]) {
    useBerlinTime();
    QCoreApplication app(argc, argv);
    TestAccessFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessfile.moc"
