// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppIniFileStorage.h"
#include "app/GridTableView.h"
#include "app/WindowLayoutStorage.h"
#include "support/Exceptions.h"
#include "tests/common/PrivateUserFolders.h"
#include "tests/common/TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QScreen>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// A dataset-like model: fields in a fixed order, named under kFieldNameRole.
class FieldModel : public QStandardItemModel {
public:
    // Three data rows and one column per field; each header carries the field name both as its
    // caption and under kFieldNameRole.
    explicit FieldModel(const QStringList &fields)
        : QStandardItemModel(3, static_cast<int>(fields.size())) {
        for (int i = 0; i < fields.size(); ++i) {
            setHeaderData(i, Qt::Horizontal, fields[i], Qt::DisplayRole);
            setHeaderData(i, Qt::Horizontal, fields[i], kFieldNameRole);
        }
    }
};

// "Status" is named by no designed column. "RESTZEIT" is model column 4, while it comes fourth in
// the design, so the tests can tell design order from model order.
const QStringList kFields{"ID", "Probename", "Startzeit", "Status", "RESTZEIT"};

// The fifth value is the design width the tests compare through onScreen. The fourth decides the
// first visibility: viewID (false) starts hidden and the others show. An empty third value leaves
// the field name as caption, as "Probename" shows.
QList<GridColumn> designedColumns() {
    return {
        {"viewID", "ID", "", false, 87, true, false},
        {"viewProbename", "Probename", "", true, 86, false, false},
        {"viewStartzeit", "Startzeit", "Start Nasszeit", true, 20, false, false},
        {"viewRESTZEIT", "RESTZEIT", "Restzeit", true, 47, true, false},
    };
}

// A window with two registered views, a "Sprache" list and the storage, as the main window has.
struct Window {
    // The storage keeps keys without a section under "GENERAL". Each view gets its own model, so
    // changing one view's header leaves the other alone.
    explicit Window(const QString &file)
        : storage(file, QStringLiteral("GENERAL"))
        , model1(kFields)
        , model2(kFields) {
        // "Form1" is the prefix of every stored key, as in "Form1_cxGrid1DBTableView1=", and the
        // name of the "[Form1]" placement section.
        form.setObjectName(QStringLiteral("Form1"));
        // The view name is the second half of the view's layout key, after the form name and an
        // underscore.
        view1 = new GridTableView(QStringLiteral("cxGrid1DBTableView1"), &form);
        view2 = new GridTableView(QStringLiteral("cxGrid1DBTableView2"), &form);
        language = new QComboBox(&form);
        // Three entries, so that a non-default index such as 1 can be saved and read back.
        language->addItems(
            {QStringLiteral("Deutsch"), QStringLiteral("Englisch"), QStringLiteral("Italienisch")});
        for (GridTableView *view : {view1, view2}) {
            view->setColumns(designedColumns());
            view->setDataModel(view == view1 ? &model1 : &model2);
        }
        storageGrid.setAppStorage(&storage);
        // The getter and setter capture this, so a Window must stay where it was built; copying it
        // would leave the lambdas pointing at the old object.
        storageGrid.addStoredProperty(
            QStringLiteral("dxBarCombo1.ItemIndex"), [this] { return language->currentIndex(); },
            [this](const QVariant &v) { language->setCurrentIndex(v.toInt()); });
        // The order of registration gives the indices: view1 is view(0) and view2 is view(1), as
        // viewList checks.
        storageGrid.addView(view1);
        storageGrid.addView(view2);
    }

    QMainWindow form;
    AppIniFileStorage storage;
    FieldModel model1;
    FieldModel model2;
    GridTableView *view1;
    GridTableView *view2;
    QComboBox *language;
    // storageGrid is declared after form, so the form it is given has already been constructed.
    WindowLayoutStorage storageGrid{&form};
};

// A designed width on the view's screen: scaled to its font (stored layouts keep design units).
int onScreen(const GridTableView *view, int designWidth) {
    // A design width goes to screen pixels through the view's own scale, so the expected values
    // hold at any font or DPI.
    return view->designScale().toScreenX(designWidth);
}

} // namespace

