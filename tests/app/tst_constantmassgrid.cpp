// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "store/FieldFormats.h"
#include "store/MeasurementStore.h"
#include "store/MethodCatalog.h"
#include "support/MessageService.h"
#include "tests/app/ProgramHome.h"
#include "tests/app/ProgramTest.h"
#include "tests/store/StoreFixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// The active list of the real main window (offscreen, over a real SQLite file) with a dish dried
// to constant mass: its next step says it needs another dry weighing and from when, its remaining
// time counts to then, and a scan before then is refused with that message, no window opened. A
// dish without the rule beside it keeps today's step and time.
class TestConstantMassGrid : public ProgramTest {
    Q_OBJECT

    QTemporaryDir _home;
    std::shared_ptr<FixedClock> _clock;
    std::shared_ptr<ScriptedMessageService> _messages = std::make_shared<ScriptedMessageService>();
    const QDateTime _now{QDate(2026, 3, 10), QTime(10, 0)};

    void programMade() override { setMessageService(_messages); }

    // The grid's text of `field` in the row of `barcode`.
    QString shown(const QString &barcode, const DataField &field) const {
        const DataSet *dataSet = _store->activeModel()->dataSet();
        const int barcodeIndex = _store->activeValue(MeasurementFieldId::Barcode).index();
        for (int row = 0; row < dataSet->recordCount(); ++row)
            if (dataSet->displayText(row, barcodeIndex) == barcode)
                return dataSet->displayText(row, field.index());
        return QStringLiteral("<no row>");
    }

private slots:
    void initTestCase() {
        QVERIFY(prepareProgramHome(_home));
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("check"));
        DryingMethod method;
        method.set(MethodField::Name, QStringLiteral("Boden 105"));
        for (const MethodField time : {MethodField::T1, MethodField::T2, MethodField::T3})
            method.set(time, 90.0);
        method.set(MethodField::Replicates, 1);
        method.set(MethodField::ConstantMassMaxChange, 0.5);
        method.set(MethodField::ConstantMassUnit, QStringLiteral("mg"));
        method.set(MethodField::ConstantMassMinutes, 30.0);
        MethodCatalog(db).add(method);
        const OleDateTime now = daysFromDateTime(_now);
        const double minute = 1.0 / (24 * 60);
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO Measurement (ID, Barcode_schale, Startzeit, Leergewicht, Wiegezeit, Probename, "
            "Nassgewicht, Nasszeit, Trockengewicht, Trockenzeit, Methode, Status) VALUES "
            "(?,?,?,?,?,?,?,?,?,?,?,3)"));
        // Dried to constant mass, weighed dry once 10 minutes ago; and one without a method.
        const QVariant null(QMetaType(QMetaType::QString));
        const QList<QVariantList> rows{
            {1, "K1", sqlDateTimeText(now - 200 * minute), 10.0, sqlDateTimeText(now - 200 * minute), "Boden",
             20.0, sqlDateTimeText(now - 190 * minute), 12.0, sqlDateTimeText(now - 10 * minute),
             "Boden 105"},
            {2, "K2", sqlDateTimeText(now - 100 * minute), 10.0, sqlDateTimeText(now - 100 * minute), "Mais",
             20.0, sqlDateTimeText(now - 90 * minute), null, null, null}};
        for (const QVariantList &row : rows) {
            for (const QVariant &value : row)
                insert.addBindValue(value);
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
        QSqlQuery series(db);
        QVERIFY(
            series.exec(QStringLiteral("INSERT INTO DryWeighing (MeasurementID, Weight, WeighedAt, Source) "
                                       "VALUES (1, 12.0, '%1', 'balance')")
                            .arg(sqlDateTimeText(now - 10 * minute))));
    }

    void init() {
        startProgram();
        _clock = std::make_shared<FixedClock>(_now);
        _store->setClock(_clock);
        _store->activeModel()->dataSet()->recalculateAll();
    }

    void cleanup() {
        if (_store)
            _store->setClock(nullptr);
        stopProgram();
        _messages->errors.clear();
    }

    void cleanupTestCase() { QSqlDatabase::removeDatabase(QStringLiteral("check")); }

    void nextStepSaysAnotherDryWeighingAndWhen() {
        QCOMPARE(shown(QStringLiteral("K1"), _store->nextStep()),
                 QStringLiteral("Trockengewicht erneut ab 10:20"));
        QCOMPARE(shown(QStringLiteral("K1"), _store->remainingTime()), QStringLiteral("20m, 0s"));
        QCOMPARE(shown(QStringLiteral("K2"), _store->nextStep()), QStringLiteral("Trockengewicht"));
        // A day (T2) after its empty weighing 100 minutes ago.
        QVERIFY(shown(QStringLiteral("K2"), _store->remainingTime()).startsWith(QStringLiteral("22h, ")));
        _form->activeView->resizeColumnsToContents();
        _form->grab().save(QDir::temp().filePath(QStringLiteral("quarvel-constant-mass-grid.png")));
        // Overdue, the time counts below zero as any step's does.
        _clock->set(_now.addSecs(25 * 60));
        _form->tick();
        QCOMPARE(shown(QStringLiteral("K1"), _store->remainingTime()), QStringLiteral("-5m, 0s"));
    }

    // The scan of a dish that is not due yet opens no window: the technician reads when it is.
    void scanBeforeTheIntervalIsRefused() {
        _form->openNextStep(QStringLiteral("K1"));
        QCOMPARE(_messages->errors.size(), 1);
        QVERIFY2(_messages->errors[0].contains(QStringLiteral("K1")) &&
                     _messages->errors[0].contains(QStringLiteral("10:20")),
                 qPrintable(_messages->errors[0]));
        QVERIFY(!QApplication::activeModalWidget());
        QSqlQuery count(QSqlDatabase::database(QStringLiteral("check")));
        QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM DryWeighing")) && count.next());
        QCOMPARE(count.value(0).toInt(), 1);
    }
};

QTEST_MAIN(TestConstantMassGrid)
#include "tst_constantmassgrid.moc"
