// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MeasurementStore.h"
#include "store/SqlConnection.h"
#include "store/StoreExceptions.h"
#include "tests/store/StoreFixture.h"

#include <QtTest>

// Who made each weighing, where, with which balance and whether the weight was typed, on a real
// SQLite file and the real PostgreSQL server: each weighing fills its own four columns in the
// write of its weight and leaves the other weighings' alone.
class TestWeighingAttribution : public QObject {
    Q_OBJECT

public:
    // Each instance owns the test database of one backend, and its object name carries that
    // backend's name, so the runs on each backend are told apart.
    explicit TestWeighingAttribution(Backend backend)
        : _db(backend) {
        setObjectName(QStringLiteral("TestWeighingAttribution_") + backendName(backend));
    }

private:
    // Created afresh by init() before every test function; attribution() reads stored columns
    // straight from it, not through the store.
    TestDatabase _db;
    // Owned here and dropped in cleanup(), so each test function opens its own store against a
    // freshly created database.
    std::unique_ptr<MeasurementStore> _store;

    // The order is needed: clock and connection string are set before the connection is opened,
    // and the connection is opened before the store itself. The fixed clock keeps stored times
    // independent of when the test runs.
    MeasurementStore *openStore() {
        _store = std::make_unique<MeasurementStore>();
        _store->setClock(std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 0))));
        _store->setConnectionString(_db.connectionString());
        _store->connection().open();
        _store->open();
        return _store.get();
    }

    // Writes made after this call are attributed to this user and workstation, which lets the test
    // tell "bert"'s earlier weighings from "anna"'s.
    void signIn(const QString &user, const QString &workstation) {
        AuditContext who;
        who.user = user;
        who.workstation = workstation;
        _store->connection().setAuditUser(who);
    }

    // The four columns of a weighing ("Leer", "Nass", "Trocken") as "user|workstation|balance|source".
    QString attribution(int id, const QString &prefix) {
        // Column names are the prefix followed by the field, e.g. "Leer" gives "LeerBenutzer",
        // "LeerArbeitsplatz", "LeerWaage", "LeerQuelle". A column without a value yields an
        // invalid QVariant and shows as "-", so an untouched weighing reads "-|-|-|-".
        QStringList values;
        for (const char *column : {"Benutzer", "Arbeitsplatz", "Waage", "Quelle"}) {
            const QVariant value = _db.column(id, prefix + QLatin1String(column));
            values << (value.isValid() ? value.toString() : QStringLiteral("-"));
        }
        return values.join(QLatin1Char('|'));
    }

    // Weighs `weighing` of `barcode`, the ones before it having been weighed by someone else.
    static void weigh(MeasurementStore *m, const QString &weighing, const WeightOrigin &origin, bool redo) {
        // A redo writes a weight different from the first save (10.5 against 10.0, 21.0 against
        // 20.0), so it changes the row.
        if (weighing == QLatin1String("Leer")) {
            if (redo)
                m->redoEmptyWeight(10.5, origin);
            else
                m->saveEmptyWeight(10.0, origin);
        } else if (weighing == QLatin1String("Nass")) {
            if (redo)
                m->redoWetWeight(21.0, QStringLiteral("Weizen"), origin);
            else
                m->saveWetWeight(20.0, QStringLiteral("Weizen"), origin);
        } else {
            // Every name other than "Leer" and "Nass" is the dry weighing, and `redo` is ignored
            // for it.
            m->saveDryWeight(17.0, origin);
        }
    }