// Window placement, the language index and the grid layouts in the per-user settings file.
class TestFormStorage : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // A counter makes each test's file a new one in the temporary folder, so no test reads
    // settings that another test wrote.
    int _files = 0;
    QString freshFile() { return _dir.filePath(QStringLiteral("formsettings%1.ini").arg(++_files)); }

public:
    // Runs before the application object exists.
    static void initMain() { usePrivateUserFolders(); }

private slots:
    // The rows are checked against two screens: 0..1920 × 1040, and 1920..3200 × 1024. A rectangle
    // that sticks out is moved in, for example 1500 + 800 = 2300 becomes left 1920 − 800 = 1120.
    // One that spans both goes to the screen with the larger share: 1800..2600 has 120 px on the
    // first and 680 on the second, so it lands at 1920.
    void placementStaysOnTheScreens_data() {
        QTest::addColumn<QList<qint64>>("stored");
        QTest::addColumn<QRect>("expected");
        // The stored values are passed as 64-bit numbers, so the rows can use the int32 extremes,
        // and sums such as left plus width run past the int range.
        const qint64 big = 2147483647;
        QTest::newRow("inside: kept") << QList<qint64>{100, 50, 800, 600} << QRect(100, 50, 800, 600);
        QTest::newRow("huge width: screen wide") << QList<qint64>{0, 0, big, 600} << QRect(0, 0, 1920, 600);
        QTest::newRow("huge size: the screen") << QList<qint64>{0, 0, big, big} << QRect(0, 0, 1920, 1040);
        QTest::newRow("huge left: nowhere") << QList<qint64>{big, 0, 800, 600} << QRect();
        QTest::newRow("huge left and width: nowhere") << QList<qint64>{big, big, big, big} << QRect();
        // -2147483648 + 2147483647 = -1, so the right edge lies left of every screen.
        QTest::newRow("lowest left, huge width: ends left of the screen")
            << QList<qint64>{-2147483648LL, 0, big, 600} << QRect();
        QTest::newRow("partly off the right: moved in")
            << QList<qint64>{1500, 100, 800, 600} << QRect(1120, 100, 800, 600);
        QTest::newRow("on the second screen")
            << QList<qint64>{2000, 100, 800, 600} << QRect(2000, 100, 800, 600);
        QTest::newRow("across both: the larger share")
            << QList<qint64>{1800, 0, 800, 600} << QRect(1920, 0, 800, 600);
        // A width of zero or less gives no placement at all rather than a clamped one.
        QTest::newRow("no size") << QList<qint64>{100, 100, 0, 600} << QRect();
        QTest::newRow("negative size") << QList<qint64>{100, 100, -5, 600} << QRect();
    }

    void placementStaysOnTheScreens() {
        QFETCH(QList<qint64>, stored);
        QFETCH(QRect, expected);
        // The screens are fixed here rather than read from the desktop, so the expected rectangles
        // do not depend on the machine.
        const QList<QRect> screens{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
        const std::optional<QRect> placement =
            placementOnScreens(stored[0], stored[1], stored[2], stored[3], screens);
        // value_or maps "no placement" to a null QRect, which is what the rejecting rows expect.
        QCOMPARE(placement.value_or(QRect()), expected);
    }

    // A backslash in the key puts Width and Height in the "[Form1]" section, where the window
    // placement is read from.
    void hugeStoredSizeFitsTheScreen() {
        Window w(freshFile());
        for (const char *key : {"Form1\\Width", "Form1\\Height"})
            w.storage.writeInteger(QString::fromLatin1(key), 2147483647);
        w.storageGrid.restore();
        // Unlike the table test, this one runs against the real primary screen. The check is
        // therefore only an upper bound, not exact numbers.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(w.form.width() <= screen.width() && w.form.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(w.form.width()).arg(w.form.height())));
        // What is written back is what fits, so the next start does not repeat it.
        w.storageGrid.save();
        // Only the width is read back. The height goes through the same save.
        QVERIFY(w.storage.readInteger(QStringLiteral("Form1\\Width"), 0) <= screen.width());
    }

    void viewShowsTheDesign() {
        Window w(freshFile());
        GridTableView *view = w.view1;
        // viewID is hidden by design, yet it still has its designed width of 87.
        QVERIFY(!view->isColumnVisible(QStringLiteral("viewID")));
        QVERIFY(view->isColumnVisible(QStringLiteral("viewProbename")));
        QCOMPARE(view->columnWidth(QStringLiteral("viewProbename")), onScreen(view, 86));
        QCOMPARE(view->columnWidth(QStringLiteral("viewID")), onScreen(view, 87));
        // The position follows the design order (RESTZEIT is fourth), not RESTZEIT's model column
        // 4.
        QCOMPARE(view->columnPosition(QStringLiteral("viewRESTZEIT")), 3);
        // Designed narrower than its caption: as wide as the caption needs.
        QCOMPARE(view->columnWidth(QStringLiteral("viewStartzeit")),
                 view->horizontalHeader()->sectionSizeHint(2));
        QVERIFY(view->columnWidth(QStringLiteral("viewStartzeit")) > onScreen(view, 20));
        // A field no column names ("Status") stays hidden; captions come from the design.
        QVERIFY(view->horizontalHeader()->isSectionHidden(3));
        QCOMPARE(view->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Start Nasszeit"));
        QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Probename"));
        // Column 0 (ID) must be read-only while column 1 (Probename) is editable.
        QVERIFY(!(view->model()->flags(view->model()->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(view->model()->flags(view->model()->index(0, 1)) & Qt::ItemIsEditable);
    }

    void layoutSurvivesARestart() {
        const QString file = freshFile();
        {
            Window w(file);
            w.view1->setColumnVisible(QStringLiteral("viewProbename"), false);
            // RESTZEIT is found by its logical index 4 and moved to visual position 0.
            w.view1->horizontalHeader()->moveSection(w.view1->horizontalHeader()->visualIndex(4), 0);
            // Logical section 2 is Startzeit; 120 is in screen pixels.
            w.view1->horizontalHeader()->resizeSection(2, 120);
            w.view2->setColumnVisible(QStringLiteral("viewID"), true);
            w.language->setCurrentIndex(1);
            // The save happens inside the block, so the first window is gone before the file is
            // read and a second one is built.
            w.storageGrid.save();
        }
        const QByteArray text = readFile(file);
        for (const char *key :
             {"Form1_cxGrid1DBTableView1=", "Form1_cxGrid1DBTableView1length=", "Form1_cxGrid1DBTableView2=",
              "Form1_cxGrid1DBTableView2length=", "[GENERAL]", "[Form1]", "dxBarCombo1.ItemIndex=1"})
            QVERIFY2(text.contains(key), key);
        // The view layouts are kept under "[GENERAL]", ahead of the form's own section.
        QVERIFY(text.indexOf("[GENERAL]") < text.indexOf("Form1_cxGrid1DBTableView1="));

        Window w(file);
        w.storageGrid.restoreAll();
        QVERIFY(!w.view1->isColumnVisible(QStringLiteral("viewProbename")));
        // A column that is hidden by the user still comes back with its design width.
        QCOMPARE(w.view1->columnWidth(QStringLiteral("viewProbename")), onScreen(w.view1, 86));
        QCOMPARE(w.view1->columnPosition(QStringLiteral("viewRESTZEIT")), 0);
        // The 120 screen pixels go to design units and back. The expected width allows for the
        // rounding of that round trip instead of demanding exactly 120.
        QCOMPARE(w.view1->columnWidth(QStringLiteral("viewStartzeit")),
                 onScreen(w.view1, w.view1->designScale().toDesignX(120)));
        QVERIFY(w.view2->isColumnVisible(QStringLiteral("viewID")));
        QCOMPARE(w.language->currentIndex(), 1);
    }

    void missingFileLeavesTheDesign() {
        Window w(freshFile());
        w.storageGrid.restore();
        QVERIFY(!w.view1->isColumnVisible(QStringLiteral("viewID")));
        // With no file, the combo keeps its first entry.
        QCOMPARE(w.language->currentIndex(), 0);
    }

    void streamFromAnotherVersion() {
        // A layout written when the view had a column "viewOld" and lacked "viewRESTZEIT".
        Window before(freshFile());
        QList<GridColumn> older = designedColumns();
        older.removeLast();
        // The older design has "viewOld" on the "Status" field in place of viewRESTZEIT.
        older.append({"viewOld", "Status", "", true, 50, false, false});
        before.view1->setColumns(older);
        before.view1->setColumnVisible(QStringLiteral("viewProbename"), false);
        const QByteArray stream = before.view1->storeLayout();

        Window w(freshFile());
        w.view1->restoreLayout(stream);
        // The hidden state of viewProbename is matched by column name across the two designs.
        QVERIFY(!w.view1->isColumnVisible(QStringLiteral("viewProbename")));
        // viewRESTZEIT was not in the stream, so it takes its design visibility and width.
        QVERIFY(w.view1->isColumnVisible(QStringLiteral("viewRESTZEIT")));
        QCOMPARE(w.view1->columnWidth(QStringLiteral("viewRESTZEIT")),
                 w.view1->designedWidth(designedColumns()[3]));
        QVERIFY(w.view1->horizontalHeader()->isSectionHidden(3)); // no column of the view shows "Status"
    }

    void badStoredLayouts_data() {
        // Each row replaces the "[GENERAL]" header, so its lines open that section. The rows are:
        // "ZZZZZZZZ" is not hex; "ABC" has an odd digit count; DEADBEEF decodes to bytes that are
        // not a layout; and a length of 400 is given for a value of only four bytes (eight hex
        // digits).
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("bad hex") << QByteArray("[GENERAL]\nForm1_cxGrid1DBTableView1length=4\n"
                                               "Form1_cxGrid1DBTableView1=ZZZZZZZZ\n");
        QTest::newRow("odd hex") << QByteArray("[GENERAL]\nForm1_cxGrid1DBTableView1length=2\n"
                                               "Form1_cxGrid1DBTableView1=ABC\n");
        QTest::newRow("foreign bytes") << QByteArray("[GENERAL]\nForm1_cxGrid1DBTableView1length=4\n"
                                                     "Form1_cxGrid1DBTableView1=DEADBEEF\n");
        QTest::newRow("length beyond the value")
            << QByteArray("[GENERAL]\nForm1_cxGrid1DBTableView1length=400\n"
                          "Form1_cxGrid1DBTableView1=51474C31\n");
    }

    void badStoredLayouts() {
        QFETCH(QByteArray, content);
        const QString file = freshFile();
        // The second view's layout is sound and must still be restored.
        {
            Window good(file);
            good.view2->setColumnVisible(QStringLiteral("viewID"), true);
            good.storageGrid.save();
        }
        QByteArray text = readFile(file);
        text.replace("[GENERAL]\n", content);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
        out.close();

        Window w(file);
        // restore raises only after the other view has been done: view1 keeps its design while
        // view2 gets its saved layout, as the checks after the throw show.
        QVERIFY_THROWS_EXCEPTION(Exception, w.storageGrid.restore());
        QVERIFY(!w.view1->isColumnVisible(QStringLiteral("viewID")));
        QCOMPARE(w.view1->columnWidth(QStringLiteral("viewProbename")), onScreen(w.view1, 86));
        QVERIFY(w.view2->isColumnVisible(QStringLiteral("viewID")));
    }

    void zeroLengthLeavesThatViewAsDesigned() {
        const QString file = freshFile();
        {
            Window w(file);
            w.view1->setColumnVisible(QStringLiteral("viewProbename"), false);
            w.view2->setColumnVisible(QStringLiteral("viewProbename"), false);
            w.storageGrid.save();
        }
        // A separate storage on the same file writes the zero length before the second window
        // reads it.
        AppIniFileStorage(file, QStringLiteral("GENERAL"))
            .writeInteger(QStringLiteral("Form1_cxGrid1DBTableView1length"), 0);
        Window w(file);
        w.storageGrid.restore();
        // A length of 0 leaves view1 as designed, while view2's layout still applies.
        QVERIFY(w.view1->isColumnVisible(QStringLiteral("viewProbename")));
        QVERIFY(!w.view2->isColumnVisible(QStringLiteral("viewProbename")));
    }

    void unboundViewStoresNothingThatHides() {
        // A view saved before its dataset was open must not hide the columns at the next start.
        GridTableView unbound(QStringLiteral("cxGrid1DBTableView1"));
        unbound.setColumns(designedColumns());
        Window w(freshFile());
        w.view1->restoreLayout(unbound.storeLayout());
        QVERIFY(w.view1->isColumnVisible(QStringLiteral("viewProbename")));
        QCOMPARE(w.view1->columnWidth(QStringLiteral("viewProbename")), onScreen(w.view1, 86));
    }

    void viewList() {
        Window w(freshFile());
        QCOMPARE(w.storageGrid.viewCount(), 2);
        QCOMPARE(w.storageGrid.view(1), w.view2);
        // An index out of range on either side raises ListError rather than returning null.
        QVERIFY_THROWS_EXCEPTION(ListError, w.storageGrid.view(2));
        QVERIFY_THROWS_EXCEPTION(ListError, w.storageGrid.view(-1));
        w.storageGrid.removeView(w.view1);
        // Removing a view a second time changes nothing; the count stays at 1.
        w.storageGrid.removeView(w.view1);
        QCOMPARE(w.storageGrid.viewCount(), 1);
        // The remaining view moves down to index 0.
        QCOMPARE(w.storageGrid.view(0), w.view2);
    }

    void unwritableFolderRaisesOnce() {
        // The folders in the path do not exist, so the file cannot be written.
        Window w(_dir.filePath(QStringLiteral("missing/folder/formsettings.ini")));
        QVERIFY_THROWS_EXCEPTION(IniFileError, w.storageGrid.save());
        // The storage is usable again afterwards.
        QCOMPARE(w.storage.readInteger(QStringLiteral("x"), 7), 7);
    }

    void longBinaryValuesReadWhole() {
        AppIniFileStorage storage(freshFile(), QStringLiteral("GENERAL"));
        // 3000 bytes become 6000 hex digits, so the test shows that long values are read whole.
        const QByteArray big(3000, '\x5A');
        storage.writeBinary(QStringLiteral("big"), big);
        QCOMPARE(storage.readBinary(QStringLiteral("big"), 3000), big);
    }

    void binaryValuesAreUpperCaseHex() {
        const QString file = freshFile();
        AppIniFileStorage storage(file, QStringLiteral("GENERAL"));
        storage.writeBinary(QStringLiteral("blob"), QByteArray("\x01\xAB\xff", 3));
        storage.writeInteger(QStringLiteral("Form1\\Left"), 12);
        // Plain keys go under "[GENERAL]", a key with a backslash goes to its own section, and
        // bytes are written as upper-case hex.
        QCOMPARE(readFile(file), QByteArray("[GENERAL]\nblob=01ABFF\n[Form1]\nLeft=12\n"));
        QCOMPARE(storage.readBinary(QStringLiteral("blob"), 3), QByteArray("\x01\xAB\xff", 3));
        // Asking for fewer bytes than were stored returns the leading ones.
        QCOMPARE(storage.readBinary(QStringLiteral("blob"), 2), QByteArray("\x01\xAB", 2));
        // The key is looked up regardless of case: "left" finds "Left".
        QCOMPARE(storage.readInteger(QStringLiteral("Form1\\left"), 0), 12);
    }
};

// QTEST_MAIN calls initMain before it creates the application object.
QTEST_MAIN(TestFormStorage)
#include "tst_formstorage.moc"
