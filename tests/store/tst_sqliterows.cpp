// SPDX-License-Identifier: GPL-3.0-or-later
// A windowed dataset on SQLite reads its rows straight from the SQLite library; every cell must
// come out as Qt's driver gives it to a plain dataset, also a cell whose stored kind is not its
// column's (SQLite keeps what it is given): texts in number columns, numbers in text columns,
// dates as numbers, broken dates, non-ASCII texts, blobs, empty and long texts.

#include "store/DataSet.h"
#include "store/MeasurementFields.h"
#include "store/Schema.h"
#include "store/SqlConnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Every case inserts its own row into one shared SQLite file made once in initTestCase; the file
// and its rows last for the whole run.
class TstSqliteRows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cellsReadAsQtSqlReadsThem_data();
    void cellsReadAsQtSqlReadsThem();
    void failuresAreDatabaseErrors();

private:
    // Owns the folder of the file and removes it, with the file, when the test object is
    // destroyed.
    QTemporaryDir _folder;
    QString _file;
    // Gives each data row its own ID, 100, 101 and so on, so a case never meets the row an earlier
    // case inserted.
    int _case = 0;
};

namespace {

// Builds a dataset over Measurement keyed by ID with the measurement fields; only the windowed one
// calls setWindowed and gets the other name, so the two readers differ in nothing else.
std::unique_ptr<DataSet> measurementDataSet(SqlConnection *connection, const QString &sql, bool windowed) {
    auto dataSet = std::make_unique<DataSet>(windowed ? QStringLiteral("Windowed") : QStringLiteral("Plain"));
    dataSet->setConnection(connection);
    dataSet->setCommandText(sql);
    dataSet->setUpdateTable(QStringLiteral("Measurement"), QStringLiteral("ID"));
    if (windowed)
        dataSet->setWindowed(40, 10, QStringLiteral("ID"));
    addMeasurementFields(dataSet.get());
    return dataSet;
}

} // namespace

