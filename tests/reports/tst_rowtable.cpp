// SPDX-License-Identifier: GPL-3.0-or-later
#include "../store/StoreFixture.h"
#include "reports/RowTable.h"
#include "store/MeasurementStore.h"
#include "support/Exceptions.h"

// The table of rows taken from the real archive dataset on an SQLite file: which rows, which
// columns in which order, typed values and the grid's texts, and the cursor left where it was.
class TestRowTable : public QObject {
    Q_OBJECT

    TestDatabase _db{Backend::Sqlite};
    // Replaced by each call of fill(), so every test works on a store opened after its own rows
    // were committed.
    std::unique_ptr<MeasurementStore> _module;
    // The IDs that insert() returned, in insertion order; a test maps a table row back to the loop
    // index i with indexOf().
    QList<int> _ids;

    // Finished rows; the archive reads 256 rows a batch, so 600 need three batches.
    void fill(int rows) {
        // Called first by every test, before any rows are written or the store is opened.
        _db.create();
        _ids.clear();
        // The inserts run in one transaction that is committed before the store opens its own
        // connection from the connection string, so the store sees every row.
        _db.db().transaction();
        for (int i = 0; i < rows; ++i) {
            // Each row differs by i: a barcode, a start time one day apart per row (the .25 is six
            // hours into the day) and a name with umlauts.
            QVariantMap row{{"Barcode_schale", QStringLiteral("B%1").arg(i)},
                            {"Startzeit", 46000.25 + i},
                            {"Leergewicht", 10.5 + i / 1000.0},
                            {"Wassergehalt", 12.345},
                            {"Probename", QStringLiteral("Käse ä%1").arg(i)},
                            {"Status", 4}};
            // Rows 0, 7, 14, … get no Leergewicht, so that field holds null in those rows.
            if (i % 7 == 0)
                row.remove("Leergewicht"); // null weight
            _ids << _db.insert(row);
        }
        _db.db().commit();
        _module = std::make_unique<MeasurementStore>();
        _module->setConnectionString(_db.connectionString());
        _module->openConnection();
        DataSet *archive = &_module->archive();
        QueryParameters &p = archive->parameters();
        // Bounds this wide let every filled row through; the tests expect the table to hold
        // exactly the count passed to fill().
        p.setValue(0, QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
        p.setValue(1, QDateTime(QDate(2100, 1, 1), QTime(0, 0)));
        p.setValue(2, 0);
        p.setValue(3, 1000000);
        p.setValue(4, QStringLiteral("%"));
        p.setValue(5, QStringLiteral("%"));
        archive->open();
    }

    // Built once and shared by every test; the choices name a field, a caption and a width, but no
    // type or format.
    static const QVector<RowTableColumnChoice> &gridColumns() {
        // A moved column (Probename first) and captions of the grid's own.
        static const QVector<RowTableColumnChoice> columns{{"Probename", "Probe", 120},
                                                           {"ID", "Nr.", 20},
                                                           {"Startzeit", "", 90},
                                                           {"Leergewicht", "Leergewicht", 70},
                                                           {"Wassergehalt", "Wassergehalt", 70}};
        return columns;
    }

private slots:
    // 600 rows in batches of 256 leave the result only partly read when buildRowTable starts.
    void allRowsReadsALazyResultToItsEndAndLeavesTheCursor() {
        fill(600);
        DataSet *archive = &_module->archive();
        // Proves the dataset has not read everything yet, so buildRowTable itself must fetch the
        // rest.
        QVERIFY(archive->canFetchMore());
        archive->moveTo(3);
        QList<int> reported;
        // The callback gets the number of rows read so far; returning true lets the build go on.
        const auto table = buildRowTable(*archive, RecordScope::AllRows, gridColumns(), [&](int rows) {
            reported << rows;
            return true;
        });
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 600);
        // The build reads all 600 rows but puts the cursor back on row 3.
        QCOMPARE(archive->currentRow(), 3);
        QVERIFY(!reported.isEmpty());
        // The last progress report is the full count.
        QCOMPARE(reported.last(), 600);

        QCOMPARE(table->columnCount(), 5);
        QCOMPARE(table->column(0).caption, QStringLiteral("Probe"));
        QCOMPARE(table->column(0).width, 120);
        // An empty caption in the choice falls back to the field's own label.
        QCOMPARE(table->column(2).caption, QStringLiteral("Startzeit")); // the field's label
        QCOMPARE(table->column(2).type, FieldType::DateTime);
        // The display formats come from the dataset's fields, since the column choices carry none.
        QCOMPARE(table->column(3).displayFormat, QStringLiteral("#0.000"));
        QCOMPARE(table->column(4).displayFormat, QStringLiteral("0.00"));

        // Every cell equals what the dataset holds and shows, row for row.
        archive->fetchAll();
        // After fetchAll the dataset holds all rows, so every table cell can be compared with
        // storedValue and displayText row by row.
        QCOMPARE(archive->recordCount(), 600);
        for (int row = 0; row < 600; ++row) {
            for (int c = 0; c < table->columnCount(); ++c) {
                const DataField *field = archive->fieldByName(table->column(c).fieldName);
                QCOMPARE(table->value(row, c), archive->storedValue(row, field->index()));
                QCOMPARE(table->text(row, c), archive->displayText(row, field->index()));
            }
        }
        // The table row order need not be the insertion order, so the ID in column 1 is looked up
        // in _ids to get the row's i.
        const int row7 = static_cast<int>(_ids.indexOf(table->value(7, 1).toInt()));
        // Column 3 is Leergewicht; it is null exactly when i is a multiple of 7.
        QCOMPARE(table->isNull(7, 3), row7 % 7 == 0);
        // 12.345 under the format "0.00" shows with two decimals.
        QCOMPARE(table->text(0, 4), QStringLiteral("12.35"));
        QCOMPARE(table->value(0, 1).typeId(), QMetaType::Int);
        QCOMPARE(table->value(0, 3).typeId() == QMetaType::Double || table->isNull(0, 3), true);
        // The start time is stored as a day count; dateTime() gives what dateTimeFromDays makes of
        // that number.
        QCOMPARE(table->dateTime(0, 2), dateTimeFromDays(table->value(0, 2).toDouble()));
        QVERIFY(table->text(0, 0).startsWith(QStringLiteral("Käse ä")));
    }

