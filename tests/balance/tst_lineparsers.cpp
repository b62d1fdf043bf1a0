// SPDX-License-Identifier: GPL-3.0-or-later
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
        QCOMPARE(parsePlainLine(QStringLiteral("12.345 kg\r\n"), QLatin1Char(',')),
                 QStringLiteral("12,345 k"));
        QCOMPARE(parseBracketLine(QStringLiteral("      12.34[5] g\r\n"), QLatin1Char('.')),
                 QStringLiteral("12.345"));
        QCOMPARE(parseStableLine(QStringLiteral("ST,+00012.345  g\r\n"), QLatin1Char('.')),
                 QStringLiteral("00012.345"));
    }

    void collectsLinesUpToCrLf() {
        LineCollector collector;
        const QByteArray stream("  1 g\r  2 g\r\n");
        QList<LineCollector::Result> results;
        for (char c : stream)
            results.append(collector.add(c));
        QCOMPARE(results.last(), LineCollector::Result::Line);
        QCOMPARE(results.count(LineCollector::Result::Line), 1); // CR alone ends nothing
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
        LineCollector collector;
        QList<LineCollector::Result> results;
        for (char c : QByteArray(length, '1') + "\r\n")
            results.append(collector.add(c));
        QCOMPARE(results.contains(LineCollector::Result::Overlong), !accepted);
        QCOMPARE(results.last(), accepted ? LineCollector::Result::Line : LineCollector::Result::Fragment);
        // Either way the next line is whole again.
        for (char c : QByteArray("  2 g\r\n"))
            results.append(collector.add(c));
        QCOMPARE(results.last(), LineCollector::Result::Line);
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
        LineCollector collector;
        for (char c : collectedBefore)
            QCOMPARE(collector.add(c), LineCollector::Result::Pending);
        collector.discard(discarded);
        LineCollector::Result result = LineCollector::Result::Pending;
        for (char c : next)
            result = collector.add(c);
        QCOMPARE(result, wholeLine ? LineCollector::Result::Line : LineCollector::Result::Fragment);
        // After a fragment the stream is in step again.
        for (char c : QByteArray("  5 g\r\n"))
            result = collector.add(c);
        QCOMPARE(result, LineCollector::Result::Line);
    }

    // Each protocol's real-looking lines and what they are read as; the number in grams with ".".
    void protocolReadings_data() {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("number"); // empty: no value

        struct Row {
            const char *protocol;
            const char *name;
            QByteArray line;
            const char *status;
            const char *number;
        };
        const Row rows[] = {
            // The command set: "S S" stable, "S D" moving, range and error answers.
            {"sics", "stable", "S S      12.345 g\r\n", "stable", "12.345"},
            {"sics", "moving", "S D      12.345 g\r\n", "unstable", "12.345"},
            {"sics", "negative", "S S     -0.020 g\r\n", "stable", "-0.020"},
            {"sics", "kg converted", "S S     0.012345 kg\r\n", "stable", "12.345"},
            {"sics", "mg converted", "S S   12345 mg\r\n", "stable", "12.345"},
            {"sics", "moving kg converted", "S D       1.5 kg\r\n", "unstable", "1500"},
            {"sics", "answer to SI", "SI S      12.345 g\r\n", "stable", "12.345"},
            {"sics", "pounds refused", "S S       0.027 lb\r\n", "unit-refused", ""},
            {"sics", "overload", "S +\r\n", "overload", ""},
            {"sics", "underload", "S -\r\n", "underload", ""},
            {"sics", "busy", "S I\r\n", "error", ""},
            {"sics", "syntax error", "ES\r\n", "error", ""},
            {"sics", "transmission error", "ET\r\n", "error", ""},
            {"sics", "logical error", "EL\r\n", "error", ""},
            {"sics", "cut off before unit", "S S      12.345\r\n", "unreadable", ""},
            {"sics", "cut off after status", "S S\r\n", "unreadable", ""},
            {"sics", "unknown status", "S X      12.345 g\r\n", "unreadable", ""},
            {"sics", "standard line", "ST,+00012.345  g\r\n", "unreadable", ""},
            {"sics", "noise", QByteArray("S S \x00\xff 12 g\r\n", 14), "unreadable", ""},
            {"sics", "empty", "\r\n", "unreadable", ""},
            {"sics", "two numbers", "S S 12.3 45.6 g\r\n", "unreadable", ""},
            {"sics", "overlong digits", "S S " + QByteArray(40, '9') + " g\r\n", "unreadable", ""},
            // 16- and 22-character print lines: no unit while moving.
            {"unit-omitted", "16 stable", "+     12.345 g  \r\n", "stable", "12.345"},
            {"unit-omitted", "16 moving", "+     12.345    \r\n", "unstable", "12.345"},
            {"unit-omitted", "16 negative", "-      0.020 g  \r\n", "stable", "-0.020"},
            {"unit-omitted", "16 kg", "+      0.500 kg \r\n", "stable", "500"},
            {"unit-omitted", "22 stable", "N     +     12.345 g  \r\n", "stable", "12.345"},
            {"unit-omitted", "22 moving", "N     +     12.345    \r\n", "unstable", "12.345"},
            {"unit-omitted", "decimal comma", "+     12,345 g  \r\n", "stable", "12.345"},
            {"unit-omitted", "high", "            High\r\n", "overload", ""},
            {"unit-omitted", "low", "             Low\r\n", "underload", ""},
            {"unit-omitted", "error", "         Err 54 \r\n", "error", ""},
            {"unit-omitted", "carats refused", "+     12.345 ct \r\n", "unit-refused", ""},
            {"unit-omitted", "digits in identification", "123456+     12.345 g  \r\n", "unreadable", ""},
            {"unit-omitted", "overlong", "N     +     12.345 g        \r\n", "unreadable", ""},
            {"unit-omitted", "dashes", "    ----------  \r\n", "unreadable", ""},
            // "?" while moving.
            {"question-mark", "stable", "     12.345 g\r\n", "stable", "12.345"},
            {"question-mark", "moving in front", "?    12.345 g\r\n", "unstable", "12.345"},
            {"question-mark", "moving behind", "    12.345 g ?\r\n", "unstable", "12.345"},
            {"question-mark", "net mark", "    12.345 g N\r\n", "stable", "12.345"},
            {"question-mark", "kg", "     1.2345 kg\r\n", "stable", "1234.5"},
            {"question-mark", "overload", "          OL\r\n", "overload", ""},
            {"question-mark", "underload", "         -OL\r\n", "underload", ""},
            {"question-mark", "error", "ERR 4\r\n", "error", ""},
            {"question-mark", "no unit when stable", "     12.345\r\n", "unit-refused", ""},
            {"question-mark", "ounces refused", "     0.435 oz\r\n", "unit-refused", ""},
            {"question-mark", "garbled", "12.3?4#5 g\r\n", "unreadable", ""},
            // "ST," "US," "OL," "QT,".
            {"st-us", "stable", "ST,+00012.345  g\r\n", "stable", "12.345"},
            {"st-us", "moving", "US,+00012.345  g\r\n", "unstable", "12.345"},
            {"st-us", "stable kg converted", "ST,+00012.345 kg\r\n", "stable", "12345"},
            {"st-us", "stable mg converted", "ST,+00012.345 mg\r\n", "stable", "0.012345"},
            {"st-us", "negative", "ST,-00000.020  g\r\n", "stable", "-0.020"},
            {"st-us", "overload", "OL,+9999999E+19\r\n", "overload", ""},
            {"st-us", "underload", "OL,-9999999E+19\r\n", "underload", ""},
            {"st-us", "counting", "QT,+00000012 PC\r\n", "unit-refused", ""},
            {"st-us", "percent refused", "ST,+00098.500  %\r\n", "unit-refused", ""},
            {"st-us", "no unit", "ST,+00012.345\r\n", "unreadable", ""},
            {"st-us", "truncated", "ST,+000\r\n", "unreadable", ""},
            {"st-us", "unknown header", "XX,+00012.345  g\r\n", "unreadable", ""},
            {"st-us", "header only", "ST,\r\n", "unreadable", ""},
            {"st-us", "plain line", "    12.345 g\r\n", "unreadable", ""},
            {"st-us", "exponent", "ST,+1e308  g\r\n", "unreadable", ""},
            {"st-us", "binary junk", QByteArray("\x00\xff\x1b\x80\r\n", 6), "unreadable", ""},
            // Today's reading stays as it was: everything is "stable", the number as before.
            {"standard", "moving gives no number", "US,+00012.345  g\r\n", "stable", ""},
            {"standard", "kg unconverted", "ST,+00012.345 kg\r\n", "stable", "00012.345"},
            {"standard", "sics line", "S D      12.345 g\r\n", "stable", "12.345"},
        };
        for (const Row &row : rows) {
            QTest::addRow("%s: %s", row.protocol, row.name)
                << QString::fromLatin1(row.protocol) << row.line << QString::fromLatin1(row.status)
                << QString::fromLatin1(row.number);
        }
    }

    void protocolReadings() {
        QFETCH(QString, protocol);
        QFETCH(QByteArray, line);
        QFETCH(QString, status);
        QFETCH(QString, number);
        const auto parsed = balanceProtocolFromName(protocol);
        QVERIFY(parsed);
        const BalanceReading reading = readBalanceLine(*parsed, QString::fromLatin1(line), QLatin1Char('.'));
        QCOMPARE(readingStatusName(reading.status), status);
        QCOMPARE(reading.numberText, number);
    }

    void protocolReadingUsesTheRegionalSeparator() {
        const BalanceReading reading =
            readBalanceLine(BalanceProtocol::Sics, QStringLiteral("S S     0.5 kg\r\n"), QLatin1Char(','));
        QCOMPARE(reading.numberText, QStringLiteral("500"));
        const BalanceReading moving =
            readBalanceLine(BalanceProtocol::StUs, QStringLiteral("US,-00001.250  g\r\n"), QLatin1Char(','));
        QCOMPARE(moving.numberText, QStringLiteral("-1,250"));
        // A moving value read through the field under German settings.
        QCOMPARE(*weightFieldUpdateFor(moving.numberText, QLatin1Char(',')).text, QStringLiteral("-1,250"));
    }

    void gramsByMovingTheDecimalPoint_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("grams"); // <none>: refused

        QTest::newRow("g as is") << "12.345"
                                 << "g"
                                 << "12.345";
        QTest::newRow("kg") << "0.012345"
                            << "kg"
                            << "12.345";
        QTest::newRow("kg whole") << "2"
                                  << "KG"
                                  << "2000";
        QTest::newRow("mg") << "12345"
                            << "mg"
                            << "12.345";
        QTest::newRow("mg small") << "5"
                                  << "mg"
                                  << "0.005";
        QTest::newRow("mg fraction") << "0.4"
                                     << "mg"
                                     << "0.0004";
        QTest::newRow("negative kg") << "-1.0005"
                                     << "kg"
                                     << "-1000.5";
        QTest::newRow("leading zeros") << "000.5"
                                       << "g"
                                       << "0.5";
        QTest::newRow("pounds") << "1"
                                << "lb"
                                << "<none>";
        QTest::newRow("no digits") << "."
                                   << "g"
                                   << "<none>";
        QTest::newRow("exponent") << "1e3"
                                  << "g"
                                  << "<none>";
    }

    void gramsByMovingTheDecimalPoint() {
        QFETCH(QString, number);
        QFETCH(QString, unit);
        QFETCH(QString, grams);
        const auto result = decimalTextInGrams(number, unit);
        QCOMPARE(result.value_or(QStringLiteral("<none>")), grams);
    }

    void protocolNames() {
        QCOMPARE(balanceProtocolNames(),
                 QStringList({"standard", "sics", "unit-omitted", "question-mark", "st-us"}));
        for (const QString &name : balanceProtocolNames())
            QCOMPARE(balanceProtocolName(*balanceProtocolFromName(name)), name);
        QCOMPARE(balanceProtocolFromName(QStringLiteral(" SICS ")), BalanceProtocol::Sics);
        QVERIFY(!balanceProtocolFromName(QStringLiteral("mettler")));
    }
};

QTEST_APPLESS_MAIN(TestLineParsers)
#include "tst_lineparsers.moc"
