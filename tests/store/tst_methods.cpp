// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/WindowTexts.h"
#include "store/MeasurementStore.h"
#include "store/MethodCatalog.h"
#include "store/StoreTexts.h"
#include "support/MessageService.h"
#include "tests/common/TestSupport.h"
#include "tests/store/StoreFixture.h"

#include <QProcess>
#include <QtTest>

// Drying methods on a real SQLite file and the real PostgreSQL server: methods that contradict
// themselves are refused before anything is written, a method round-trips through the catalogue
// and through `quarvel-admin method` as a real process with an audit row per change, and a
// measurement with a method counts its remaining time with the method's step times and is judged
// by its plausible ranges, while one without keeps config.ini's times and today's judgement.
class TestMethods : public QObject {
    Q_OBJECT

public:
    // Each instance is bound to one backend for its whole life, and the test database is opened
    // against that same backend; the object name gets the backend's name appended, so the
    // instances for different backends carry distinct names.
    explicit TestMethods(Backend backend)
        : _backend(backend)
        , _db(backend) {
        setObjectName(QStringLiteral("TestMethods_") + backendName(backend));
    }

private:
    Backend _backend;
    TestDatabase _db;
    // Temporary directory passed to the admin tool as QUARVEL_HOME, so each spawned process looks
    // for its home there and not in the real user's environment.
    QTemporaryDir _home;
    // Handed to every store as a fixed clock, so the remaining time that the step-time test
    // compares is the same on every run.
    const QDateTime _nowDateTime{QDate(2026, 3, 10), QTime(10, 0)};

    // Audit identity for every catalogue change made in-process; its user name is what the
    // round-trip test later reads back from AuditTrail.UserName.
    static AuditContext supervisor() {
        AuditContext who;
        who.user = QStringLiteral("chefin");
        who.workstation = QStringLiteral("labor-2");
        return who;
    }

    // A sound method: cereals at 130 °C, 90/60/30 minutes, dry matter 80-95 %.
    static DryingMethod cereals() {
        // Every field here lies inside the catalogue's checks, which the refusal test asserts
        // first; each refusal row then breaks exactly one field of this method.
        DryingMethod method;
        method.set(MethodField::Name, QStringLiteral("Getreide 130"));
        method.set(MethodField::T1, 90.0);
        method.set(MethodField::T2, 60.0);
        method.set(MethodField::T3, 30.0);
        method.set(MethodField::Temperature, 130.0);
        method.set(MethodField::DryMatterMin, 80.0);
        method.set(MethodField::DryMatterMax, 95.0);
        method.set(MethodField::Replicates, 2);
        method.set(MethodField::RepeatabilityLimit, 0.2);
        return method;
    }

    // Translator given to methodProblemText: it looks a problem key up among the store's built-in
    // strings.
    static QString storeText(const QString &key) { return builtInString(storeTextSection(), key); }

    // Returns the first column of every result row as text. An SQL error calls qFatal, which ends
    // the whole test program instead of failing a single check.
    QStringList column(const QString &sql) {
        QSqlQuery query(_db.db());
        if (!query.exec(sql))
            qFatal("%s", qPrintable(query.lastError().text()));
        QStringList values;
        while (query.next())
            values << query.value(0).toString();
        return values;
    }

    // Fingerprint of the Method table plus the audit trail, joined by '#'; refusal tests compare
    // it before and after to prove nothing was written. The COALESCE calls matter because || with
    // NULL yields NULL on both SQLite and PostgreSQL, which would blank the whole row.
    QString everythingStored() {
        return column(QStringLiteral(
                          "SELECT Name || '|' || T1 || '|' || COALESCE(CAST(DryMatterMin AS TEXT), '') "
                          "FROM Method ORDER BY Name"))
                   .join(QLatin1Char('\n')) +
               QLatin1Char('#') +
               column(
                   QStringLiteral("SELECT Action || '|' || COALESCE(Field, '') FROM AuditTrail ORDER BY ID"))
                   .join(QLatin1Char('\n'));
    }