    void cancellingStopsAndReturnsNothing() {
        fill(600);
        DataSet *archive = &_module->archive();
        archive->moveTo(1);
        int calls = 0;
        // Returning false on the first report cancels the build at once.
        const auto table = buildRowTable(*archive, RecordScope::AllRows, gridColumns(), [&](int) {
            ++calls;
            return false;
        });
        // A cancelled build yields no table, and the cursor still goes back to row 1.
        QVERIFY(!table);
        QCOMPARE(calls, 1);
        QCOMPARE(archive->currentRow(), 1);
    }

    void currentRowScope() {
        fill(5);
        DataSet *archive = &_module->archive();
        archive->moveTo(2);
        // CurrentRow takes only the record under the cursor, here row 2.
        const auto table = buildRowTable(*archive, RecordScope::CurrentRow, gridColumns());
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->value(0, 1), archive->fieldByName("ID")->value());
        QCOMPARE(archive->currentRow(), 2);
    }

    void emptyOrClosedDatasetGivesColumnsWithoutRows() {
        // With no rows inserted, both scopes still give a table with all five chosen columns.
        fill(0);
        DataSet *archive = &_module->archive();
        for (RecordScope scope : {RecordScope::CurrentRow, RecordScope::AllRows}) {
            const auto table = buildRowTable(*archive, scope, gridColumns());
            QVERIFY(table);
            QCOMPARE(table->rowCount(), 0);
            QCOMPARE(table->columnCount(), 5);
        }
        archive->close();
        // A closed dataset with no column choice still gives a table, with no rows.
        const auto closed = buildRowTable(*archive, RecordScope::AllRows);
        QVERIFY(closed);
        QCOMPARE(closed->rowCount(), 0);
    }

    void withoutChosenColumnsEveryFieldInDatasetOrder() {
        fill(2);
        DataSet *archive = &_module->archive();
        // With no column choice, the table holds every field of the dataset in the dataset's
        // order.
        const auto table = buildRowTable(*archive, RecordScope::AllRows);
        QVERIFY(table);
        QStringList names;
        for (const RowTableColumn &column : table->columns())
            names << column.fieldName;
        QCOMPARE(names, QStringList({"ID",
                                     "Barcode_schale",
                                     "Startzeit",
                                     "Leergewicht",
                                     "Wiegezeit",
                                     "Probename",
                                     "Nassgewicht",
                                     "Nasszeit",
                                     "Trockengewicht",
                                     "Trockensubstanz",
                                     "Trockenzeit",
                                     "Wassergehalt",
                                     "Feuchte",
                                     "Zusatzdaten1",
                                     "Zusatzdaten2",
                                     "Status",
                                     "Methode",
                                     "LeerBenutzer",
                                     "LeerArbeitsplatz",
                                     "LeerWaage",
                                     "LeerQuelle",
                                     "NassBenutzer",
                                     "NassArbeitsplatz",
                                     "NassWaage",
                                     "NassQuelle",
                                     "TrockenBenutzer",
                                     "TrockenArbeitsplatz",
                                     "TrockenWaage",
                                     "TrockenQuelle"}));
        // Without a choice, each caption is the field's display label.
        QCOMPARE(table->column(1).caption, archive->fieldByName("Barcode_schale")->displayLabel());
        QCOMPARE(table->rowCount(), 2);
    }

    void unknownFieldIsAnError() {
        fill(1);
        // A choice that names a field the dataset lacks throws instead of giving a table.
        QVERIFY_THROWS_EXCEPTION(
            Exception, buildRowTable(_module->archive(), RecordScope::AllRows, {{"NoSuchField", "", 10}}));
    }
};

QTEST_GUILESS_MAIN(TestRowTable)
#include "tst_rowtable.moc"
