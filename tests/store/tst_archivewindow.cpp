// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MeasurementStore.h"
#include "store/StoreExceptions.h"
#include "tests/store/StoreFixture.h"

#include <QAbstractItemModelTester>
#include <QtTest>

#include <algorithm>
#include <memory>

// The archive as a window over its result: a few thousand finished measurements seen through a
// window of 40 rows read 10 at a time, which shows the faults a million rows would. Moving, jumping,
// locating, editing, deleting, the optimistic check and sorting by the database, at the start, in
// the middle and at the end of the result. Qt's model tester watches the grid's model through
// every case: each change of the rows is announced before it is made.
class TestArchiveWindow : public QObject {
    Q_OBJECT

public:
    explicit TestArchiveWindow(Backend backend)
        : _backend(backend)
        , _db(backend) {
        setObjectName(QStringLiteral("TestArchiveWindow_") + backendName(backend));
    }

private:
    static constexpr int kRows = 3000;
    static constexpr int kWindow = 40;
    static constexpr int kBatch = 10;

    Backend _backend;
    TestDatabase _db;
    std::shared_ptr<ScriptedMessageService> _messages;
    std::unique_ptr<MeasurementStore> _module;
    std::unique_ptr<QAbstractItemModelTester> _tester;
    DataSet *_archive = nullptr;
    // Every row's ID with the values the tests sort by, in the dataset's order.
    struct Stored {
        int id;
        QVariant name;
        QVariant weight;
    };
    QVector<Stored> _rows;

    int idAt() const { return _archive->fieldByName(QStringLiteral("ID"))->asInteger(); }

