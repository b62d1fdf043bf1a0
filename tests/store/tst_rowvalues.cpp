// SPDX-License-Identifier: GPL-3.0-or-later
// The compact row of a dataset: every stored value reads back as it went in (type and value),
// texts that are rewritten keep their neighbours intact and reuse their room, copies are deep.

#include "store/RowValues.h"

#include <QtTest>

#include <cmath>
#include <limits>

// Every slot builds its own rows, so the tests share no state and can run in any order.
class TstRowValues : public QObject {
    Q_OBJECT

private slots:
    void valuesReadBackAsStored_data();
    void valuesReadBackAsStored();
    void rewritesKeepTheOtherCells();
    void recomputedTextKeepsItsRoom();
    void copiesAreDeepAndMovesEmpty();
    void sameComparesLikeTheDataset_data();
    void sameComparesLikeTheDataset();
    void outOfRangeIsNullAndIgnored();
};

namespace {

// Checks validity, then the metatype id, then the value. An int that comes back as a double, or a
// text that comes back as a byte array, therefore fails even where plain QVariant equality would
// convert and pass. A failing QCOMPARE here returns only from this helper: the calling test goes
// on, but QtTest still records the failure.
void compareExactly(const QVariant &actual, const QVariant &expected) {
    QCOMPARE(actual.isValid(), expected.isValid());
    if (!expected.isValid())
        return;
    QCOMPARE(actual.typeId(), expected.typeId());
    // NaN never equals itself, so for a NaN expectation only the NaN-ness of the value read back
    // is checked.
    if (expected.typeId() == QMetaType::Double && std::isnan(expected.toDouble()))
        QVERIFY(std::isnan(actual.toDouble()));
    else
        QCOMPARE(actual, expected);
}

} // namespace

// Each row pairs the value that is set with the value that must come back. The two differ only
// where the row normalises: a null QString comes back as a valid empty text, and a QByteArray
// comes back as a QString.
void TstRowValues::valuesReadBackAsStored_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("null") << QVariant() << QVariant();
    QTest::newRow("int zero") << QVariant(0) << QVariant(0);
    QTest::newRow("int min") << QVariant(std::numeric_limits<int>::min())
                             << QVariant(std::numeric_limits<int>::min());
    QTest::newRow("int max") << QVariant(std::numeric_limits<int>::max())
                             << QVariant(std::numeric_limits<int>::max());
    QTest::newRow("long long") << QVariant(qlonglong(-1099511627776)) << QVariant(qlonglong(-1099511627776));
    QTest::newRow("double") << QVariant(45123.75) << QVariant(45123.75);
    QTest::newRow("negative zero") << QVariant(-0.0) << QVariant(-0.0);
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity())
                              << QVariant(std::numeric_limits<double>::infinity());
    QTest::newRow("nan") << QVariant(std::nan("")) << QVariant(std::nan(""));
    QTest::newRow("empty text") << QVariant(QString()) << QVariant(QString(""));
    QTest::newRow("text") << QVariant(QStringLiteral("Schale 17")) << QVariant(QStringLiteral("Schale 17"));
    // Five characters, two of them non-ASCII.
    QTest::newRow("odd length, umlauts")
        << QVariant(QStringLiteral("Mäuse")) << QVariant(QStringLiteral("Mäuse"));
    // Each emoji takes two UTF-16 units, so the text must come back without being cut between
    // them.
    QTest::newRow("surrogate pairs") << QVariant(QStringLiteral("Probe \U0001F600\U0001F4A7"))
                                     << QVariant(QStringLiteral("Probe \U0001F600\U0001F4A7"));
    const QString longText(100000, QLatin1Char('x'));
    QTest::newRow("long memo") << QVariant(longText) << QVariant(longText);
    QTest::newRow("other type as its text") << QVariant(QByteArray("abc")) << QVariant(QStringLiteral("abc"));
}

