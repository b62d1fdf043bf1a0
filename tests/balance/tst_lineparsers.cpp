#include "balance/LineCollector.h"
#include "balance/LineParsers.h"

#include <QtTest>

// What the weight field makes of each kind of balance line, under German and English regional
// settings, and how lines are cut out of the byte stream.
class TestLineParsers : public QObject {
    Q_OBJECT

    static QString kept() { return QStringLiteral("<kept>"); }

private slots:
    void fieldAfterLine_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("german"); // the field's text, or <kept> when it keeps its text
        QTest::addColumn<QString>("english");

        QTest::newRow("stable") << QByteArray("ST,+00012.345  g\r\n") << 99 << "12,345"
                                << "12.345";
        QTest::newRow("unstable") << QByteArray("US,+00012.345  g\r\n") << 0 << kept() << kept();
        QTest::newRow("stable negative keeps its sign")
            << QByteArray("ST,-00012.345  g\r\n") << 99 << "-12,345"
            << "-12.345";
        QTest::newRow("bracketed digit appended") << QByteArray("      12.34[5] g\r\n") << 99 << "12,345"
                                                  << "12.345";
        QTest::newRow("plain negative") << QByteArray("  -1.5 g\r\n") << 99 << "-1,500"
                                        << "-1.500";
        QTest::newRow("plain kg is no number") << QByteArray("12.345 kg\r\n") << 0 << kept() << kept();
        QTest::newRow("plain sign and blank dropped") << QByteArray("+ 0.020g\r\n") << 99 << "0,020"
                                                      << "0.020";
        QTest::newRow("plain tail of a line") << QByteArray("45  g\r\n") << 99 << "45,000"
                                              << "45.000";
        QTest::newRow("decimal comma") << QByteArray("12,345 g\r\n") << 99 << "12,345" << kept();
        QTest::newRow("stable kg shown unconverted") << QByteArray("ST,+00012.345 kg\r\n") << 99 << "12,345"
                                                     << "12.345";
        QTest::newRow("overload") << QByteArray("OL,+9999999E+19  g\r\n") << 0 << kept() << kept();
        QTest::newRow("overload plain digits") << QByteArray("OL,  999999.9 g\r\n") << 0 << kept() << kept();
        QTest::newRow("blank after minus") << QByteArray("- 12.3 g\r\n") << 0 << kept() << kept();
        QTest::newRow("mg does not end the walk") << QByteArray("12.345 mg\r\n") << 0 << kept() << kept();
        QTest::newRow("upper G ends only plain lines")
            << QByteArray("ST,+00012.345  G\r\n") << 0 << kept() << kept();
        QTest::newRow("slash skipped") << QByteArray("ST,+0012.3/45  g\r\n") << 99 << "12,345"
                                       << "12.345";
        QTest::newRow("too short for a stable value") << QByteArray("ST,\r\n") << 0 << kept() << kept();
        QTest::newRow("half away from zero on the written digits")
            << QByteArray("  12.3455 g\r\n") << 99 << "12,346"
            << "12.346";
        QTest::newRow("rounds to zero without sign") << QByteArray("  -0.0004 g\r\n") << 99 << "0,000"
                                                     << "0.000";
        QTest::newRow("carry into a new digit") << QByteArray("  999.9996 g\r\n") << 99 << "1000,000"
                                                << "1000.000";
        QTest::newRow("no grouping") << QByteArray("  123456.7 g\r\n") << 99 << "123456,700"
                                     << "123456.700";
        QTest::newRow("a tonne is still a weight") << QByteArray("  -1000000 g\r\n") << 99 << "-1000000,000"
                                                   << "-1000000.000";
        QTest::newRow("beyond any balance") << QByteArray("  1000000.1 g\r\n") << 0 << kept() << kept();
        QTest::newRow("largest double") << QByteArray("ST,+1e308  g\r\n") << 0 << kept() << kept();
        QTest::newRow("exponent") << QByteArray("  1.5E2 g\r\n") << 99 << "150,000"
                                  << "150.000";
        QTest::newRow("infinity is no weight") << QByteArray("-inf g\r\n") << 0 << kept() << kept();
        QTest::newRow("too large for a double") << QByteArray("  1E999 g\r\n") << 0 << kept() << kept();
        QTest::newRow("binary junk") << QByteArray("\x00\xff\x1b\x80\r\n", 6) << 0 << kept() << kept();
        QTest::newRow("CR inside the line") << QByteArray("  12.5\r 13 g\r\n") << 0 << kept() << kept();
    }

    void fieldAfterLine() {
        QFETCH(QByteArray, line);
        QFETCH(int, tag);
        QFETCH(QString, german);
        QFETCH(QString, english);
        const QString text = QString::fromLatin1(line);
        for (const auto &[separator, expected] :
             {std::pair{decimalSeparatorOf(QLocale(QLocale::German, QLocale::Germany)), german},
              std::pair{decimalSeparatorOf(QLocale(QLocale::English, QLocale::UnitedStates)), english}}) {
            const WeightFieldUpdate update =
                weightFieldUpdateFor(weightTextOfLine(text, separator), separator);
            const int expectedTag = expected == kept() ? 0 : tag;
            QCOMPARE(update.tag, expectedTag);
            QCOMPARE(update.text.value_or(kept()), expected);
        }
    }

    void choosesParser_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("format");
        QTest::newRow("US anywhere wins") << "ST,[US,+1 g\r\n" << int(LineFormat::Unstable);
        QTest::newRow("OL before ST") << "ST,OL,+1 g\r\n" << int(LineFormat::Overload);
        QTest::newRow("ST before bracket") << "ST,+1[2] g\r\n" << int(LineFormat::Stable);
        QTest::newRow("bracket") << "  1[2] g\r\n" << int(LineFormat::Bracket);
        QTest::newRow("plain") << "  12 g\r\n" << int(LineFormat::Plain);
    }

    void choosesParser() {
        QFETCH(QString, line);
        QFETCH(int, format);
        QCOMPARE(int(lineFormatOf(line)), format);
    }

    void numberTextKeepsWhatFollowsTheNumber() {
        // The parsers only cut the number out; reading it is the field's business.
        QCOMPARE(ParsePlainLine(QStringLiteral("12.345 kg\r\n"), QLatin1Char(',')),
                 QStringLiteral("12,345 k"));
        QCOMPARE(ParseBracketLine(QStringLiteral("      12.34[5] g\r\n"), QLatin1Char('.')),
                 QStringLiteral("12.345"));
        QCOMPARE(ParseStableLine(QStringLiteral("ST,+00012.345  g\r\n"), QLatin1Char('.')),
                 QStringLiteral("00012.345"));
    }

    void collectsLinesUpToCrLf() {
        TLineCollector collector;
        const QByteArray stream("  1 g\r  2 g\r\n");
        QList<TLineCollector::Result> results;
        for (char c : stream)
            results.append(collector.add(c));
        QCOMPARE(results.last(), TLineCollector::Result::Line);
        QCOMPARE(results.count(TLineCollector::Result::Line), 1); // CR alone ends nothing
        QCOMPARE(collector.takeLine(), stream);
    }

    void capsTheLineLength_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("256 characters") << 256 << true;
        QTest::newRow("257 characters") << 257 << false;
    }

    void capsTheLineLength() {
        QFETCH(int, length);
        QFETCH(bool, accepted);
        TLineCollector collector;
        QList<TLineCollector::Result> results;
        for (char c : QByteArray(length, '1') + "\r\n")
            results.append(collector.add(c));
        QCOMPARE(results.contains(TLineCollector::Result::Overlong), !accepted);
        QCOMPARE(results.last(), accepted ? TLineCollector::Result::Line : TLineCollector::Result::Fragment);
        // Either way the next line is whole again.
        for (char c : QByteArray("  2 g\r\n"))
            results.append(collector.add(c));
        QCOMPARE(results.last(), TLineCollector::Result::Line);
        QCOMPARE(collector.takeLine(), QByteArray("  2 g\r\n"));
    }

    void discardKeepsTrackOfLineBoundaries_data() {
        QTest::addColumn<QByteArray>("collectedBefore");
        QTest::addColumn<QByteArray>("discarded");
        QTest::addColumn<QByteArray>("next");
        QTest::addColumn<bool>("wholeLine");
        QTest::newRow("nothing arrived") << QByteArray() << QByteArray() << QByteArray("  2 g\r\n") << true;
        QTest::newRow("backlog of whole lines")
            << QByteArray() << QByteArray("  1 g\r\n  3 g\r\n") << QByteArray("  2 g\r\n") << true;
        QTest::newRow("beginning thrown away")
            << QByteArray() << QByteArray("  1 g\r\nST,+0001") << QByteArray("2.345  g\r\n") << false;
        QTest::newRow("collected part thrown away")
            << QByteArray("ST,+0001") << QByteArray() << QByteArray("2.345  g\r\n") << false;
        QTest::newRow("cut between CR and LF")
            << QByteArray() << QByteArray("  1 g\r") << QByteArray("\n") << false;
    }

    void discardKeepsTrackOfLineBoundaries() {
        QFETCH(QByteArray, collectedBefore);
        QFETCH(QByteArray, discarded);
        QFETCH(QByteArray, next);
        QFETCH(bool, wholeLine);
        TLineCollector collector;
        for (char c : collectedBefore)
            QCOMPARE(collector.add(c), TLineCollector::Result::Pending);
        collector.discard(discarded);
        TLineCollector::Result result = TLineCollector::Result::Pending;
        for (char c : next)
            result = collector.add(c);
        QCOMPARE(result, wholeLine ? TLineCollector::Result::Line : TLineCollector::Result::Fragment);
        // After a fragment the stream is in step again.
        for (char c : QByteArray("  5 g\r\n"))
            result = collector.add(c);
        QCOMPARE(result, TLineCollector::Result::Line);
    }
};

QTEST_APPLESS_MAIN(TestLineParsers)
#include "tst_lineparsers.moc"
