// SPDX-License-Identifier: GPL-3.0-or-later
// The timer recomputes the calculated fields of every row each second. What it announces must be
// exactly enough: the rows whose calculated values changed (nothing when none did), through the
// data source only the calculated columns; a posted row is announced by itself.

#include "store/DataSet.h"
#include "store/DataSetModel.h"
#include "store/Schema.h"
#include "store/SqlConnection.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TstCalculatedChanges : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void onlyChangedRowsAreAnnounced_data();
    void onlyChangedRowsAreAnnounced();
    void calculatedValueSetWhileEditingNamesItsRow();
    void postedRowIsAnnounced();
    void sortByCalculatedFieldStaysSorted();

private:
    static constexpr int kRows = 8;
    QTemporaryDir _folder;
    std::unique_ptr<SqlConnection> _connection;
    std::unique_ptr<DataSet> _dataSet;
    std::unique_ptr<DataSetModel> _source;
    // What the calculated field shows for each row (by ID).
    QHash<int, QString> _shown;
};

void TstCalculatedChanges::init() {
    const QString file =
        _folder.filePath(QStringLiteral("m%1.db").arg(QRandomGenerator::global()->generate()));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        createSchema(db);
        QSqlQuery insert(db);
        for (int id = 1; id <= kRows; ++id)
            QVERIFY(insert.exec(
                QStringLiteral("INSERT INTO Measurement (ID, Barcode_schale, Status) VALUES (%1, 'S%1', 2)")
                    .arg(id)));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    _connection = std::make_unique<SqlConnection>();
    _connection->setConnectionString(QStringLiteral("Driver=QSQLITE;Database=") + file);
    _connection->open();
    _dataSet = std::make_unique<DataSet>(QStringLiteral("Active"));
    _dataSet->setConnection(_connection.get());
    _dataSet->setCommandText(QStringLiteral("select * from Measurement order by ID"));
    _dataSet->setUpdateTable(QStringLiteral("Measurement"), QStringLiteral("ID"));
    _dataSet->addField(QStringLiteral("ID"), FieldType::Integer);
    _dataSet->addField(QStringLiteral("Barcode_schale"), FieldType::String, 32);
    _dataSet->addField(QStringLiteral("Status"), FieldType::SmallInt);
    _dataSet->addField(QStringLiteral("RESTZEIT"), FieldType::String, 128, true);
    _dataSet->addField(QStringLiteral("NEXTSTEP"), FieldType::String, 128, true);
    _shown.clear();
    for (int id = 1; id <= kRows; ++id)
        _shown[id] = QStringLiteral("0:10");
    _dataSet->onCalcFields = [this](DataSet *dataSet) {
        const int id = dataSet->fieldByName(QStringLiteral("ID"))->asInteger();
        dataSet->fieldByName(QStringLiteral("RESTZEIT"))->setAsString(_shown.value(id));
        dataSet->fieldByName(QStringLiteral("NEXTSTEP"))->setAsString(QStringLiteral("wiegen"));
    };
    _source = std::make_unique<DataSetModel>(QStringLiteral("Source"), _dataSet.get());
    _dataSet->open();
    QCOMPARE(_dataSet->recordCount(), kRows);
}

void TstCalculatedChanges::cleanup() {
    _source.reset();
    _dataSet.reset();
    _connection.reset();
}

void TstCalculatedChanges::onlyChangedRowsAreAnnounced_data() {
    QTest::addColumn<QList<int>>("changedIds");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("none") << QList<int>{} << -1 << -1;
    QTest::newRow("first row") << QList<int>{1} << 0 << 0;
    QTest::newRow("last row") << QList<int>{kRows} << kRows - 1 << kRows - 1;
    QTest::newRow("two apart") << QList<int>{3, 6} << 2 << 5;
    QTest::newRow("all") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << 0 << kRows - 1;
}

void TstCalculatedChanges::onlyChangedRowsAreAnnounced() {
    QFETCH(QList<int>, changedIds);
    QFETCH(int, first);
    QFETCH(int, last);
    for (const int id : changedIds)
        _shown[id] = QStringLiteral("0:09");
    QSignalSpy calculated(_dataSet.get(), &DataSet::calculatedFieldsChanged);
    QSignalSpy rows(_dataSet.get(), &DataSet::rowChanged);
    QSignalSpy cells(_source.get(), &QAbstractItemModel::dataChanged);
    _dataSet->recalculateAll();
    QCOMPARE(rows.count(), 0);
    if (first < 0) {
        QCOMPARE(calculated.count(), 0);
        QCOMPARE(cells.count(), 0);
        return;
    }
    QCOMPARE(calculated.count(), 1);
    QCOMPARE(calculated.at(0).at(0).toInt(), first);
    QCOMPARE(calculated.at(0).at(1).toInt(), last);
    // One range of the remaining time only: the next step ("wiegen") stayed, the stored columns too.
    QCOMPARE(cells.count(), 1);
    QSet<int> columns;
    for (const QList<QVariant> &signal : cells) {
        const auto topLeft = signal.at(0).value<QModelIndex>();
        const auto bottomRight = signal.at(1).value<QModelIndex>();
        QCOMPARE(topLeft.column(), bottomRight.column());
        QCOMPARE(topLeft.row(), first);
        QCOMPARE(bottomRight.row(), last);
        columns << topLeft.column();
    }
    QCOMPARE(columns, (QSet<int>{3}));
    // What is announced is what the grid then reads.
    for (const int id : changedIds)
        QCOMPARE(_source->data(_source->index(id - 1, 3)).toString(), QStringLiteral("0:09"));
}

