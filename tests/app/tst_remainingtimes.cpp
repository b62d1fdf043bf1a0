// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "store/FieldFormats.h"
#include "store/MeasurementStore.h"
#include "support/Clock.h"
#include "support/DateTimeHelpers.h"
#include "tests/app/ProgramHome.h"
#include "tests/app/ProgramTest.h"

#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// The one-second tick counts down the remaining times that can be seen: the rows on screen and
// the current one; a row scrolled into view shows its time at once. The real main window on the
// offscreen platform over a real SQLite file with more active rows than fit on the screen.
class TestRemainingTimes : public ProgramTest {
    Q_OBJECT

    static constexpr int kRows = 200;

    // A wall clock that stands where the test puts it.
    class SetClock final : public Clock {
    public:
        QDateTime now() const override { return at; }
        quint32 tickCount() const override { return 0; }
        QDateTime at = QDateTime::currentDateTime();
    };

    QTemporaryDir _home;
    std::shared_ptr<SetClock> _clock;

    QString remaining(int row) const {
        return _store->activeModel()->dataSet()->displayText(row, _store->remainingTime().index());
    }

private slots:
    void initTestCase() {
        QVERIFY(prepareProgramHome(_home));
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("check"));
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO Measurement (ID, Barcode_schale, Startzeit, Leergewicht, "
                                      "Wiegezeit, Status) VALUES (?,?,?,?,?,2)"));
        // Weighed empty 20 s apart within the last 67 minutes: each waits for its wet weight, with
        // time left of the 90 minutes before it.
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 1; i <= kRows; ++i) {
            const OleDateTime weighed = daysFromDateTime(now.addSecs(-20 * i));
            for (const QVariant &v : QVariantList{i, QStringLiteral("R%1").arg(i), sqlDateTimeText(weighed),
                                                  10.0, sqlDateTimeText(weighed)})
                insert.addBindValue(v);
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
        QVERIFY(db.commit());
    }

    void init() {
        startProgram();
        _clock = std::make_shared<SetClock>();
        _store->setClock(_clock);
        QCOMPARE(_store->activeModel()->dataSet()->recordCount(), kRows);
    }

    void cleanup() {
        if (_store)
            _store->setClock(nullptr);
        stopProgram();
    }

    void cleanupTestCase() { QSqlDatabase::removeDatabase(QStringLiteral("check")); }

    // Rows on screen count on; rows below the screen wait until they are scrolled into view,
    // where they show the time of that moment without waiting for the next tick.
    void rowsOnScreenCountDown() {
        GridTableView *grid = _form->activeView;
        grid->scrollToTop();
        _form->tick();
        const int lastShown = grid->rowAt(grid->viewport()->height() - 1);
        QVERIFY2(lastShown > 0 && lastShown < kRows - 20, qPrintable(QString::number(lastShown)));
        const int below = kRows - 1;
        QVERIFY(_store->activeModel()->dataSet()->currentRow() <= lastShown);
        const QString shownBefore = remaining(0);
        const QString belowBefore = remaining(below);
        QVERIFY(!shownBefore.isEmpty() && !belowBefore.isEmpty());

        _clock->at = _clock->at.addSecs(125);
        _form->tick();
        QVERIFY2(remaining(0) != shownBefore, qPrintable(remaining(0)));
        QCOMPARE(remaining(below), belowBefore);

        grid->scrollToBottom();
        QVERIFY(grid->rowAt(grid->viewport()->height() - 1) == below || grid->rowAt(0) <= below);
        const QString belowNow = remaining(below);
        QVERIFY2(belowNow != belowBefore, qPrintable(belowNow));
        // What every row computed afresh shows.
        _store->activeModel()->dataSet()->recalculateAll();
        QCOMPARE(remaining(below), belowNow);
    }

    // A hidden window counts on the current row alone, which a weighing window shows.
    void hiddenWindowCountsTheCurrentRow() {
        DataSet *dataSet = _store->activeModel()->dataSet();
        dataSet->moveTo(kRows / 2);
        const int current = dataSet->currentRow();
        QVERIFY(current > 0);
        _form->hide();
        const QString currentBefore = remaining(current);
        const QString otherBefore = remaining(0);
        _clock->at = _clock->at.addSecs(125);
        _form->tick();
        QVERIFY2(remaining(current) != currentBefore, qPrintable(remaining(current)));
        QCOMPARE(remaining(0), otherBefore);
    }

    // Sorted by the remaining time, every row counts on, so that the order stays right.
    void sortedByRemainingTimeCountsEveryRow() {
        DataSet *dataSet = _store->activeModel()->dataSet();
        dataSet->setSortOrder(_store->remainingTime().fieldName(), Qt::AscendingOrder);
        _form->activeView->scrollToTop();
        const int last = dataSet->recordCount() - 1;
        const QString lastBefore = remaining(last);
        _clock->at = _clock->at.addSecs(125);
        _form->tick();
        QVERIFY2(remaining(last) != lastBefore, qPrintable(remaining(last)));
    }
};

QTEST_MAIN(TestRemainingTimes)
#include "tst_remainingtimes.moc"