    // Runs the admin executable at the path given by the QUARVEL_ADMIN macro, always appending
    // German output and this backend's connection string. Closing stdin means a prompt reads
    // end-of-input instead of hanging. A run longer than 120000 ms (two minutes) aborts the
    // program; otherwise the exit code and UTF-8 stdout and stderr are returned.
    ToolRun adminTool(const QStringList &arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUARVEL_HOME"), _home.path());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUARVEL_ADMIN),
                      arguments + QStringList{"--language", "de", "--connection", _db.connectionString()});
        process.closeWriteChannel();
        if (!process.waitForFinished(120000))
            qFatal("quarvel-admin did not finish");
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Store set up like the application's, but with the fixed clock installed before the store is
    // opened.
    std::unique_ptr<MeasurementStore> openStore() {
        auto store = std::make_unique<MeasurementStore>();
        store->setClock(std::make_shared<FixedClock>(_nowDateTime));
        store->setConnectionString(_db.connectionString());
        store->open();
        store->updateStrings();
        return store;
    }

private slots:
    // QtTest calls init before every test function and every data row, so each starts with a
    // freshly created database and a scripted message service. Worked: 0.0625 days × 1440 minutes
    // = 90 minutes.
    void init() {
        _db.create();
        setMessageService(std::make_shared<ScriptedMessageService>());
        // T1 90 minutes, T2 and T3 one day.
        MeasurementStore::setConfigFile(std::make_shared<TestConfig>(0.0625, 1, 1));
    }

    // Clears both process-wide settings, so nothing scripted leaks into the next test function or
    // into the next backend's run.
    void cleanup() {
        setMessageService(nullptr);
        MeasurementStore::setConfigFile(nullptr);
    }