// The timer computes the current row while it is edited: that row's calculated cells only.
void TstCalculatedChanges::calculatedValueSetWhileEditingNamesItsRow() {
    _dataSet->moveTo(4);
    _dataSet->edit();
    QSignalSpy calculated(_dataSet.get(), &DataSet::calculatedFieldsChanged);
    QSignalSpy rows(_dataSet.get(), &DataSet::rowChanged);
    QSignalSpy cells(_source.get(), &QAbstractItemModel::dataChanged);
    _dataSet->fieldByName(QStringLiteral("RESTZEIT"))->setAsString(QStringLiteral("0:08"));
    QCOMPARE(calculated.count(), 1);
    QCOMPARE(calculated.at(0).at(0).toInt(), 4);
    QCOMPARE(calculated.at(0).at(1).toInt(), 4);
    QCOMPARE(rows.count(), 0);
    QCOMPARE(cells.count(), 1);
    QCOMPARE(cells.at(0).at(0).value<QModelIndex>(), _source->index(4, 3));
    QCOMPARE(cells.at(0).at(1).value<QModelIndex>(), _source->index(4, 3));
    // The same value again says nothing; and nothing of it counts as a change to be saved.
    _dataSet->fieldByName(QStringLiteral("RESTZEIT"))->setAsString(QStringLiteral("0:08"));
    QCOMPARE(calculated.count(), 1);
    QVERIFY(!_dataSet->modified());
    _dataSet->cancel();
}

// A stored value posted shows in the whole row, whether or not a calculated value changed.
void TstCalculatedChanges::postedRowIsAnnounced() {
    _dataSet->moveTo(2);
    _dataSet->edit();
    _dataSet->fieldByName(QStringLiteral("Barcode_schale"))->setAsString(QStringLiteral("NEU"));
    QSignalSpy rows(_dataSet.get(), &DataSet::rowChanged);
    QSignalSpy cells(_source.get(), &QAbstractItemModel::dataChanged);
    _dataSet->post();
    QVERIFY(rows.contains(QList<QVariant>{2}));
    bool wholeRow = false;
    for (const QList<QVariant> &signal : cells) {
        const auto topLeft = signal.at(0).value<QModelIndex>();
        const auto bottomRight = signal.at(1).value<QModelIndex>();
        wholeRow = wholeRow || (topLeft.row() == 2 && bottomRight.row() == 2 && topLeft.column() == 0 &&
                                bottomRight.column() == _source->columnCount() - 1);
    }
    QVERIFY(wholeRow);
    QCOMPARE(_source->data(_source->index(2, 1)).toString(), QStringLiteral("NEU"));
    // Inserted: the new row is announced with the key the database gave it.
    _dataSet->insert();
    _dataSet->fieldByName(QStringLiteral("Barcode_schale"))->setAsString(QStringLiteral("NEU2"));
    rows.clear();
    _dataSet->post();
    QVERIFY(rows.contains(QList<QVariant>{_dataSet->currentRow()}));
    QVERIFY(_source->data(_source->index(_dataSet->currentRow(), 0)).toInt() > kRows);
}

// Sorted by the remaining time, the rows follow it as it counts on; a pass that leaves the order
// as it is does not rebuild the grid. The current row stays current.
void TstCalculatedChanges::sortByCalculatedFieldStaysSorted() {
    for (int id = 1; id <= kRows; ++id)
        _shown[id] = QStringLiteral("0:%1").arg(10 + id);
    _dataSet->recalculateAll();
    _dataSet->setSortOrder(QStringLiteral("RESTZEIT"), Qt::AscendingOrder);
    _dataSet->moveTo(5);
    const int currentId = _dataSet->fieldByName(QStringLiteral("ID"))->asInteger();
    const auto idsShown = [this] {
        QList<int> ids;
        for (int row = 0; row < _dataSet->recordCount(); ++row)
            ids << _dataSet->storedValue(row, 0).toInt();
        return ids;
    };
    QCOMPARE(idsShown(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    QSignalSpy replaced(_dataSet.get(), &DataSet::rowsReplaced);
    // Every value a second less: the order stays, nothing is rebuilt.
    for (int id = 1; id <= kRows; ++id)
        _shown[id] = QStringLiteral("0:%1").arg(9 + id);
    _dataSet->recalculateAll();
    QCOMPARE(replaced.count(), 0);
    QCOMPARE(idsShown(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Rows 2 and 7 pass the others.
    _shown[2] = QStringLiteral("0:99");
    _shown[7] = QStringLiteral("0:00");
    _dataSet->recalculateAll();
    QCOMPARE(replaced.count(), 1);
    QCOMPARE(idsShown(), (QList<int>{7, 1, 3, 4, 5, 6, 8, 2}));
    QCOMPARE(_dataSet->fieldByName(QStringLiteral("ID"))->asInteger(), currentId);
    QCOMPARE(_source->rowCount(), kRows);
    QCOMPARE(_source->data(_source->index(0, 0)).toInt(), 7);
}

QTEST_GUILESS_MAIN(TstCalculatedChanges)
#include "tst_calculatedchanges.moc"
