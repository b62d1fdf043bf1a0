// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MeasurementColumns.h"
#include "store/MeasurementFields.h"

#include <QtTest>

#include <set>

namespace {

// A designed column as stored layouts and users know it: its component name (formsettings.ini and
// the language file key on it), visibility, width and whether it edits and wraps.
struct Designed {
    // Component name; viewsKeepTheirDesign also requires it to end with the column's field name.
    const char *name;
    bool visible;
    // Designed width, compared with GridColumn::width as it is.
    int width;
    // False only for archive columns the user may edit, such as barcode, start time, sample name
    // and the additional data.
    bool readOnly;
    // True only for the two additional-data columns, in both grids.
    bool multiLine;
};

// The grids as they have always been designed; a stored layout or language file written by any
// earlier version expects exactly these.
const QList<Designed> kActive{
    {"cxGrid1DBTableView1ID", false, 87, true, false},
    {"cxGrid1DBTableView1Probename", true, 86, true, false},
    {"cxGrid1DBTableView1Wassergehalt", true, 87, true, false},
    {"cxGrid1DBTableView1Trockensubstanz", true, 66, true, false},
    {"cxGrid1DBTableView1Feuchte", true, 35, true, false},
    {"cxGrid1DBTableView1Startzeit", true, 35, true, false},
    {"cxGrid1DBTableView1Barcode_schale", true, 61, true, false},
    {"cxGrid1DBTableView1Leergewicht", true, 49, true, false},
    {"cxGrid1DBTableView1Nassgewicht", true, 50, true, false},
    {"cxGrid1DBTableView1Trockengewicht", true, 60, true, false},
    {"cxGrid1DBTableView1Wiegezeit", false, 34, true, false},
    {"cxGrid1DBTableView1Nasszeit", false, 46, true, false},
    {"cxGrid1DBTableView1Trockenzeit", false, 50, true, false},
    {"cxGrid1DBTableView1Zusatzdaten1", true, 56, true, true},
    {"cxGrid1DBTableView1Zusatzdaten2", true, 59, true, true},
    {"cxGrid1DBTableView1Status", false, 47, true, false},
    {"cxGrid1DBTableView1Methode", false, 80, true, false},
    // Who weighed, where, with which balance and from what source: offered, hidden.
    {"cxGrid1DBTableView1LeerBenutzer", false, 80, true, false},
    {"cxGrid1DBTableView1LeerArbeitsplatz", false, 80, true, false},
    {"cxGrid1DBTableView1LeerWaage", false, 80, true, false},
    {"cxGrid1DBTableView1LeerQuelle", false, 80, true, false},
    {"cxGrid1DBTableView1NassBenutzer", false, 80, true, false},
    {"cxGrid1DBTableView1NassArbeitsplatz", false, 80, true, false},
    {"cxGrid1DBTableView1NassWaage", false, 80, true, false},
    {"cxGrid1DBTableView1NassQuelle", false, 80, true, false},
    {"cxGrid1DBTableView1TrockenBenutzer", false, 80, true, false},
    {"cxGrid1DBTableView1TrockenArbeitsplatz", false, 80, true, false},
    {"cxGrid1DBTableView1TrockenWaage", false, 80, true, false},
    {"cxGrid1DBTableView1TrockenQuelle", false, 80, true, false},
    {"cxGrid1DBTableView1RESTZEIT", true, 47, true, false},
    {"cxGrid1DBTableView1NEXTSTEP", true, 54, true, false},
};

// The archive grid has its own order and widths, shows ID, and has no remaining-time, next-step or
// status columns.
const QList<Designed> kArchive{
    {"cxGrid1DBTableView2ID", true, 20, true, false},
    {"cxGrid1DBTableView2Barcode_schale", true, 80, false, false},
    {"cxGrid1DBTableView2Startzeit", true, 46, false, false},
    {"cxGrid1DBTableView2Leergewicht", true, 63, true, false},
    {"cxGrid1DBTableView2Wiegezeit", true, 52, true, false},
    {"cxGrid1DBTableView2Probename", true, 59, false, false},
    {"cxGrid1DBTableView2Nassgewicht", true, 65, true, false},
    {"cxGrid1DBTableView2Nasszeit", true, 45, true, false},
    {"cxGrid1DBTableView2Trockengewicht", true, 80, true, false},
    {"cxGrid1DBTableView2Trockensubstanz", true, 86, false, false},
    {"cxGrid1DBTableView2Trockenzeit", true, 60, true, false},
    {"cxGrid1DBTableView2Wassergehalt", true, 71, true, false},
    {"cxGrid1DBTableView2Feuchte", true, 44, true, false},
    {"cxGrid1DBTableView2Zusatzdaten1", true, 71, false, true},
    {"cxGrid1DBTableView2Zusatzdaten2", true, 71, false, true},
    {"cxGrid1DBTableView2Methode", false, 80, true, false},
    // Who weighed, where, with which balance and from what source: offered, hidden.
    {"cxGrid1DBTableView2LeerBenutzer", false, 80, true, false},
    {"cxGrid1DBTableView2LeerArbeitsplatz", false, 80, true, false},
    {"cxGrid1DBTableView2LeerWaage", false, 80, true, false},
    {"cxGrid1DBTableView2LeerQuelle", false, 80, true, false},
    {"cxGrid1DBTableView2NassBenutzer", false, 80, true, false},
    {"cxGrid1DBTableView2NassArbeitsplatz", false, 80, true, false},
    {"cxGrid1DBTableView2NassWaage", false, 80, true, false},
    {"cxGrid1DBTableView2NassQuelle", false, 80, true, false},
    {"cxGrid1DBTableView2TrockenBenutzer", false, 80, true, false},
    {"cxGrid1DBTableView2TrockenArbeitsplatz", false, 80, true, false},
    {"cxGrid1DBTableView2TrockenWaage", false, 80, true, false},
    {"cxGrid1DBTableView2TrockenQuelle", false, 80, true, false},
};

} // namespace

