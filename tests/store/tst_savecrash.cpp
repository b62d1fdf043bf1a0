// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/AuditTrail.h"
#include "tests/store/StoreFixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// Kills a process that saves through the real store at each of its writes in turn (strace
// injects SIGKILL at the N-th write for N = 1, 2, ... until a run gets through) and checks that
// every time the row is either untouched or completely saved and the database is sound. On SQLite
// the writes are the file writes; on PostgreSQL they are the messages the client sends.
class TestSaveCrash : public QObject {
    Q_OBJECT

public:
    explicit TestSaveCrash(Backend backend)
        : _backend(backend)
        , _db(backend) {
        setObjectName(QStringLiteral("TestSaveCrash_") + backendName(backend));
    }

private:
    Backend _backend;
    TestDatabase _db;
    QString _strace;

    // A time column that must hold some time.
    static QVariant anyTime() { return QStringLiteral("<time>"); }
    static QVariant noRow() { return QStringLiteral("<no row>"); }

    static QStringList checkedColumns() {
        return {"Status",         "Leergewicht", "Wiegezeit",    "Nassgewicht", "Nasszeit",       "Probename",
                "Trockengewicht", "Trockenzeit", "Wassergehalt", "Feuchte",     "Trockensubstanz"};
    }

    // The fixture rows, keyed by barcode; date-times as day counts.
    static QList<QVariantMap> fixtureRows() {
        const double then = 46100.5;
        return {
            {{"Barcode_schale", "A"}, {"Status", 1}, {"Startzeit", then}},
            {{"Barcode_schale", "B"},
             {"Status", 2},
             {"Startzeit", then},
             {"Leergewicht", 10.0},
             {"Wiegezeit", then}},
            {{"Barcode_schale", "C"},
             {"Status", 3},
             {"Startzeit", then},
             {"Leergewicht", 10.0},
             {"Wiegezeit", then},
             {"Nassgewicht", 20.0},
             {"Nasszeit", then},
             {"Probename", "Mais 7"}},
            // An earlier implausible dry weighing left its results.
            {{"Barcode_schale", "D"},
             {"Status", 3},
             {"Startzeit", then},
             {"Leergewicht", 10.0},
             {"Wiegezeit", then},
             {"Nassgewicht", 20.0},
             {"Nasszeit", then},
             {"Trockengewicht", 25.0},
             {"Trockenzeit", then},
             {"Wassergehalt", -50.0},
             {"Feuchte", -100.0 / 3},
             {"Trockensubstanz", 150.0}},
        };
    }

    static QVariantMap fixtureRow(const QString &barcode) {
        for (const QVariantMap &row : fixtureRows())
            if (row.value("Barcode_schale").toString() == barcode)
                return row;
        return {};
    }

    // The checked columns of a fixture row, nulls included.
    static QVariantMap stateOf(const QVariantMap &row) {
        QVariantMap state;
        for (const QString &column : checkedColumns())
            state.insert(column, row.value(column));
        return state;
    }

    // The fixture's rows, written in one transaction that also seals their audit rows, so every
    // run of the save starts from the same database (the driver would otherwise seal the resets
    // of all earlier runs, and its writes would grow from run to run).
    void resetRows() {
        QSqlDatabase db = _db.db();
        db.transaction();
        _db.exec(QStringLiteral("DELETE FROM Measurement"));
        for (const QVariantMap &row : fixtureRows())
            _db.insert(row);
        finishAuditedWrite(db);
        if (!db.commit())
            qFatal("reset: %s", qPrintable(db.lastError().text()));
    }

    QVariantMap readState(const QString &barcode) {
        QSqlQuery query(_db.db());
        query.prepare(QStringLiteral("SELECT ID FROM Measurement WHERE Barcode_schale = ?"));
        query.addBindValue(barcode);
        if (!query.exec())
            qFatal("select: %s", qPrintable(query.lastError().text()));
        if (!query.next())
            return {{"row", noRow()}};
        const int id = query.value(0).toInt();
        if (query.next())
            return {{"row", QStringLiteral("<two rows>")}};
        QVariantMap state;
        for (const QString &column : checkedColumns())
            state.insert(column, _db.column(id, column));
        return state;
    }