// Set on a row and built by the builder, in the first, a middle and the last cell.
void TstRowValues::valuesReadBackAsStored() {
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    // A 16-cell row, with the value placed in the first (0), a middle (7) and the last (15) cell.
    for (const int cell : {0, 7, 15}) {
        RowValues row(16);
        // The neighbour is written first, so the write under test must leave an existing text in
        // another cell intact.
        row.set(3, QStringLiteral("Nachbar"));
        row.set(cell, value);
        compareExactly(row.at(cell), expected);
        // A cell counts as null exactly when the expected value is invalid, i.e. only for the
        // "null" row.
        QCOMPARE(row.isNull(cell), !expected.isValid());
        if (cell != 3)
            QCOMPARE(row.at(3), QVariant(QStringLiteral("Nachbar")));

        RowValues::Builder builder;
        builder.start(16);
        builder.setText(3, u"Nachbar");
        builder.set(cell, value);
        // take() hands over the finished row. The builder is then started again below to show that
        // it keeps nothing from that row.
        const RowValues built = builder.take();
        QCOMPARE(built.size(), 16);
        compareExactly(built.at(cell), expected);
        if (cell != 3)
            QCOMPARE(built.at(3), QVariant(QStringLiteral("Nachbar")));
        // The builder starts afresh: nothing of the last row carries over.
        builder.start(16);
        QVERIFY(builder.take().isNull(cell));
    }
}

// A text cell rewritten longer, shorter, null, as a number and back: the other cells never
// change, also when the block has to grow and move.
void TstRowValues::rewritesKeepTheOtherCells() {
    RowValues::Builder builder;
    builder.start(5);
    builder.setInt(0, 42);
    builder.setText(1, u"kurz");
    builder.setDouble(2, 1.5);
    builder.setText(3, u"Notiz");
    RowValues row = builder.take();
    // The values alternate between growing and shrinking the text in cell 1 and turning it into
    // null, an int and a double. The 500-character text is far longer than anything the row held
    // before.
    const QList<QVariant> sequence = {QStringLiteral("viel länger als vorher, und noch länger"),
                                      QStringLiteral("k"),
                                      QVariant(),
                                      QStringLiteral("wieder da"),
                                      QVariant(7),
                                      QString(500, QLatin1Char('z')),
                                      QVariant(2.25),
                                      QStringLiteral("Ende")};
    for (const QVariant &value : sequence) {
        row.set(1, value);
        compareExactly(row.at(1), value);
        QCOMPARE(row.at(0), QVariant(42));
        QCOMPARE(row.at(2), QVariant(1.5));
        QCOMPARE(row.at(3), QVariant(QStringLiteral("Notiz")));
        QVERIFY(row.isNull(4));
        // textAt is read fresh on each pass, so it sees cell 3's text wherever the block now lies.
        QCOMPARE(row.textAt(3), QStringView(u"Notiz"));
    }
}

// The timer recomputes the remaining time of every row every second (cleared to null, then set):
// the row must not grow with each pass.
void TstRowValues::recomputedTextKeepsItsRoom() {
    RowValues row(16);
    // The first text fixes the baseline size measured on the next line: 13 characters.
    row.set(14, QStringLiteral("-1d, 23:59:59"));
    const std::size_t bytes = row.blockBytes();
    for (int second = 0; second < 5000; ++second) {
        row.set(14, QVariant());
        row.set(15, QVariant());
        // On the last pass, second = 4999 gives 4999 / 60 = 83 and 4999 % 60 = 19, so the text is
        // "83:19", as checked below.
        row.set(14, QStringLiteral("%1:%2").arg(second / 60).arg(second % 60, 2, 10, QLatin1Char('0')));
        // 4999 is odd, so the last text written is "wiegen".
        row.set(15, second % 2 ? QStringLiteral("wiegen") : QStringLiteral("Trocknen"));
    }
    QCOMPARE(row.at(14), QVariant(QStringLiteral("83:19")));
    QCOMPARE(row.at(15), QVariant(QStringLiteral("wiegen")));
    // Allows 64 bytes of slack over the baseline. Growth of even one byte per pass would pass that
    // limit long before the 5000 passes end.
    QVERIFY2(row.blockBytes() <= bytes + 64,
             qPrintable(QStringLiteral("%1 -> %2 bytes").arg(bytes).arg(row.blockBytes())));
}

