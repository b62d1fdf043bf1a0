// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/NoteText.h"

#include <QtTest>

// The head of a note that a grid cell or a tool tip shows.
class TestNoteText : public QObject {
    Q_OBJECT

private slots:
    void noteHead_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("characters");
        QTest::addColumn<QString>("head");
        QTest::newRow("short note whole") << "Silo 4\nprobe" << 5 << 100 << "Silo 4\nprobe";
        QTest::newRow("empty") << "" << 5 << 100 << "";
        QTest::newRow("more lines than shown") << "1\n2\n3\n4" << 2 << 100 << QStringLiteral("1\n2…");
        QTest::newRow("line breaks of Windows") << "1\r\n2\r\n3" << 2 << 100 << QStringLiteral("1\r\n2…");
        QTest::newRow("one long line") << QString(10, QLatin1Char('x')) << 5 << 4 << QStringLiteral("xxxx…");
        QTest::newRow("never half a character")
            << QStringLiteral("ab\U0001F600cd") << 5 << 3 << QStringLiteral("ab…");
        QTest::newRow("exactly the limit") << "abcd" << 1 << 4 << "abcd";
    }

    void noteHead() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(int, characters);
        QTEST(::noteHead(text, lines, characters), "head");
    }

    // A note of ten megabytes in one line gives its head without reading it all.
    void longNoteGivesItsHead() {
        const QString note = QString(10 * 1024 * 1024, QLatin1Char('n'));
        const QString head = ::noteHead(note, 6, 2000);
        QCOMPARE(head.size(), 2001);
        QVERIFY(head.endsWith(QChar(0x2026)));
    }
};

QTEST_GUILESS_MAIN(TestNoteText)
#include "tst_notetext.moc"