    // Empty when `state` matches `expected`; otherwise the first difference.
    static QString difference(const QVariantMap &state, const QVariantMap &expected) {
        if (state.keys() != expected.keys())
            return QStringLiteral("row %1 instead of %2")
                .arg(state.value("row").toString(), expected.value("row").toString());
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const QVariant actual = state.value(it.key());
            const QVariant &wanted = it.value();
            bool same = false;
            if (wanted == anyTime())
                same = actual.isValid() && !actual.isNull();
            else if (!wanted.isValid())
                same = !actual.isValid();
            else if (wanted.typeId() == QMetaType::Double)
                same = actual.isValid() && qAbs(actual.toDouble() - wanted.toDouble()) < 1e-9;
            else
                same = actual.isValid() && actual.toString() == wanted.toString();
            if (!same)
                return QStringLiteral("%1 is %2 instead of %3")
                    .arg(it.key(), actual.toString(), wanted.toString());
        }
        return QString();
    }

    QString integrity() {
        if (_backend != Backend::Sqlite)
            return QStringLiteral("ok");
        QSqlQuery query(_db.db());
        if (!query.exec(QStringLiteral("PRAGMA integrity_check")) || !query.next())
            return query.lastError().text();
        return query.value(0).toString();
    }

private slots:
    void initTestCase() {
        _strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (_strace.isEmpty())
            QSKIP("strace is not installed (scripts/setup-debian.sh installs it)");
        _db.create();
        if (_backend == Backend::Sqlite) {
            // The program's connection runs SQLite in WAL mode; so does the file from the start.
            QSqlQuery query(_db.db());
            QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
        }
    }

    void everyWriteOfASave_data() {
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QStringList>("action");
        QTest::addColumn<QVariantMap>("after");

        QVariantMap created = stateOf({{"Status", 1}});
        QTest::newRow("new measurement") << "N1" << QStringList{"new"} << created;

        QVariantMap empty = stateOf(fixtureRow("A"));
        empty["Leergewicht"] = 10.5;
        empty["Wiegezeit"] = anyTime();
        empty["Status"] = 2;
        QTest::newRow("empty weight") << "A" << QStringList{"empty", "10.5"} << empty;

        QVariantMap wet = stateOf(fixtureRow("B"));
        wet["Nassgewicht"] = 20.5;
        wet["Nasszeit"] = anyTime();
        wet["Status"] = 3;
        wet["Probename"] = "Weizen 3";
        QTest::newRow("wet weight with sample name") << "B" << QStringList{"wet", "20.5", "Weizen 3"} << wet;

        QVariantMap finished = stateOf(fixtureRow("C"));
        finished["Trockengewicht"] = 15.0;
        finished["Trockenzeit"] = anyTime();
        finished["Wassergehalt"] = 50.0;
        finished["Feuchte"] = 100.0;
        finished["Trockensubstanz"] = 50.0;
        finished["Status"] = 4;
        QTest::newRow("dry weight, plausible") << "C" << QStringList{"dry", "15"} << finished;

        QVariantMap implausible = stateOf(fixtureRow("C"));
        implausible["Trockengewicht"] = 5.0;
        implausible["Trockenzeit"] = anyTime();
        implausible["Wassergehalt"] = 150.0;
        implausible["Feuchte"] = -300.0;
        implausible["Trockensubstanz"] = -50.0;
        QTest::newRow("dry weight, implausible") << "C" << QStringList{"dry", "5"} << implausible;

        QVariantMap again = stateOf(fixtureRow("D"));
        again["Trockengewicht"] = 12.0;
        again["Trockenzeit"] = anyTime();
        again["Wassergehalt"] = 80.0;
        again["Feuchte"] = 400.0;
        again["Trockensubstanz"] = 20.0;
        again["Status"] = 4;
        QTest::newRow("dry weight over an earlier attempt") << "D" << QStringList{"dry", "12"} << again;
    }

    void everyWriteOfASave() {
        QFETCH(QString, barcode);
        QFETCH(QStringList, action);
        QFETCH(QVariantMap, after);
        const QVariantMap fixture = fixtureRow(barcode);
        const QVariantMap before = fixture.isEmpty() ? QVariantMap{{"row", noRow()}} : stateOf(fixture);
        const QString written =
            _backend == Backend::Sqlite ? QStringLiteral("pwrite64") : QStringLiteral("sendto");

        int crashes = 0;
        bool completed = false;
        for (int n = 1; n <= 400 && !completed; ++n) {
            resetRows();
            QProcess process;
            process.start(_strace,
                          QStringList{"-f", "-qq", "-o", "/dev/null", "-e",
                                      QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(written).arg(n),
                                      QStringLiteral(SAVE_DRIVER), _db.connectionString(), barcode} +
                              action);
            QVERIFY(process.waitForFinished(60000));
            completed = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
            if (!completed) {
                ++crashes;
                // Killed, not failed: a failure would be a fault of the save itself.
                QVERIFY2(process.exitStatus() == QProcess::CrashExit || process.exitCode() == 128 + 9,
                         qPrintable(QString::fromUtf8(process.readAllStandardError())));
            }
            QCOMPARE(integrity(), QStringLiteral("ok"));
            const QVariantMap state = readState(barcode);
            const QString fromBefore = difference(state, before);
            const QString fromAfter = difference(state, after);
            if (completed)
                QVERIFY2(fromAfter.isEmpty(), qPrintable(QStringLiteral("completed save: ") + fromAfter));
            else
                QVERIFY2(fromBefore.isEmpty() || fromAfter.isEmpty(),
                         qPrintable(QStringLiteral("killed at %1 %2: half-saved row: %3 / %4")
                                        .arg(written)
                                        .arg(n)
                                        .arg(fromBefore, fromAfter)));
        }
        QVERIFY(completed);
        // The injection really met the save's writes.
        QVERIFY(crashes >= 2);
        qInfo("%s: %d crash points", QTest::currentDataTag(), crashes);
    }

    // Two workstations scan the same dish at the same moment: both look it up before either has
    // stored it, and the database lets exactly one of them create it.
    void twoProgramsCreateTheSameBarcode() {
        resetRows();
        int refusedByTheDatabase = 0;
        for (int round = 0; round < 10; ++round) {
            const QString barcode = QStringLiteral("Z%1").arg(round);
            QProcess first;
            QProcess second;
            for (QProcess *process : {&first, &second})
                process->start(QStringLiteral(SAVE_DRIVER), {_db.connectionString(), barcode, "new"});
            for (QProcess *process : {&first, &second})
                QVERIFY(process->waitForFinished(60000));
            QCOMPARE(int(first.exitCode() == 0) + int(second.exitCode() == 0), 1);
            QProcess &refused = first.exitCode() == 0 ? second : first;
            const QString said =
                QString::fromUtf8(refused.readAllStandardOutput() + refused.readAllStandardError());
            QVERIFY2(said.contains(QLatin1String("in use")) ||
                         said.contains(QLatin1String("Barcode existiert bereits.")),
                     qPrintable(said));
            QCOMPARE(_db.count(QStringLiteral("Barcode_schale = '%1'").arg(barcode)), 1);
            refusedByTheDatabase += said.contains(QLatin1String("Barcode existiert bereits.")) ? 1 : 0;
        }
        // How often both got past the look-up (depends on timing; the count above holds either way).
        qInfo("refused by the database in %d of 10 rounds", refusedByTheDatabase);
    }
};

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    return runOnEveryBackend<TestSaveCrash>(argc, argv);
}

#include "tst_savecrash.moc"