    void openArchive() {
        _module = std::make_unique<MeasurementStore>();
        _module->setConnectionString(_db.connectionString());
        _module->openConnection();
        _archive = &_module->archive();
        _archive->setWindowed(kWindow, kBatch, QStringLiteral("Startzeit"));
        QueryParameters &p = _archive->parameters();
        p.setValue(0, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
        p.setValue(1, QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
        p.setValue(2, 0);
        p.setValue(3, 999999999);
        p.setValue(4, QStringLiteral("%"));
        p.setValue(5, QStringLiteral("%"));
        // Watching from before the first rows come.
        _tester = std::make_unique<QAbstractItemModelTester>(
            _module->archiveModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        _archive->open();
        QVERIFY(_archive->windowed());
    }

    int idColumn() const { return _archive->fieldByName(QStringLiteral("ID"))->index(); }

    // Every held row's number in the row header is its place in `order`, from 1.
    void checkRowNumbers(const QList<int> &order) {
        const DataSetModel *model = _module->archiveModel();
        QVERIFY(model->rowCount() > 0);
        for (int row = 0; row < model->rowCount(); ++row) {
            const int id = model->index(row, idColumn()).data().toInt();
            QCOMPARE(model->headerData(row, Qt::Vertical).toLongLong(), order.indexOf(id) + 1);
        }
    }

    // Counts the rows before the window in steps of seven; the number of steps it took.
    int countRowNumbers() {
        int steps = 1;
        while (!_archive->countPositions(7))
            ++steps;
        return steps;
    }

    // The IDs met by moving with Next from the current row to the end, the window never larger
    // than its bound.
    QList<int> walkForward() {
        QList<int> ids;
        int guard = 0;
        for (;;) {
            ids << idAt();
            const int before = idAt();
            _archive->next();
            if (_archive->recordCount() > kWindow)
                return {-1};
            if (idAt() == before || ++guard > 2 * kRows)
                break;
        }
        return ids;
    }

    QList<int> walkBackward() {
        QList<int> ids;
        int guard = 0;
        for (;;) {
            ids << idAt();
            const int before = idAt();
            _archive->moveTo(_archive->currentRow() - 1);
            if (_archive->recordCount() > kWindow)
                return {-1};
            if (idAt() == before || ++guard > 2 * kRows)
                break;
        }
        return ids;
    }

    QList<int> datasetOrder() const {
        QList<int> ids;
        for (const Stored &row : _rows)
            ids << row.id;
        return ids;
    }

    // The order the database is asked for: empty values first, the ID breaking ties, and all of
    // it reversed when descending.
    QList<int> sortedBy(const QString &field, Qt::SortOrder order) const {
        QVector<Stored> rows = _rows;
        const bool byName = field == QLatin1String("Probename");
        std::sort(rows.begin(), rows.end(), [byName](const Stored &a, const Stored &b) {
            const QVariant &x = byName ? a.name : a.weight;
            const QVariant &y = byName ? b.name : b.weight;
            if (x.isValid() != y.isValid())
                return !x.isValid();
            if (x.isValid() && x != y)
                return byName ? x.toString() < y.toString() : x.toDouble() < y.toDouble();
            return a.id < b.id;
        });
        QList<int> ids;
        for (const Stored &row : rows)
            ids << row.id;
        if (order == Qt::DescendingOrder)
            std::reverse(ids.begin(), ids.end());
        return ids;
    }

private slots:
    void initTestCase() {
        _db.create();
        QSqlDatabase db = _db.db();
        db.transaction();
        const OleDateTime start = daysFromDateAndTime(QDate(2025, 6, 1), QTime(8, 0));
        for (int i = 0; i < kRows; ++i) {
            // Start times repeat and do not follow the IDs, so the order needs both.
            QVariantMap row{{QStringLiteral("Barcode_schale"), QStringLiteral("W%1").arg(i)},
                            {QStringLiteral("Status"), 4},
                            {QStringLiteral("Startzeit"), start + ((i * 7) % 1000) / 1440.0}};
            if (i % 7 != 0)
                row.insert(QStringLiteral("Probename"),
                           QStringLiteral("N%1").arg((i * 37) % 50, 2, 10, QChar('0')));
            if (i % 5 != 0)
                row.insert(QStringLiteral("Leergewicht"), ((i * 13) % 100) / 10.0);
            _db.insert(row);
        }
        db.commit();
        QSqlQuery query(db);
        QVERIFY(query.exec(
            QStringLiteral("SELECT ID, Probename, Leergewicht FROM Measurement ORDER BY Startzeit, ID")));
        while (query.next())
            _rows.append({query.value(0).toInt(),
                          query.value(1).isNull() ? QVariant() : QVariant(query.value(1).toString()),
                          query.value(2).isNull() ? QVariant() : QVariant(query.value(2).toDouble())});
        QCOMPARE(_rows.size(), kRows);
    }

    void init() {
        _messages = std::make_shared<ScriptedMessageService>();
        setMessageService(_messages);
        openArchive();
    }

    void cleanup() {
        _tester.reset();
        _module.reset();
        _archive = nullptr;
        setMessageService(nullptr);
    }

    void movingThroughTheWholeResultKeepsTheWindowBounded() {
        QCOMPARE(_archive->recordCount(), kBatch);
        QVERIFY(!_archive->hasRowsBefore());
        QCOMPARE(walkForward(), datasetOrder());
        QVERIFY(!_archive->canFetchMore());
        QVERIFY(_archive->hasRowsBefore());
        QList<int> back = walkBackward();
        std::reverse(back.begin(), back.end());
        QCOMPARE(back, datasetOrder());
        QVERIFY(!_archive->hasRowsBefore());
    }

    void lastAndFirstJumpWithoutReadingBetween() {
        _archive->last();
        QCOMPARE(idAt(), _rows.last().id);
        QVERIFY(_archive->recordCount() <= kBatch);
        QVERIFY(!_archive->canFetchMore());
        QVERIFY(_archive->hasRowsBefore());
        // Backwards from the end, the rows come in order too.
        for (int i = 1; i <= 25; ++i) {
            _archive->moveTo(_archive->currentRow() - 1);
            QCOMPARE(idAt(), _rows.at(kRows - 1 - i).id);
        }
        _archive->first();
        QCOMPARE(idAt(), _rows.first().id);
        QVERIFY(!_archive->hasRowsBefore());
    }

    void locateEditDeleteAndTheOptimisticCheck_data() {
        QTest::addColumn<int>("position");
        QTest::newRow("start") << 0;
        QTest::newRow("middle") << kRows / 2;
        QTest::newRow("end") << -1;
    }

    void locateEditDeleteAndTheOptimisticCheck() {
        QFETCH(int, position);
        if (position < 0)
            position = static_cast<int>(_rows.size()) - 1;
        const int id = _rows.at(position).id;
        DataField *name = _archive->fieldByName(QStringLiteral("Probename"));

        QVERIFY(_archive->locate(QStringLiteral("ID"), id));
        QCOMPARE(idAt(), id);
        QVERIFY(_archive->recordCount() <= kWindow);
        // Located by another field: the first row in the order shown that has the value.
        const QString barcode = _archive->fieldByName(QStringLiteral("Barcode_schale"))->asString();
        _archive->first();
        QVERIFY(_archive->locate(QStringLiteral("Barcode_schale"), barcode));
        QCOMPARE(idAt(), id);

        // An edit is written to its row.
        _archive->edit();
        name->setAsString(QStringLiteral("edited"));
        _archive->post();
        QCOMPARE(_db.column(id, "Probename").toString(), QStringLiteral("edited"));

        // Another workstation changes the row: the next post refuses to overwrite it.
        _db.exec(QStringLiteral("UPDATE Measurement SET Zusatzdaten1 = 'elsewhere' WHERE ID = %1").arg(id));
        _archive->edit();
        name->setAsString(QStringLiteral("mine"));
        try {
            _archive->post();
            QFAIL("the changed row was overwritten");
        } catch (const DatabaseError &error) {
            QCOMPARE(error.fault(), DatabaseFault::Changed);
        }
        _archive->cancel();
        QCOMPARE(_db.column(id, "Probename").toString(), QStringLiteral("edited"));
        QCOMPARE(_db.column(id, "Zusatzdaten1").toString(), QStringLiteral("elsewhere"));

        // Deleting a neighbour removes that row only; the rows around stay in order.
        const int neighbour = position == _rows.size() - 1 ? position - 1 : position + 1;
        QVERIFY(_archive->locate(QStringLiteral("ID"), _rows.at(neighbour).id));
        const int before = _db.count();
        _archive->deleteRow();
        QCOMPARE(_db.count(), before - 1);
        QCOMPARE(_db.count(QStringLiteral("ID = %1").arg(_rows.at(neighbour).id)), 0);
        QList<int> expected = datasetOrder();
        expected.removeAt(neighbour);
        _archive->first();
        QCOMPARE(walkForward(), expected);

        // The fixture stays as it was for the next case.
        _db.exec(QStringLiteral("UPDATE Measurement SET Zusatzdaten1 = NULL WHERE ID = %1").arg(id));
        QSqlQuery restore(_db.db());
        restore.prepare(QStringLiteral("UPDATE Measurement SET Probename = ? WHERE ID = ?"));
        restore.addBindValue(_rows.at(position).name.isValid() ? _rows.at(position).name
                                                               : QVariant(QMetaType(QMetaType::QString)));
        restore.addBindValue(id);
        QVERIFY(restore.exec());
        _rows.removeAt(neighbour);
    }

    void theDatabaseSortsEveryRow_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("order");
        QTest::newRow("name ascending") << "Probename" << int(Qt::AscendingOrder);
        QTest::newRow("name descending") << "Probename" << int(Qt::DescendingOrder);
        QTest::newRow("weight ascending") << "Leergewicht" << int(Qt::AscendingOrder);
        QTest::newRow("weight descending") << "Leergewicht" << int(Qt::DescendingOrder);
    }

    void theDatabaseSortsEveryRow() {
        QFETCH(QString, field);
        QFETCH(int, order);
        const auto sortOrder = static_cast<Qt::SortOrder>(order);
        const QList<int> expected = sortedBy(field, sortOrder);
        // Sorted from the middle of the result: the current row stays current.
        QVERIFY(_archive->locate(QStringLiteral("ID"), _rows.at(kRows / 2).id));
        _archive->setSortOrder(field, sortOrder);
        QCOMPARE(idAt(), _rows.at(kRows / 2).id);
        _archive->first();
        QCOMPARE(walkForward(), expected);
        _archive->last();
        QCOMPARE(idAt(), expected.last());
        QList<int> back = walkBackward();
        std::reverse(back.begin(), back.end());
        QCOMPARE(back, expected);

        // Reports read the dataset's own order, an export the order shown; neither moves the window.
        const int current = idAt();
        QList<int> own;
        QList<int> shown;
        const int idIndex = _archive->fieldByName(QStringLiteral("ID"))->index();
        QVERIFY(_archive->forEachRow(DataSet::RowOrder::Dataset, [&](const QVector<QVariant> &values) {
            own << values.at(idIndex).toInt();
            return true;
        }));
        QVERIFY(_archive->forEachRow(DataSet::RowOrder::Shown, [&](const QVector<QVariant> &values) {
            shown << values.at(idIndex).toInt();
            return true;
        }));
        QCOMPARE(own, datasetOrder());
        QCOMPARE(shown, expected);
        QCOMPARE(idAt(), current);

        // Back to the dataset's own order.
        _archive->setSortOrder(QString(), Qt::AscendingOrder);
        _archive->first();
        QCOMPARE(walkForward(), datasetOrder());
    }

    void theModelFollowsTheWindow() {
        DataSetModel *model = _module->archiveModel();
        QCOMPARE(model->rowCount(), kBatch);
        while (model->canFetchMore(QModelIndex())) {
            model->fetchMore(QModelIndex());
            QCOMPARE(model->rowCount(), _archive->recordCount());
            QVERIFY(model->rowCount() <= kWindow);
        }
        const int idColumn = _archive->fieldByName(QStringLiteral("ID"))->index();
        QCOMPARE(model->index(model->rowCount() - 1, idColumn).data().toInt(), _rows.last().id);
        model->fetchPrior();
        QCOMPARE(model->rowCount(), kWindow);
        QCOMPARE(model->index(model->rowCount() - 1, idColumn).data().toInt(),
                 _rows.at(_rows.size() - 1 - kBatch).id);
        // A header's sort through the model; -1 is the dataset's order again.
        model->sort(_archive->fieldByName(QStringLiteral("Probename"))->index(), Qt::DescendingOrder);
        QCOMPARE(_archive->sortField(), QStringLiteral("Probename"));
        model->sort(-1);
        QVERIFY(_archive->sortField().isEmpty());
        QVERIFY(_messages->errors.isEmpty());
    }

    // On PostgreSQL the window's reads carry the filter's values as literals: quotes and
    // backslashes in a pattern stay text.
    void patternsStayValues_data() {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("quote") << "x'; DELETE FROM Measurement; --";
        QTest::newRow("backslash and quote") << "\\'; DELETE FROM Measurement; --";
        QTest::newRow("question mark") << "N0?%";
    }

    void patternsStayValues() {
        QFETCH(QString, pattern);
        const int before = _db.count();
        _archive->close();
        _archive->parameters().setValue(4, pattern);
        _archive->open();
        // Only rows without a name pass a pattern that matches none.
        QList<int> ids;
        const int idIndex = _archive->fieldByName(QStringLiteral("ID"))->index();
        const int nameIndex = _archive->fieldByName(QStringLiteral("Probename"))->index();
        QVERIFY(_archive->forEachRow(DataSet::RowOrder::Shown, [&](const QVector<QVariant> &values) {
            if (values.at(nameIndex).isValid())
                ids << values.at(idIndex).toInt();
            return true;
        }));
        QCOMPARE(ids, QList<int>());
        _archive->last();
        QVERIFY(!_archive->fieldByName(QStringLiteral("Probename"))->asString().contains(QLatin1Char('\'')));
        QCOMPARE(_db.count(), before);
    }

    // The row header numbers each row by its place in the whole result, however the window got
    // there; after a jump the rows before it are counted a step at a time.
    void theRowHeaderCountsTheWholeResult() {
        DataSetModel *model = _module->archiveModel();
        // Read on far past the window's bound: the first rows go, the numbers count on.
        for (int i = 0; i < 10; ++i)
            model->fetchMore(QModelIndex());
        QCOMPARE(model->rowCount(), kWindow);
        QVERIFY(_archive->hasRowsBefore());
        checkRowNumbers(datasetOrder());

        // "Last": the numbers are not known at once, and the row header shows none.
        _archive->last();
        QVERIFY(!_archive->positionsKnown());
        QCOMPARE(model->headerData(0, Qt::Vertical).toString(), QString());
        QSignalSpy found(model, &QAbstractItemModel::headerDataChanged);
        QVERIFY(countRowNumbers() >= (kRows - kBatch) / 7);
        QCOMPARE(found.count(), 1);
        QCOMPARE(found.first().at(0).value<Qt::Orientation>(), Qt::Vertical);
        checkRowNumbers(datasetOrder());
        QCOMPARE(model->headerData(model->rowCount() - 1, Qt::Vertical).toInt(), _rows.size());

        // Moving up from the end while the count has not run yet: the window's moves are added up.
        _archive->first();
        _archive->last();
        for (int i = 0; i < 3 * kWindow; ++i)
            _archive->moveTo(_archive->currentRow() - 1);
        QVERIFY(!_archive->positionsKnown());
        countRowNumbers();
        checkRowNumbers(datasetOrder());

        // A search far from the window, and a new order around the current row.
        QVERIFY(_archive->locate(QStringLiteral("ID"), _rows.at(kRows / 2).id));
        countRowNumbers();
        checkRowNumbers(datasetOrder());
        QCOMPARE(model->headerData(_archive->currentRow(), Qt::Vertical).toInt(), kRows / 2 + 1);
        _archive->setSortOrder(QStringLiteral("Probename"), Qt::DescendingOrder);
        countRowNumbers();
        checkRowNumbers(sortedBy(QStringLiteral("Probename"), Qt::DescendingOrder));
        // Read back to the start, the numbers are known without counting.
        _archive->first();
        QVERIFY(_archive->positionsKnown());
        checkRowNumbers(sortedBy(QStringLiteral("Probename"), Qt::DescendingOrder));
        _archive->setSortOrder(QString(), Qt::AscendingOrder);

        // Shown in a grid, the model counts by itself while the program waits for input.
        _archive->last();
        QCOMPARE(model->headerData(0, Qt::Vertical).toString(), QString());
        QTRY_VERIFY(_archive->positionsKnown());
        checkRowNumbers(datasetOrder());
        QVERIFY(_messages->errors.isEmpty());
    }

    void theActiveListSortsTheRowsItHolds() {
        _db.exec(QStringLiteral("DELETE FROM Measurement WHERE Status < 4"));
        for (const char *barcode : {"C", "A", "B"})
            _db.insert({{QStringLiteral("Barcode_schale"), QString::fromLatin1(barcode)},
                        {QStringLiteral("Status"), 2},
                        {QStringLiteral("Startzeit"), 46000.0}});
        DataSet *active = _module->activeModel()->dataSet();
        active->open();
        const auto barcodes = [active] {
            QStringList list;
            for (int row = 0; row < active->recordCount(); ++row)
                list << active->storedValue(row, 1).toString();
            return list;
        };
        const QStringList own = barcodes();
        active->setSortOrder(QStringLiteral("Barcode_schale"), Qt::DescendingOrder);
        QCOMPARE(barcodes(), QStringList({"C", "B", "A"}));
        // Kept when the list is read again.
        active->close();
        active->open();
        QCOMPARE(barcodes(), QStringList({"C", "B", "A"}));
        active->setSortOrder(QString(), Qt::AscendingOrder);
        QCOMPARE(barcodes(), own);
        _db.exec(QStringLiteral("DELETE FROM Measurement WHERE Status < 4"));
    }
};

int main(int argc, char *argv[]) {
    useBerlinTime();
    QCoreApplication app(argc, argv);
    return runOnEveryBackend<TestArchiveWindow>(argc, argv);
}

#include "tst_archivewindow.moc"