// Makes the schema through a connection named "setup" and removes it again, so each case opens the
// file on its own SqlConnection; the handle is cleared first because Qt warns when a connection
// still in use is removed.
void TstSqliteRows::initTestCase() {
    QVERIFY(_folder.isValid());
    _file = _folder.filePath(QStringLiteral("measurement.db"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
    db.setDatabaseName(_file);
    QVERIFY(db.open());
    createSchema(db);
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
}

void TstSqliteRows::cellsReadAsQtSqlReadsThem_data() {
    // An empty column, as in "all usual", keeps the row's usual values; otherwise the literal is
    // an SQL expression put into that column as written, so its stored kind is what SQLite makes
    // of it.
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("literal");
    QTest::newRow("all usual") << QString() << QString();
    QTest::newRow("null number") << "Leergewicht"
                                 << "NULL";
    QTest::newRow("integer in a real column") << "Leergewicht"
                                              << "12";
    QTest::newRow("text in a real column") << "Leergewicht"
                                           << "'zwölf'";
    QTest::newRow("real in an integer column") << "Status"
                                               << "4.75";
    QTest::newRow("date as a day number") << "Nasszeit"
                                          << "45000.25";
    QTest::newRow("date as an integer") << "Nasszeit"
                                        << "45000";
    QTest::newRow("date only") << "Nasszeit"
                               << "'2026-11-03'";
    QTest::newRow("date with T") << "Nasszeit"
                                 << "'2026-11-03T10:11:12'";
    QTest::newRow("date, long fraction") << "Nasszeit"
                                         << "'2026-11-03 10:11:12.123456789'";
    QTest::newRow("date, broken") << "Nasszeit"
                                  << "'2026-13-45 99:99:99'";
    QTest::newRow("date, no date at all") << "Nasszeit"
                                          << "'gestern'";
    QTest::newRow("date, non-ASCII digits") << "Nasszeit"
                                            << "'٢٠٢٦-11-03 10:11:12'";
    QTest::newRow("date, too long") << "Nasszeit"
                                    << "'2026-11-03 10:11:12.1234567890123456789012'";
    QTest::newRow("date as a blob") << "Nasszeit"
                                    << "CAST('2026-11-03 10:11:12' AS BLOB)";
    QTest::newRow("umlauts and emoji") << "Probename"
                                       << "'Mäuse, Ölsaat \U0001F4A7'";
    QTest::newRow("number in a text column") << "Probename"
                                             << "12345";
    QTest::newRow("real in a text column") << "Zusatzdaten1"
                                           << "CAST(1.5 AS REAL)";
    QTest::newRow("blob in a text column") << "Zusatzdaten1"
                                           << "X'414243'";
    QTest::newRow("empty text") << "Zusatzdaten1"
                                << "''";
    QTest::newRow("null text") << "Zusatzdaten2"
                               << "NULL";
    // SQLite's printf repeats the character by the precision, giving 20000 x's before CR LF and
    // "Ende".
    QTest::newRow("long note with lines") << "Zusatzdaten2"
                                          << "printf('%.*c', 20000, 'x') || char(13, 10) || 'Ende'";
    QTest::newRow("invalid UTF-8") << "Zusatzdaten2"
                                   << "CAST(X'41FF42' AS TEXT)";
}

// One row with usual values and the case's cell, read by a plain dataset (Qt SQL) and by a
// windowed one (the library); both must hold the same stored values in every field.
void TstSqliteRows::cellsReadAsQtSqlReadsThem() {
    QFETCH(QString, column);
    QFETCH(QString, literal);
    SqlConnection connection;
    connection.setConnectionString(QStringLiteral("Driver=QSQLITE;Database=") + _file);
    connection.open();
    const int id = 100 + _case++;
    {
        QSqlQuery insert(connection.database());
        QVERIFY2(
            insert.exec(QStringLiteral(
                            "INSERT INTO Measurement (ID, Barcode_schale, Startzeit, Leergewicht, Wiegezeit, "
                            "Probename, Nassgewicht, Nasszeit, Trockengewicht, Trockenzeit, Wassergehalt, "
                            "Feuchte, Zusatzdaten1, Zusatzdaten2, Status, Trockensubstanz) VALUES (%1, "
                            "'S%1', '2026-11-02 08:00:00.000', 12.345, '2026-11-02 08:05:00.000', 'Mais', "
                            "20.5, '2026-11-02 09:00:00.500', 15.25, NULL, 40.1, 0.5, 'eins', NULL, 4, 59.9)")
                            .arg(id)),
            qPrintable(insert.lastError().text()));
        if (!column.isEmpty())
            QVERIFY2(insert.exec(QStringLiteral("UPDATE Measurement SET %1 = %2 WHERE ID = %3")
                                     .arg(column, literal)
                                     .arg(id)),
                     qPrintable(insert.lastError().text()));
    }
    // Both readers open the same single row by its ID.
    const QString sql = QStringLiteral("select * from Measurement where ID = %1").arg(id);
    auto plain = measurementDataSet(&connection, sql, false);
    auto windowed = measurementDataSet(&connection, sql, true);
    plain->open();
    windowed->open();
    // Without windowed mode in force the comparison below would set Qt SQL against itself.
    QVERIFY(windowed->windowed());
    QCOMPARE(plain->recordCount(), 1);
    QCOMPARE(windowed->recordCount(), 1);
    // Validity and type id are compared for every field and the values only when valid, so the
    // same number as double on one side and integer on the other fails although the QVariants
    // compare equal.
    for (const DataField *field : plain->fields()) {
        const QVariant expected = plain->storedValue(0, field->index());
        const QVariant actual = windowed->storedValue(0, field->index());
        QVERIFY2(expected.isValid() == actual.isValid() && (!expected.isValid() || expected == actual) &&
                     expected.typeId() == actual.typeId(),
                 qPrintable(QStringLiteral("%1: Qt SQL %2 (%3), library %4 (%5)")
                                .arg(field->fieldName(), expected.toString(), QString(expected.typeName()),
                                     actual.toString(), QString(actual.typeName()))));
    }
    // Every row read the whole way (as an export does) comes out the same too.
    QList<QVariant> visited;
    // The callback keeps the values it is last handed; the result has one row, so that is the
    // case's row in field order.
    QVERIFY(windowed->forEachRow(DataSet::RowOrder::Dataset, [&](const QVector<QVariant> &values) {
        visited = QList<QVariant>(values.begin(), values.end());
        return true;
    }));
    // The row read whole must have one value per field, indexed like the fields.
    QCOMPARE(visited.size(), static_cast<int>(plain->fields().size()));
    for (const DataField *field : plain->fields())
        QCOMPARE(visited.at(field->index()), plain->storedValue(0, field->index()));
}

// A statement the database refuses and a result without a field's column are database errors,
// never an empty result.
void TstSqliteRows::failuresAreDatabaseErrors() {
    // The file is shared, so "good" finds the rows the earlier cases inserted; this relies on
    // QtTest running the slots in declaration order.
    SqlConnection connection;
    connection.setConnectionString(QStringLiteral("Driver=QSQLITE;Database=") + _file);
    connection.open();
    // A table name the statement fails on must make open throw and leave the dataset inactive.
    auto broken = measurementDataSet(&connection, QStringLiteral("select * from Messung"), true);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, broken->open());
    QVERIFY(!broken->active());
    // Only ID is selected, so the other measurement fields have no column in the result, and open
    // must throw instead of leaving them empty.
    auto missingColumn = measurementDataSet(&connection, QStringLiteral("select ID from Measurement"), true);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, missingColumn->open());
    auto good = measurementDataSet(&connection, QStringLiteral("select * from Measurement"), true);
    good->open();
    QVERIFY(good->recordCount() > 0);
}

QTEST_GUILESS_MAIN(TstSqliteRows)
#include "tst_sqliterows.moc"