// Checks that the column lists built from the field table match the designed grids and that each
// view's positions in the table are consistent.
class TestMeasurementColumns : public QObject {
    Q_OBJECT

private slots:
    void viewsKeepTheirDesign_data() {
        QTest::addColumn<QString>("view");
        QTest::newRow("active") << "active";
        QTest::newRow("archive") << "archive";
    }

    // Read from the field table, each view still has its designed columns in their order.
    void viewsKeepTheirDesign() {
        // The row name alone picks which builder is called and which designed list it is compared
        // with.
        QFETCH(QString, view);
        const bool active = view == QLatin1String("active");
        const QList<GridColumn> columns = active ? activeViewColumns() : archiveViewColumns();
        const QList<Designed> &designed = active ? kActive : kArchive;
        // Sizes are compared first, so the loop's at(i) on columns stays in range.
        QCOMPARE(columns.size(), designed.size());
        for (int i = 0; i < designed.size(); ++i) {
            const GridColumn &column = columns.at(i);
            const Designed &expected = designed.at(i);
            QCOMPARE(column.name, QLatin1String(expected.name));
            QCOMPARE(column.visible, expected.visible);
            QCOMPARE(column.width, expected.width);
            QCOMPARE(column.readOnly, expected.readOnly);
            QCOMPARE(column.multiLine, expected.multiLine);
            // For example, the name "cxGrid1DBTableView1Probename" ends with the field
            // "Probename"; a column whose name and field have drifted apart fails with its name.
            QVERIFY2(column.name.endsWith(column.field), qPrintable(column.name));
        }
    }

    // Each stored field a view shows has one place in it, and the places leave no gap.
    void tablePlacesEachFieldOnce() {
        // Runs the same checks once for the active grid defaults and once for the archive's.
        for (const bool active : {true, false}) {
            std::set<int> places;
            int shown = 0;
            for (const MeasurementField &field : measurementFields()) {
                const GridDefault &grid = active ? field.activeGrid : field.archiveGrid;
                // A negative position means the view does not show the field at all.
                if (grid.position < 0)
                    continue;
                ++shown;
                // insert's second member is false for a position already taken, so a duplicate
                // fails with the name of the second field.
                QVERIFY2(places.insert(grid.position).second, qPrintable(field.name));
                // Every shown field needs a positive width.
                QVERIFY2(grid.width > 0, qPrintable(field.name));
            }
            // Also ensures that places is not empty, so rbegin below points at an element.
            QVERIFY(shown > 0);
            // Unique non-negative positions fill 0 to shown-1 only if the largest is shown-1; for
            // example, 0, 1, 2 give 2 = 3-1, while 0, 1, 3 give 3 and fail.
            QCOMPARE(*places.rbegin(), shown - 1);
        }
    }
};

QTEST_MAIN(TestMeasurementColumns)
#include "tst_measurementcolumns.moc"