// The copy and the assignment are both taken before the original changes. The original's longer
// text then forces only the original's block to grow.
void TstRowValues::copiesAreDeepAndMovesEmpty() {
    RowValues row(3);
    row.set(0, QStringLiteral("vorher"));
    row.set(1, 5);
    const RowValues copy = row;
    RowValues assigned;
    assigned = row;
    row.set(0, QStringLiteral("nachher, und länger als vorher"));
    row.set(1, 6);
    for (const RowValues *kept : {&copy, static_cast<const RowValues *>(&assigned)}) {
        QCOMPARE(kept->at(0), QVariant(QStringLiteral("vorher")));
        QCOMPARE(kept->at(1), QVariant(5));
    }
    // A copy grows on its own when its text gets longer.
    assigned.set(0, QString(300, QLatin1Char('a')));
    // Growth of the assigned copy leaves the copy-constructed one untouched.
    QCOMPARE(copy.at(0), QVariant(QStringLiteral("vorher")));
    QCOMPARE(assigned.at(0).toString().size(), 300);

    RowValues moved = std::move(row);
    QCOMPARE(moved.at(1), QVariant(6));
    QCOMPARE(row.size(), 0); // NOLINT(bugprone-use-after-move): a moved-from row is empty
    QVERIFY(row.isNull(0));
    // Copy-assigning into the moved-from row makes it usable again.
    row = moved;
    QCOMPARE(row.at(0), moved.at(0));
}

// Null matches only null, not an empty text or zero. An int matches an equal double. Texts must
// match exactly, case included, and a prefix is not a match.
void TstRowValues::sameComparesLikeTheDataset_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("probe");
    QTest::addColumn<bool>("same");
    QTest::newRow("null, null") << QVariant() << QVariant() << true;
    QTest::newRow("null, empty text") << QVariant() << QVariant(QString("")) << false;
    QTest::newRow("empty text, null") << QVariant(QString("")) << QVariant() << false;
    QTest::newRow("null, zero") << QVariant() << QVariant(0) << false;
    QTest::newRow("zero, null") << QVariant(0) << QVariant() << false;
    QTest::newRow("equal ints") << QVariant(5) << QVariant(5) << true;
    QTest::newRow("int and equal double") << QVariant(5) << QVariant(5.0) << true;
    QTest::newRow("different doubles") << QVariant(1.25) << QVariant(1.5) << false;
    QTest::newRow("equal texts") << QVariant(QStringLiteral("a")) << QVariant(QStringLiteral("a")) << true;
    QTest::newRow("texts differ in case")
        << QVariant(QStringLiteral("a")) << QVariant(QStringLiteral("A")) << false;
    QTest::newRow("prefix") << QVariant(QStringLiteral("ab")) << QVariant(QStringLiteral("a")) << false;
}

void TstRowValues::sameComparesLikeTheDataset() {
    QFETCH(QVariant, stored);
    QFETCH(QVariant, probe);
    QFETCH(bool, same);
    // The value goes into cell 1, so cell 0 stays null beside it.
    RowValues row(2);
    row.set(1, stored);
    QCOMPARE(row.same(1, probe), same);
    // Two rows compare their cells the same way, either way round.
    RowValues other(2);
    other.set(1, probe);
    // Comparing in both directions shows that sameCell gives the same answer whichever row it is
    // called on.
    QCOMPARE(row.sameCell(1, other), same);
    QCOMPARE(other.sameCell(1, row), same);
}

// A default row has no cells: every index reads as null or invalid, and writes change nothing.
void TstRowValues::outOfRangeIsNullAndIgnored() {
    RowValues empty;
    QVERIFY(empty.isEmpty());
    QVERIFY(empty.isNull(0));
    QVERIFY(!empty.at(0).isValid());
    empty.set(0, 1);
    QVERIFY(empty.isEmpty());
    RowValues row(2);
    // Index 2 equals the size and -1 is below zero. Neither write may reach cells 0 or 1.
    row.set(2, QStringLiteral("daneben"));
    row.set(-1, 3);
    QVERIFY(row.isNull(0) && row.isNull(1));
    QVERIFY(!row.at(2).isValid());
    // textAt outside the row gives an empty view rather than failing.
    QVERIFY(row.textAt(5).isEmpty());
}

// Runs under a QCoreApplication: none of these tests needs a GUI.
QTEST_GUILESS_MAIN(TstRowValues)
#include "tst_rowvalues.moc"