    // The field travels as an int because the column is declared as int; the test casts it back to
    // MethodField. Each row names the problem key that the single broken field must raise. For
    // example, a 65-character name is refused, and an inch-type unit such as "g" is refused where
    // "mg" and "%" are accepted elsewhere in this file.
    void contradictingMethodsAreRefused_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("problem");
        const auto row = [](const char *name, MethodField field, const QVariant &value, const char *problem) {
            QTest::newRow(name) << int(field) << value << QString::fromLatin1(problem);
        };
        row("empty name", MethodField::Name, QString(), "strMETHOD_INVALID_NAME");
        row("blank at the end", MethodField::Name, QStringLiteral("Getreide "), "strMETHOD_INVALID_NAME");
        row("name too long", MethodField::Name, QString(65, QLatin1Char('x')), "strMETHOD_INVALID_NAME");
        row("no T2", MethodField::T2, QVariant(), "strMETHOD_REQUIRED");
        row("negative T3", MethodField::T3, -1.0, "strMETHOD_NEGATIVE");
        row("T1 not finite", MethodField::T1, qInf(), "strMETHOD_NOT_A_NUMBER");
        row("dry matter min above max", MethodField::DryMatterMin, 96.0, "strMETHOD_MIN_ABOVE_MAX");
        row("dry matter over 100", MethodField::DryMatterMax, 100.5, "strMETHOD_OUTSIDE_PERCENT");
        row("water content below 0", MethodField::WaterContentMin, -0.1, "strMETHOD_OUTSIDE_PERCENT");
        row("no replicate", MethodField::Replicates, 0, "strMETHOD_REPLICATES");
        row("half a replicate", MethodField::Replicates, 1.5, "strMETHOD_REPLICATES");
        row("negative repeatability", MethodField::RepeatabilityLimit, -0.1, "strMETHOD_NEGATIVE");
        row("sample mass of 0", MethodField::MinSampleMass, 0.0, "strMETHOD_NOT_POSITIVE");
        row("below absolute zero", MethodField::Temperature, -300.0, "strMETHOD_BELOW_ABSOLUTE_ZERO");
        row("constant mass without unit", MethodField::ConstantMassMaxChange, 1.0,
            "strMETHOD_CONSTANT_MASS_INCOMPLETE");
        row("constant-mass unit without change", MethodField::ConstantMassUnit, QStringLiteral("mg"),
            "strMETHOD_CONSTANT_MASS_INCOMPLETE");
        row("constant-mass interval without change", MethodField::ConstantMassMinutes, 30.0,
            "strMETHOD_CONSTANT_MASS_INCOMPLETE");
        row("unknown unit", MethodField::ConstantMassUnit, QStringLiteral("g"), "strMETHOD_UNIT");
    }

    // Checking the untouched method first means any key found afterwards comes from the one
    // changed field. contains is used rather than equality, because a single change may raise more
    // than one problem.
    void contradictingMethodsAreRefused() {
        QFETCH(int, field);
        QFETCH(QVariant, value);
        QFETCH(QString, problem);
        QVERIFY(methodProblems(cereals()).isEmpty());
        DryingMethod method = cereals();
        method.set(MethodField(field), value);
        const QVector<MethodProblem> problems = methodProblems(method);
        QStringList keys;
        for (const MethodProblem &found : problems)
            keys << found.key;
        QVERIFY2(keys.contains(problem), qPrintable(keys.join(QLatin1Char(','))));
        // Each problem says in words which field is wrong, with no place left unfilled.
        for (const MethodProblem &found : problems) {
            const QString text = methodProblemText(found, &TestMethods::storeText);
            QVERIFY2(!text.isEmpty() && !text.contains(QStringLiteral("%1")), qPrintable(text));
        }
        // The catalogue must refuse with the very problem list that methodProblems reported, and
        // the fingerprint proves that neither a Method row nor an audit row was written.
        const QString before = everythingStored();
        MethodCatalog catalog(_db.db(), supervisor());
        try {
            catalog.add(method);
            QFAIL("a contradicting method was stored");
        } catch (const MethodCatalogError &error) {
            QCOMPARE(error.reason(), MethodCatalogError::Reason::Invalid);
            QCOMPARE(error.problems(), problems);
        }
        QCOMPARE(everythingStored(), before);
    }

    // list returns methods ordered so that "Boden 105" comes before "Getreide 130", and fills
    // createdAt on its own. The edit both clears a field, by setting it to a null QVariant, and
    // changes T2.
    void methodsRoundTripWithAuditRows() {
        MethodCatalog catalog(_db.db(), supervisor());
        DryingMethod soil = cereals();
        soil.set(MethodField::Name, QStringLiteral("Boden 105"));
        soil.set(MethodField::ConstantMassMaxChange, 0.1);
        soil.set(MethodField::ConstantMassUnit, QStringLiteral("%"));
        soil.set(MethodField::ConstantMassMinutes, 60.0);
        catalog.add(cereals());
        catalog.add(soil);
        const QVector<DryingMethod> listed = catalog.list();
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed[0].values, soil.values);
        QCOMPARE(listed[1].values, cereals().values);
        QVERIFY(!listed[0].createdAt.isEmpty());

        DryingMethod changed = cereals();
        changed.set(MethodField::DryMatterMax, QVariant());
        changed.set(MethodField::T2, 75.0);
        catalog.edit(changed);
        QCOMPARE(catalog.find(QStringLiteral("Getreide 130"))->values, changed.values);
        // Saved twice alike, nothing changes and nothing is recorded.
        catalog.edit(changed);
        // Exactly three audit rows, one per real change: the repeated identical edit adds none.
        // Field holds the method's name.
        QCOMPARE(column(QStringLiteral(
                     "SELECT Action || '|' || Field || '|' || UserName FROM AuditTrail ORDER BY ID")),
                 (QStringList{"method-add|Getreide 130|chefin", "method-add|Boden 105|chefin",
                              "method-edit|Getreide 130|chefin"}));
        // Old and new values are stored as text containing name=value; pairs, so the edit row
        // shows T2 going from 60 to 75.
        const QStringList edit = column(QStringLiteral(
            "SELECT OldValue || '>' || NewValue FROM AuditTrail WHERE Action = 'method-edit'"));
        QVERIFY2(edit.value(0).contains(QStringLiteral("T2=60;")) &&
                     edit.value(0).contains(QStringLiteral("T2=75;")),
                 qPrintable(edit.value(0)));

        // A duplicate name is refused with NameTaken. Editing a name that the catalogue does not
        // hold also throws.
        try {
            catalog.add(cereals());
            QFAIL("a second method of the same name was stored");
        } catch (const MethodCatalogError &error) {
            QCOMPARE(error.reason(), MethodCatalogError::Reason::NameTaken);
        }
        DryingMethod unknown = cereals();
        unknown.set(MethodField::Name, QStringLiteral("Heu"));
        QVERIFY_THROWS_EXCEPTION(MethodCatalogError, catalog.edit(unknown));
    }

    // An empty option value ("--water-content-max" "") clears that field, and "180.5" uses a
    // decimal point. list prints a header line with one tab-separated column per method field,
    // then one line per method.
    void adminToolAddsListsAndEditsMethods() {
        ToolRun run =
            adminTool({"method", "add", "Futter 103", "--t1", "60", "--t2", "240", "--t3", "15",
                       "--water-content-min", "5", "--water-content-max", "20", "--constant-mass-max-change",
                       "2", "--constant-mass-unit", "mg", "--constant-mass-minutes", "60"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QStringLiteral("Futter 103")), qPrintable(run.out));
        run = adminTool({"method", "edit", "Futter 103", "--t2", "180.5", "--water-content-max", ""});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        run = adminTool({"method", "list"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        const QStringList lines = run.out.trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].split(QLatin1Char('\t')).size(), int(kMethodFieldCount));
        // Column order follows the field order. Water content min is 5 and water content max is
        // now empty. One field that was never passed on the command line still lists as 1.
        QCOMPARE(lines[1].split(QLatin1Char('\t')), (QStringList{"Futter 103", "60", "180.5", "15", "", "",
                                                                 "", "5", "", "", "1", "", "2", "mg", "60"}));
        QCOMPARE(column(QStringLiteral("SELECT Action || '|' || Field FROM AuditTrail ORDER BY ID")),
                 (QStringList{"method-add|Futter 103", "method-edit|Futter 103"}));
    }

    // Refused content exits with 1, and the stderr text names the field by its German label. A
    // malformed call (unknown option, missing name) exits with 2 and mentions the call itself. A
    // decimal comma such as "1,5" is not accepted as a number, even though the output language is
    // German.
    void adminToolRefusesClearly_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("min above max")
            << QStringList{"method", "add",
                           "X",      "--t1",
                           "1",      "--t2",
                           "1",      "--t3",
                           "1",      "--dry-matter-min",
                           "60",     "--dry-matter-max",
                           "50"}
            << 1 << "„Trockensubstanz min. (%)“ ist größer als „Trockensubstanz max. (%)“";
        QTest::newRow("no step times") << QStringList{"method", "add", "X"} << 1 << "„T1 (min)“ fehlt";
        QTest::newRow("not a number")
            << QStringList{"method", "add", "X", "--t1", "1,5", "--t2", "1", "--t3", "1"} << 1
            << "„T1 (min)“ ist keine Zahl";
        QTest::newRow("name taken") << QStringList{"method", "add", "Getreide 130", "--t1", "1",
                                                   "--t2",   "1",   "--t3",         "1"}
                                    << 1 << "gibt es schon";
        QTest::newRow("unknown method") << QStringList{"method", "edit", "Heu", "--t1", "5"} << 1 << "Heu";
        QTest::newRow("unknown option")
            << QStringList{"method", "add", "X", "--colour", "red"} << 2 << "Aufruf";
        QTest::newRow("no name") << QStringList{"method", "add"} << 2 << "Aufruf";
    }

    // A method named "Getreide 130" is stored first, so the "name taken" row meets a real clash.
    // Every refused run must leave the fingerprint untouched.
    void adminToolRefusesClearly() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        MethodCatalog(_db.db(), supervisor()).add(cereals());
        const QString before = everythingStored();
        const ToolRun run = adminTool(arguments);
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        QCOMPARE(everythingStored(), before);
    }

    // Status 3 waits T2 from the empty weighing; the dry weight of 19 g over 10 g dish and 20 g wet
    // weight is 90 % dry matter, inside today's limits and outside 80-85 %.
    void methodDecidesStepTimesAndPlausibility_data() {
        // Worked: without a method, T2 comes from config.ini as 1 day, giving "1d, 0h, 0m, 0s".
        // With the method, its own T2 of 90 minutes gives "1h, 30m, 0s".
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<int>("outcome");
        QTest::newRow("no method: config.ini and today's judgement")
            << QString() << "1d, 0h, 0m, 0s" << int(DryWeightSaveResult::Finished);
        QTest::newRow("method: its T2 and its range")
            << "Getreide 130"
            << "1h, 30m, 0s" << int(DryWeightSaveResult::Implausible);
    }

    // Narrowing the maximum to 85 % makes the computed (19 − 10) / (20 − 10) = 90 % fall outside
    // the method's range, while it still passes without a method. T2 is set to 90 minutes so that
    // the remaining time matches the expected string.
    void methodDecidesStepTimesAndPlausibility() {
        QFETCH(QString, method);
        QFETCH(QString, remaining);
        QFETCH(int, outcome);
        DryingMethod narrow = cereals();
        narrow.set(MethodField::DryMatterMax, 85.0);
        // 90 minutes are 0.0625 days, exactly as a double holds them.
        narrow.set(MethodField::T2, 90.0);
        MethodCatalog(_db.db(), supervisor()).add(narrow);
        const std::unique_ptr<MeasurementStore> store = openStore();
        // The store sees the method that the catalogue wrote over its own connection.
        QCOMPARE(store->methods().size(), 1);
        const int id = store->createMeasurement(QStringLiteral("S1"));
        QVERIFY(store->selectMeasurement(QStringLiteral("S1")));
        store->saveEmptyWeight(10.0);
        // The short overload stores no method. The long one names the method and the weight's
        // source.
        if (method.isEmpty())
            store->saveWetWeight(20.0, QStringLiteral("Weizen 7"));
        else
            store->saveWetWeight(20.0, QStringLiteral("Weizen 7"), method, WeightSource::Balance);
        // The Methode column stays NULL when no method was given.
        QCOMPARE(_db.column(id, QStringLiteral("Methode")), method.isEmpty() ? QVariant() : QVariant(method));
        // Computed as the saved row is read back.
        QCOMPARE(store->remainingTime().asString(), remaining);
        // Only the method row is judged implausible.
        const DryWeightSaveResult dry = store->saveDryWeight(19.0);
        QCOMPARE(int(dry.outcome), outcome);
        if (method.isEmpty()) {
            QVERIFY(dry.problems.isEmpty());
        } else {
            QCOMPARE(dry.problems.size(), 1);
            // The single problem line starts with a tab, shows the dry matter with two decimals
            // ("90.00") and names the method.
            QVERIFY2(dry.problems[0].startsWith(QLatin1Char('\t')) &&
                         dry.problems[0].contains(QStringLiteral("90.00")) &&
                         dry.problems[0].contains(method),
                     qPrintable(dry.problems[0]));
            // An implausible dry weight leaves the measurement at status 3 instead of moving it
            // on.
            QCOMPARE(_db.column(id, QStringLiteral("Status")).toInt(), 3);
        }
        // The sample's name remembers its method for the next dish.
        QCOMPARE(store->lastMethodOfSample(QStringLiteral("Weizen 7")), method);
        // A sample that has never been weighed has no remembered method and yields an empty
        // string.
        QCOMPARE(store->lastMethodOfSample(QStringLiteral("Roggen")), QString());
    }
};

// The time zone is fixed before the application object is built, so date and time handling does
// not depend on the machine's local zone. runOnEveryBackend receives the command-line arguments,
// and its result becomes the program's exit code.
int main(int argc, char *argv[]) {
    useBerlinTime();
    QCoreApplication app(argc, argv);
    return runOnEveryBackend<TestMethods>(argc, argv);
}

#include "tst_methods.moc"