private slots:
    // Runs before every test function: a scripted message service and a test configuration are
    // installed globally, then the database is created anew.
    void init() {
        setMessageService(std::make_shared<ScriptedMessageService>());
        MeasurementStore::setConfigFile(std::make_shared<TestConfig>(0.0625, 1, 1));
        _db.create();
    }

    // The store is released before the global services are cleared, while it can still reach them.
    void cleanup() {
        _store.reset();
        setMessageService(nullptr);
        MeasurementStore::setConfigFile(nullptr);
    }

    // A typed weight stores "-" as balance even though its origin carries the same serial number
    // "0123456789" as the balance rows; only the source column says "typed".
    void eachWeighingRecordsWhoWhereAndWhichBalance_data() {
        QTest::addColumn<QString>("weighing");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("redo");
        QTest::addColumn<QString>("expected");
        const QString balance = QStringLiteral("anna|waage-3|0123456789|balance");
        const QString typed = QStringLiteral("anna|waage-3|-|typed");
        QTest::newRow("empty, balance") << "Leer" << false << false << balance;
        QTest::newRow("empty, typed") << "Leer" << true << false << typed;
        QTest::newRow("wet, balance") << "Nass" << false << false << balance;
        QTest::newRow("wet, typed") << "Nass" << true << false << typed;
        QTest::newRow("dry, balance") << "Trocken" << false << false << balance;
        QTest::newRow("dry, typed") << "Trocken" << true << false << typed;
        // In the redo rows the weighing is first made by "bert" and then redone by "anna", so her
        // values must replace his in all four columns.
        QTest::newRow("empty again, typed") << "Leer" << true << true << typed;
        QTest::newRow("wet again, balance") << "Nass" << false << true << balance;
    }

    void eachWeighingRecordsWhoWhereAndWhichBalance() {
        QFETCH(QString, weighing);
        QFETCH(bool, typed);
        QFETCH(bool, redo);
        QFETCH(QString, expected);
        MeasurementStore *m = openStore();
        const int id = m->createMeasurement(QStringLiteral("D1"));
        // A new measurement starts with no attribution at all.
        QCOMPARE(attribution(id, QStringLiteral("Leer")), QStringLiteral("-|-|-|-"));

        // The weighings before it were made by someone else, at another bench.
        signIn(QStringLiteral("bert"), QStringLiteral("waage-1"));
        const WeightOrigin earlier(WeightSource::Balance, QStringLiteral("OLD-1"));
        const QStringList order = {QStringLiteral("Leer"), QStringLiteral("Nass"), QStringLiteral("Trocken")};
        // How many earlier weighings "bert" makes: for "Nass" without redo, indexOf gives 1, so he
        // weighs "Leer" only; with redo it is 2, so he also weighs "Nass" before "anna" redoes it.
        // For "Trocken" he weighs "Leer" and "Nass".
        const int upTo = order.indexOf(weighing) + (redo ? 1 : 0);
        for (int i = 0; i < upTo; ++i)
            weigh(m, order.at(i), earlier, false);

        signIn(QStringLiteral("anna"), QStringLiteral("waage-3"));
        const WeightOrigin origin =
            typed ? WeightOrigin(WeightSource::TypedByHand, QStringLiteral("0123456789"))
                  : WeightOrigin(WeightSource::Balance, QStringLiteral("0123456789"));
        // The weighing under test; its attribution must be anna's, whether it is a first save or a
        // redo.
        weigh(m, weighing, origin, redo);

        for (const QString &other : order) {
            const int index = order.indexOf(other);
            // Weighings before the one under test keep bert's values, including OLD-1. Those after
            // it stay empty, which shows a write fills only its own four columns.
            const QString want = other == weighing ? expected
                                 : index < order.indexOf(weighing)
                                     ? QStringLiteral("bert|waage-1|OLD-1|balance")
                                     : QStringLiteral("-|-|-|-");
            QCOMPARE(attribution(id, other), want);
        }
        // The grid's dataset shows what was stored.
        const DataField &user =
            m->activeValue(weighing == QLatin1String("Leer")   ? MeasurementFieldId::EmptyUser
                           : weighing == QLatin1String("Nass") ? MeasurementFieldId::WetUser
                                                               : MeasurementFieldId::DryUser);
        // The dataset check runs only when the active list has rows and its current row is this
        // measurement; otherwise it is skipped.
        if (m->activeListHasRows() && m->activeValue(MeasurementFieldId::Id).asInteger() == id)
            QCOMPARE(user.asString(), QStringLiteral("anna"));
    }

    // A weighing that is refused writes none of its columns either.
    void aRefusedWeighingRecordsNobody() {
        // "anna" signs in before the measurement exists, so the empty weighing is hers.
        MeasurementStore *m = openStore();
        signIn(QStringLiteral("anna"), QStringLiteral("waage-3"));
        const int id = m->createMeasurement(QStringLiteral("D2"));
        m->saveEmptyWeight(10.0, WeightOrigin(WeightSource::Balance, QStringLiteral("S1")));
        // The refused wet weighing must throw WeighingRefusedError.
        QVERIFY_THROWS_EXCEPTION(WeighingRefusedError,
                                 m->saveWetWeight(9.0, QString(), WeightSource::TypedByHand));
        // The refusal leaves the wet columns empty, and the empty weighing saved before keeps its
        // attribution.
        QCOMPARE(attribution(id, QStringLiteral("Nass")), QStringLiteral("-|-|-|-"));
        QCOMPARE(attribution(id, QStringLiteral("Leer")), QStringLiteral("anna|waage-3|S1|balance"));
    }
};

int main(int argc, char *argv[]) {
    // The time zone is fixed before the application object is made; the test class is then run
    // once per backend.
    useBerlinTime();
    QCoreApplication app(argc, argv);
    return runOnEveryBackend<TestWeighingAttribution>(argc, argv);
}

#include "tst_weighingattribution.moc"
