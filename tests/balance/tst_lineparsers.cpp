// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceDetector.h"
#include "balance/BalanceProtocols.h"
#include "balance/LineCollector.h"
#include "balance/LineParsers.h"
#include "balance/LinePattern.h"

#include <QtTest>

namespace {

// What a line reads as, in one word and the grams with three decimals: "stable 12.345",
// "unstable -", "not-a-weight".
QString verdict(const BalanceReading &reading) {
    // readingStatusName supplies the word, such as "overload" or "unit-refused". Only stable and
    // unstable readings get a number appended.
    QString text = readingStatusName(reading.status);
    // Grams are printed with six decimals, so 12.345 becomes "stable 12.345000". A reading without
    // grams shows "-", as in "unstable -".
    if (reading.status == ReadingStatus::Stable || reading.status == ReadingStatus::Unstable)
        text += QLatin1Char(' ') +
                (reading.grams ? QString::number(*reading.grams, 'f', 6) : QStringLiteral("-"));
    return text;
}

// The lines a collector cuts out of `stream`, fed in pieces of `chunk` bytes; a CR left at the
// end is flushed when `flushAtEnd`.
QList<QByteArray> cut(LineCollector &collector, const QByteArray &stream, int chunk = 1,
                      bool flushAtEnd = true) {
    // Every line the collector hands to take is appended here; take returns true each time.
    QList<QByteArray> lines;
    const auto take = [&lines](const QByteArray &line) {
        lines.append(line);
        return true;
    };
    // The stream is fed in slices of chunk bytes. A chunk of 1 feeds it byte by byte, a chunk
    // longer than the stream feeds it whole, and mid clips the last slice.
    for (qsizetype i = 0; i < stream.size(); i += chunk)
        collector.add(stream.mid(i, chunk), take);
    // Without the flush, a CR at the very end stays held in the collector. crWaitsForItsLf relies
    // on this to carry that state from one call to the next.
    if (flushAtEnd)
        collector.flush(take);
    return lines;
}

} // namespace

// The balance's lines as the makers' interface manuals print them, what each protocol reads them
// as, and how lines are cut out of the byte stream.
class TestLineParsers : public QObject {
    Q_OBJECT

private slots:
    // Each protocol's real lines. "stable"/"unstable" with the grams; a number that is no weight
    // reads as anything but stable.
    void protocolReadings_data() {
        // Each row pairs a protocol name, the raw line with its line end, and the text verdict()
        // must produce for it.
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");

        // The line is held as a QByteArray so rows with embedded zero bytes, or the 200-digit
        // line, keep their full length; a plain char pointer would end at the first zero byte.
        struct Row {
            const char *protocol;
            const char *name;
            QByteArray line;
            const char *expected;
        };
        // Units are converted to grams: "ST,+00012.345 kg" reads 12345 g and the same digits in mg
        // read 0.012345 g. Units that are no mass, such as PC, %, GN, lb, ct, oz and N, give
        // unit-refused. Values above a million grams, as 1000000.001 or 1000000.1, give
        // out-of-range, while exactly -1000000 g is still read.
        const Row rows[] = {
            // ST/US family, as the print examples of its manuals: header, 9-character data, unit.
            {"st-us", "stable", "ST,+001234.5  g\r\n", "stable 1234.500000"},
            {"st-us", "moving", "US,+00012.345  g\r\n", "unstable 12.345000"},
            {"st-us", "negative", "ST,-00000.020  g\r\n", "stable -0.020000"},
            {"st-us", "kg converted", "ST,+00012.345 kg\r\n", "stable 12345.000000"},
            {"st-us", "mg converted", "ST,+00012.345 mg\r\n", "stable 0.012345"},
            {"st-us", "over", "OL,+999999.9  g\r\n", "overload"},
            {"st-us", "over, exponent", "OL,+9999999E+19\r\n", "overload"},
            {"st-us", "under in pieces", "OL,-99999999 PC\r\n", "underload"},
            {"st-us", "counting", "QT,+00012345 PC\r\n", "unit-refused"},
            {"st-us", "percent", "ST,+000123.4  %\r\n", "unit-refused"},
            {"st-us", "grain", "ST,+0001234.5GN\r\n", "unit-refused"},
            // The comma-separated form, alone and after identity, date and time.
            {"st-us", "csv", "ST,+0000.1278,  g\r\n", "stable 0.127800"},
            {"st-us", "csv after identity, date, time",
             "LAB-0123, 2004/07/01, 12:34:56, ST,+0000.1278,  g\r\n", "stable 0.127800"},
            {"st-us", "csv over", "OL,+9999999E+19,  g\r\n", "overload"},
            {"st-us", "csv decimal comma", "ST;+0000,1278;  g\r\n", "stable 0.127800"},
            // Gross and net of indicators; a tare is no weight.
            {"st-us", "gross", "ST,GS,  123.45,kg\r\n", "stable 123450.000000"},
            {"st-us", "net negative", "ST,NT,-  12.34,kg\r\n", "stable -12340.000000"},
            {"st-us", "gross moving", "US,GS,   1.234,kg\r\n", "unstable 1234.000000"},
            {"st-us", "tare", "ST,TR,   0.500,kg\r\n", "not-a-weight"},
            {"st-us", "tare, plus sign", "ST,TR,+0010.000  g\r\n", "not-a-weight"},
            // What the family prints on lines of their own before the weight.
            {"st-us", "identity line", "LAB-0123\r\n", "not-a-weight"},
            {"st-us", "date line", "2004/07/01\r\n", "not-a-weight"},
            {"st-us", "time line", "12:34:56\r\n", "not-a-weight"},
            {"st-us", "data number", "No.001\r\n", "not-a-weight"},
            {"st-us", "no unit", "ST,+00012.345\r\n", "unreadable"},
            {"st-us", "truncated", "ST,+000\r\n", "unreadable"},
            {"st-us", "header only", "ST,\r\n", "unreadable"},
            {"st-us", "exponent", "ST,+1e308  g\r\n", "unreadable"},
            {"st-us", "plain line", "    12.345 g\r\n", "unreadable"},
            {"st-us", "beyond any balance", "ST,+1000000.001  g\r\n", "out-of-range"},
            {"st-us", "two hundred digits", "ST,+" + QByteArray(200, '9') + "  g\r\n", "out-of-range"},
            {"st-us", "binary junk", QByteArray("\x00\xff\x1b\x80\r\n", 6), "unreadable"},
            // The command set: "S S" stable, "S D" moving, range and error answers.
            {"sics", "stable", "S S     100.00 g\r\n", "stable 100.000000"},
            {"sics", "moving", "S D     100.01 g\r\n", "unstable 100.010000"},
            {"sics", "negative", "S S     -0.020 g\r\n", "stable -0.020000"},
            {"sics", "kg", "S S     0.012345 kg\r\n", "stable 12.345000"},
            {"sics", "mg", "S S   12345 mg\r\n", "stable 12.345000"},
            {"sics", "answer to SI", "SI S      12.345 g\r\n", "stable 12.345000"},
            {"sics", "answer to SNR", "SNR S     12.345 g\r\n", "stable 12.345000"},
            {"sics", "pounds", "S S       0.027 lb\r\n", "unit-refused"},
            {"sics", "over", "S +\r\n", "overload"},
            {"sics", "under", "S -\r\n", "underload"},
            {"sics", "busy", "S I\r\n", "error"},
            {"sics", "syntax error", "ES\r\n", "error"},
            {"sics", "transmission error", "ET\r\n", "error"},
            {"sics", "logical error", "EL\r\n", "error"},
            {"sics", "cut off before unit", "S S      12.345\r\n", "unreadable"},
            {"sics", "cut off after status", "S S\r\n", "unreadable"},
            {"sics", "unknown status", "S X      12.345 g\r\n", "unreadable"},
            {"sics", "st-us line", "ST,+00012.345  g\r\n", "unreadable"},
            {"sics", "two numbers", "S S 12.3 45.6 g\r\n", "unreadable"},
            // 16-character print lines: no unit while moving; the unverified digit in brackets.
            {"unit-omitted", "16 stable", "+   123.56 g  \r\n", "stable 123.560000"},
            {"unit-omitted", "16 moving", "+   123.56    \r\n", "unstable 123.560000"},
            {"unit-omitted", "16 negative", "-     0.020 g  \r\n", "stable -0.020000"},
            {"unit-omitted", "16 kg", "+     0.500 kg \r\n", "stable 500.000000"},
            {"unit-omitted", "16 bracketed digit", "+  123.5[6]g  \r\n", "stable 123.560000"},
            {"unit-omitted", "16 bracketed, moving", "+  123.5[6]    \r\n", "unstable 123.560000"},
            {"unit-omitted", "decimal comma", "+   123,56 g  \r\n", "stable 123.560000"},
            {"unit-omitted", "high", "            High\r\n", "overload"},
            {"unit-omitted", "low", "             Low\r\n", "underload"},
            {"unit-omitted", "error", "Err 54        \r\n", "error"},
            {"unit-omitted", "carats", "+    12.345 ct \r\n", "unit-refused"},
            // 22 characters: the identity decides. Gross and net weights are weights.
            {"unit-omitted", "22 net", "N     +   123.56 g  \r\n", "stable 123.560000"},
            {"unit-omitted", "22 net with tare", "N1    +   12.345 g  \r\n", "stable 12.345000"},
            {"unit-omitted", "22 gross", "G     +   123.56 g  \r\n", "stable 123.560000"},
            {"unit-omitted", "22 gross verified", "G#    +   123.56 g  \r\n", "stable 123.560000"},
            {"unit-omitted", "22 blank identity", "      +   123.56 g  \r\n", "stable 123.560000"},
            {"unit-omitted", "22 bracketed digit", "N     +  123.5[6] g  \r\n", "stable 123.560000"},
            {"unit-omitted", "22 net moving", "N     +   123.56    \r\n", "unstable 123.560000"},
            {"unit-omitted", "22 tare", "T     +    10.000 g  \r\n", "not-a-weight"},
            {"unit-omitted", "22 tare 2", "T2    +    10.000 g  \r\n", "not-a-weight"},
            {"unit-omitted", "22 difference", "Diff  +     0.012 g  \r\n", "not-a-weight"},
            {"unit-omitted", "22 sum", "*G    +   123.56 g  \r\n", "not-a-weight"},
            {"unit-omitted", "22 nominal", "Nom.  +   100.00 g  \r\n", "not-a-weight"},
            {"unit-omitted", "22 pieces", "Qnt   +       12 pcs \r\n", "not-a-weight"},
            {"unit-omitted", "22 digits as identity", "123456+   123.56 g  \r\n", "not-a-weight"},
            {"unit-omitted", "status high", "Stat            High\r\n", "overload"},
            {"unit-omitted", "status low", "Stat             Low\r\n", "underload"},
            {"unit-omitted", "status error", "Stat     ERR 123    \r\n", "error"},
            {"unit-omitted", "status adjusting", "Stat     Cal.Ext.   \r\n", "error"},
            {"unit-omitted", "overlong", "N     +   123.56 g          \r\n", "unreadable"},
            {"unit-omitted", "dashes", "    ----------  \r\n", "unreadable"},
            // "?" while moving; a legend after the unit.
            {"question-mark", "stable", "     192.21 g\r\n", "stable 192.210000"},
            {"question-mark", "moving", "       0.01 g ?\r\n", "unstable 0.010000"},
            {"question-mark", "moving in front", "?    12.345 g\r\n", "unstable 12.345000"},
            {"question-mark", "interval print", "       0.01 g   00:00:00\r\n", "stable 0.010000"},
            {"question-mark", "interval print moving", "     176.30 g ? 00:00:15\r\n", "unstable 176.300000"},
            {"question-mark", "interval print, later", "     192.08 g     00:00:30\r\n", "stable 192.080000"},
            {"question-mark", "total", "     207.80 g   TOTAL\r\n", "not-a-weight"},
            {"question-mark", "net mark", "    12.345 g N\r\n", "stable 12.345000"},
            {"question-mark", "kg", "     1.2345 kg\r\n", "stable 1234.500000"},
            {"question-mark", "print of another make", "      12.345 g  \r\n", "stable 12.345000"},
            {"question-mark", "another make, moving negative", "? -   12.345 g  \r\n", "unstable -12.345000"},
            {"question-mark", "over range mark", "^      0.000 g  \r\n", "overload"},
            {"question-mark", "under range mark", "v      0.000 g  \r\n", "underload"},
            {"question-mark", "over", "          OL\r\n", "overload"},
            {"question-mark", "under", "         -OL\r\n", "underload"},
            {"question-mark", "error", "ERR 4\r\n", "error"},
            {"question-mark", "no unit when stable", "     12.345\r\n", "unit-refused"},
            {"question-mark", "ounces", "     0.435 oz\r\n", "unit-refused"},
            {"question-mark", "garbled", "12.3?4#5 g\r\n", "unreadable"},
            // Answer frames and the commands that ask for them.
            {"answer-frame", "stable, to S", "S    -      8.5 g  \r\n", "stable -8.500000"},
            {"answer-frame", "moving, to SI", "SI ?       18.5 kg \r\n", "unstable 18500.000000"},
            {"answer-frame", "moving, to SUI", "SUI? -   58.237 kg \r\n", "unstable -58237.000000"},
            {"answer-frame", "newton, to SU", "SU   -  172.135 N  \r\n", "unit-refused"},
            {"answer-frame", "accepted", "S A\r\n", "not-a-weight"},
            {"answer-frame", "no stable value in time", "S E\r\n", "error"},
            {"answer-frame", "busy", "SI I\r\n", "error"},
            {"answer-frame", "over", "S ^\r\n", "overload"},
            {"answer-frame", "under", "SI v\r\n", "underload"},
            {"answer-frame", "unknown command", "ES\r\n", "unreadable"},
            {"answer-frame", "sics line", "S S     100.00 g\r\n", "unreadable"},
            {"answer-frame", "cut off", "SI ?       18.5\r\n", "unreadable"},
            // The default reading: every family safely, and a plain line only when it holds nothing
            // but blanks, a sign, the number and the unit.
            {"standard", "st-us stable", "ST,+00012.345  g\r\n", "stable 12.345000"},
            {"standard", "st-us moving", "US,+00012.345  g\r\n", "unstable 12.345000"},
            {"standard", "st-us kg converted", "ST,+00012.345 kg\r\n", "stable 12345.000000"},
            {"standard", "st-us negative", "ST,-00012.345  g\r\n", "stable -12.345000"},
            {"standard", "csv with identity", "LAB-0123,2004/07/01,12:34:56,ST,+0000.1278,  g\r\n",
             "stable 0.127800"},
            {"standard", "tare", "ST,TR,+0010.000  g\r\n", "not-a-weight"},
            {"standard", "over", "OL,+9999999E+19  g\r\n", "overload"},
            {"standard", "over without sign", "OL,  999999.9 g\r\n", "overload"},
            {"standard", "identity", "LAB-0123\r\n", "not-a-weight"},
            {"standard", "identity of digits", "0000000\r\n", "unstable -"},
            {"standard", "number without unit", "     12.345\r\n", "unstable -"},
            {"standard", "question mark in front", "?    12.345 g\r\n", "unstable 12.345000"},
            {"standard", "question mark behind", "       0.01 g ?\r\n", "unstable 0.010000"},
            {"standard", "SD in front", "SD     12.345 g\r\n", "unstable 12.345000"},
            {"standard", "over range mark", "^      0.000 g  \r\n", "overload"},
            {"standard", "total", "     207.80 g   TOTAL\r\n", "not-a-weight"},
            {"standard", "interval print", "       0.01 g   00:00:30\r\n", "stable 0.010000"},
            {"standard", "sics moving", "S D      12.345 g\r\n", "unstable 12.345000"},
            {"standard", "sics stable", "S S      12.345 g\r\n", "stable 12.345000"},
            {"standard", "answer frame", "S    -      8.5 g  \r\n", "stable -8.500000"},
            {"standard", "22 tare", "T     +    10.000 g  \r\n", "not-a-weight"},
            {"standard", "22 net", "N1    +   12.345 g  \r\n", "stable 12.345000"},
            {"standard", "status high", "Stat            High\r\n", "overload"},
            {"standard", "bracketed digit", "      12.34[5] g\r\n", "stable 12.345000"},
            {"standard", "plain negative", "  -1.5 g\r\n", "stable -1.500000"},
            {"standard", "plain, sign apart", "- 12.3 g\r\n", "stable -12.300000"},
            {"standard", "plain kg", "12.345 kg\r\n", "stable 12345.000000"},
            {"standard", "plain mg", "12.345 mg\r\n", "stable 0.012345"},
            {"standard", "plain pounds", "12.345 lb\r\n", "unit-refused"},
            {"standard", "sign and blank dropped", "+ 0.020g\r\n", "stable 0.020000"},
            {"standard", "decimal comma", "12,345 g\r\n", "stable 12.345000"},
            {"standard", "a tonne", "  -1000000 g\r\n", "stable -1000000.000000"},
            {"standard", "beyond any balance", "  1000000.1 g\r\n", "out-of-range"},
            {"standard", "exponent", "  1.5E2 g\r\n", "not-a-weight"},
            {"standard", "not a number", "  nan g\r\n", "not-a-weight"},
            {"standard", "infinity", "-inf g\r\n", "not-a-weight"},
            {"standard", "date", "2004/07/01\r\n", "not-a-weight"},
            {"standard", "blank line", "\r\n", "not-a-weight"},
            {"standard", "binary junk", QByteArray("\x00\xff\x1b\x80\r\n", 6), "unreadable"},
        };
        // addRow names each row "protocol: name", so a row name only has to be unique within its
        // protocol.
        for (const Row &row : rows) {
            QTest::addRow("%s: %s", row.protocol, row.name)
                << QString::fromLatin1(row.protocol) << row.line << QString::fromLatin1(row.expected);
        }
    }

    void protocolReadings() {
        QFETCH(QString, protocol);
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        // The name is turned into a protocol; QVERIFY fails the row if the table does not know it.
        // All other fields of the format keep their defaults.
        const auto parsed = balanceProtocolFromName(protocol);
        QVERIFY(parsed);
        BalanceLineFormat format;
        format.protocol = *parsed;
        // The line is passed with its line end, exactly as the collector would hand it over.
        const BalanceReading reading = format.read(line);
        QCOMPARE(verdict(reading), expected);
        // The reading keeps the whole raw line, its line end included.
        QCOMPARE(reading.raw, line);
        // Only a stable reading with its number is a weight.
        QCOMPARE(reading.isWeight(), expected.startsWith(QLatin1String("stable")));
    }

    // Whatever a protocol reads from the lines of every family, nothing but a stable reading of
    // the family's own is ever a weight: the lines of one family are never weights under another.
    void noFamilyIsTakenForAnother() {
        // Tare, identity, total, difference and nominal lines, moving values, range marks and an
        // acceptance answer, taken from several families. None of them may read as a weight under
        // any protocol.
        const QList<QByteArray> notWeights{"LAB-0123\r\n",
                                           "0000000\r\n",
                                           "ST,TR,+0010.000  g\r\n",
                                           "T     +    10.000 g  \r\n",
                                           "Diff  +     0.012 g  \r\n",
                                           "*G    +   123.56 g  \r\n",
                                           "Nom.  +   100.00 g  \r\n",
                                           "     207.80 g   TOTAL\r\n",
                                           "US,+00012.345  g\r\n",
                                           "S D      12.345 g\r\n",
                                           "SI ?       18.5 kg \r\n",
                                           "?    12.345 g\r\n",
                                           "SD     12.345 g\r\n",
                                           "+   123.56    \r\n",
                                           "^      0.000 g  \r\n",
                                           "12.345\r\n",
                                           "S A\r\n"};
        // Every row of the protocol table is tried against every line.
        for (const BalanceProtocolRow &row : balanceProtocols()) {
            BalanceLineFormat format;
            format.protocol = row.protocol;
            // The example pattern is set on every row so that the Pattern protocol has an
            // expression to apply.
            format.pattern = LinePattern(examplePattern());
            for (const QByteArray &line : notWeights)
                QVERIFY2(!format.read(line).isWeight(),
                         qPrintable(QString::fromLatin1(row.name) + ": " + line));
        }
    }

    // Every protocol of the table reads its own simulated lines: the weight, a moving value and
    // the range answers; the default reading reads them alike.
    void tableRowsReadTheirOwnLines() {
        // Collects the names seen so far, so a second row with the same name fails with that name
        // in the message.
        QSet<QString> names;
        for (const BalanceProtocolRow &row : balanceProtocols()) {
            const QString name = QString::fromLatin1(row.name);
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
            // The lookup ignores case and trailing blanks: the upper-cased name with a space added
            // still maps back to the row's protocol. Going the other way, balanceProtocolName
            // returns the name exactly as the table holds it.
            QCOMPARE(balanceProtocolFromName(name.toUpper() + QLatin1Char(' ')), row.protocol);
            QCOMPARE(balanceProtocolName(row.protocol), name);
            BalanceLineFormat format;
            format.protocol = row.protocol;
            format.pattern = LinePattern(examplePattern());
            // A stable -12.345 kg is simulated in the row's own format and must read as stable
            // -12345 g.
            SimulatedReading simulated;
            simulated.value = -12.345;
            simulated.unit = QStringLiteral("kg");
            const BalanceReading stable = format.read(row.simulatedLine(simulated));
            QCOMPARE(verdict(stable), QStringLiteral("stable -12345.000000"));
            // The same value, now moving and in g, must read as Unstable; its grams are not
            // checked here.
            simulated.stable = false;
            simulated.unit = QStringLiteral("g");
            QVERIFY2(format.read(row.simulatedLine(simulated)).status == ReadingStatus::Unstable,
                     qPrintable(name));
            if (row.protocol == BalanceProtocol::Pattern)
                continue; // the example expression knows no range
            // A range of 1 asks simulatedLine for an overload line and -1 for an underload line.
            simulated.range = 1;
            QCOMPARE(format.read(row.simulatedLine(simulated)).status, ReadingStatus::Overload);
            simulated.range = -1;
            QCOMPARE(format.read(row.simulatedLine(simulated)).status, ReadingStatus::Underload);
            // A format left at its defaults must give the same range status for both range lines
            // as the row's own protocol.
            BalanceLineFormat standard;
            for (const int range : {1, -1}) {
                simulated.range = range;
                const QByteArray line = row.simulatedLine(simulated);
                QCOMPARE(standard.read(line).status, format.read(line).status);
            }
            // Back in range and stable, the default format must read the simulated -12.345 g
            // exactly as the row's protocol would.
            simulated.range = 0;
            simulated.stable = true;
            QCOMPARE(verdict(standard.read(row.simulatedLine(simulated))),
                     QStringLiteral("stable -12.345000"));
        }
        // The list of names and the table must have the same length.
        QCOMPARE(balanceProtocolNames().size(), balanceProtocols().size());
        // A name that is not in the table yields no protocol.
        QVERIFY(!balanceProtocolFromName(QStringLiteral("mettler")));
    }

    // Each row brings its own expression. The example rows use examplePattern(), whose lines take
    // the form "W:   +12.345 g ST".
    void patternReadsWhatItsPartsSay_data() {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        const QString example = examplePattern();
        QTest::newRow("stable") << example << QByteArray("W:   +12.345 g ST\r\n") << "stable 12.345000";
        QTest::newRow("moving") << example << QByteArray("W:   +12.345 g US\r\n") << "unstable 12.345000";
        QTest::newRow("kg") << example << QByteArray("W:   -0.5 kg ST\r\n") << "stable -500.000000";
        QTest::newRow("pounds") << example << QByteArray("W:   1.1 lb ST\r\n") << "unit-refused";
        // A line the expression does not match is unreadable rather than not-a-weight.
        QTest::newRow("no match") << example << QByteArray("X:   +12.345 g ST\r\n") << "unreadable";
        // A match must cover the whole line apart from its line end, so trailing text makes the
        // line unreadable.
        QTest::newRow("whole line must match")
            << example << QByteArray("W:   +12.345 g ST extra\r\n") << "unreadable";
        // With an optional stable group, a line without it is moving and a line with it is stable.
        QTest::newRow("stable part missing is moving")
            << "(?<value>[\\d.]+) g(?<stable> S)?" << QByteArray("12.5 g\r\n") << "unstable 12.500000";
        QTest::newRow("stable part present")
            << "(?<value>[\\d.]+) g(?<stable> S)?" << QByteArray("12.5 g S\r\n") << "stable 12.500000";
        // With no stability group at all, every match counts as stable. The decimal comma reads as
        // a point, so "12,5" gives 12.5.
        QTest::newRow("no stability parts: every value stable")
            << "NET (?<value>[\\d,]+)" << QByteArray("NET 12,5\r\n") << "stable 12.500000";
        // A unit group that matched nothing is refused as a unit, not taken as grams.
        QTest::newRow("unit part empty, settled")
            << "(?<value>[\\d.]+) ?(?<unit>[a-z]*)" << QByteArray("12.5\r\n") << "unit-refused";
        // The value group must hold one number: "1.2.3" is unreadable. 2000000 is a number but
        // lies beyond a million grams, so it is out-of-range.
        QTest::newRow("value no number")
            << "V=(?<value>\\S+) g" << QByteArray("V=1.2.3 g\r\n") << "unreadable";
        QTest::newRow("beyond any balance")
            << "V=(?<value>\\S+) g" << QByteArray("V=2000000 g\r\n") << "out-of-range";
    }

    void patternReadsWhatItsPartsSay() {
        QFETCH(QString, expression);
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        BalanceLineFormat format;
        format.protocol = BalanceProtocol::Pattern;
        format.pattern = LinePattern(expression);
        // Guards that each expression in the data compiles and has a value group before its
        // reading is judged.
        QVERIFY(format.pattern.isUsable());
        QCOMPARE(verdict(format.read(line)), expected);
    }

    void patternProblems() {
        // An expression of blanks only counts as Empty.
        QCOMPARE(LinePattern(QStringLiteral("  ")).problem(), LinePattern::Problem::Empty);
        QCOMPARE(LinePattern(QStringLiteral("(?<value>\\d+")).problem(), LinePattern::Problem::Syntax);
        // The group is never closed, and the error offset is 12, the full length of the expression
        // as a QString, counting the escaped backslash as one character.
        QCOMPARE(LinePattern(QStringLiteral("(?<value>\\d+")).errorOffset(), 12);
        // A named group other than value compiles, but the expression is unusable.
        QCOMPARE(LinePattern(QStringLiteral("(?<number>\\d+) g")).problem(), LinePattern::Problem::NoValue);
        // An unusable expression reads nothing as a weight.
        BalanceLineFormat format;
        format.protocol = BalanceProtocol::Pattern;
        format.pattern = LinePattern(QStringLiteral("(?<number>\\d+) g"));
        // Such a format reads even the plain "12 g" as Unreadable.
        QCOMPARE(format.read("12 g\r\n").status, ReadingStatus::Unreadable);
    }

    // The conversion works on the decimal text and moves the point rather than multiplying
    // doubles. kg moves it three places right, so "0.012345" becomes "12.345"; mg moves it three
    // places left, so "12345" becomes "12.345" and "0.4" becomes "0.0004". Unit matching ignores
    // case, as the "KG" row shows.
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
        // -1.0005 kg moves to -1000.5 with the sign kept and no trailing zeros left.
        QTest::newRow("negative kg") << "-1.0005"
                                     << "kg"
                                     << "-1000.5";
        // Leading zeros are dropped, down to the single zero before the point.
        QTest::newRow("leading zeros") << "000.5"
                                       << "g"
                                       << "0.5";
        // Pounds, a lone point without digits and exponent notation all give no result.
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
        QCOMPARE(decimalTextInGrams(number, unit).value_or(QStringLiteral("<none>")), grams);
    }

    // The number as the weight field shows it: "#0.000", rounded on the digits as written.
    void formatsForDisplayOnly_data() {
        // Every value is checked with both a comma and a point as the decimal separator.
        QTest::addColumn<double>("grams");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("english");
        QTest::newRow("plain") << 12.345 << "12,345"
                               << "12.345";
        // 12.3455 sits exactly halfway at the third decimal and rounds up to 12.346.
        QTest::newRow("half away from zero") << 12.3455 << "12,346"
                                             << "12.346";
        // -0.0004 rounds to zero and loses its sign: "0.000", not "-0.000".
        QTest::newRow("rounds to zero without sign") << -0.0004 << "0,000"
                                                     << "0.000";
        // 999.9996 carries through every place into the integer part, giving 1000.000.
        QTest::newRow("carry") << 999.9996 << "1000,000"
                               << "1000.000";
        // No thousands separator is ever inserted.
        QTest::newRow("no grouping") << 123456.7 << "123456,700"
                                     << "123456.700";
    }

    void formatsForDisplayOnly() {
        QFETCH(double, grams);
        QFETCH(QString, german);
        QFETCH(QString, english);
        QCOMPARE(formatWeight(grams, QLatin1Char(',')), german);
        QCOMPARE(formatWeight(grams, QLatin1Char('.')), english);
    }

    // CR LF, CR alone and LF alone each end a line, however the bytes arrive.
    void eachLineEndEndsALine_data() {
        // Each of the three line ends is tried byte by byte (chunk 1) and as one piece (chunk
        // 1000, longer than the stream).
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<int>("chunk");
        for (const auto &[name, end] :
             {std::pair{"CR LF", QByteArray("\r\n")}, std::pair{"CR", QByteArray("\r")},
              std::pair{"LF", QByteArray("\n")}}) {
            QTest::addRow("%s, byte by byte", name) << end << 1;
            QTest::addRow("%s, whole stream", name) << end << 1000;
        }
    }

    void eachLineEndEndsALine() {
        QFETCH(QByteArray, lineEnd);
        QFETCH(int, chunk);
        // The empty body checks that a bare line end still comes out as an empty line of its own.
        const QList<QByteArray> bodies{"ST,+00001.000  g", "ST,+00002.000  g", "", "ST,+00003.000  g"};
        QByteArray stream;
        QList<QByteArray> expected;
        for (const QByteArray &body : bodies) {
            stream += body + lineEnd;
            // Every line handed over keeps its own line-end bytes.
            expected.append(body + lineEnd);
        }
        LineCollector collector;
        QCOMPARE(cut(collector, stream, chunk), expected);
    }

    // One collector is used across separate cut calls with the flush turned off, so the held CR
    // carries from one call into the next.
    void crWaitsForItsLf() {
        LineCollector collector;
        QList<QByteArray> lines = cut(collector, "  1 g\r", 1, false);
        QVERIFY(lines.isEmpty());
        // holdsCr reports the trailing CR that is kept back until the next byte shows whether an
        // LF follows.
        QVERIFY(collector.holdsCr());
        // An LF completes CR LF; another byte ends the line at the CR and begins the next.
        lines = cut(collector, "\n  2 g\r  3 g\r", 1, false);
        QCOMPARE(lines, (QList<QByteArray>{"  1 g\r\n", "  2 g\r"}));
        // An empty stream with the flush on releases the held "  3 g\r" and clears the held CR.
        lines = cut(collector, QByteArray());
        QCOMPARE(lines, QList<QByteArray>{"  3 g\r"});
        QVERIFY(!collector.holdsCr());
    }

    // Only the overlong line is lost; the next good line after it is whole.
    void overlongLineLosesOnlyItself_data() {
        // Lines of up to 256 characters before the line end are passed on; 257 or more are
        // dropped.
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<bool>("accepted");
        for (const auto &[name, end] :
             {std::pair{"CR LF", QByteArray("\r\n")}, std::pair{"CR", QByteArray("\r")},
              std::pair{"LF", QByteArray("\n")}}) {
            QTest::addRow("256 characters, %s", name) << 256 << end << true;
            QTest::addRow("257 characters, %s", name) << 257 << end << false;
            QTest::addRow("2000 characters, %s", name) << 2000 << end << false;
        }
    }

    void overlongLineLosesOnlyItself() {
        QFETCH(int, length);
        QFETCH(QByteArray, lineEnd);
        QFETCH(bool, accepted);
        LineCollector collector;
        // length counts only the '7' characters, not the line end.
        const QByteArray overlong = QByteArray(length, '7') + lineEnd;
        const QByteArray good = "ST,+00002.000  g" + lineEnd;
        // The same collector serves all three chunk sizes, so dropping the overlong line must
        // leave no state that spoils the next round's good lines.
        for (const int chunk : {1, 64, 5000}) {
            const QList<QByteArray> lines = cut(collector, overlong + good + good, chunk);
            QList<QByteArray> expected{good, good};
            if (accepted)
                expected.prepend(overlong);
            QCOMPARE(lines, expected);
        }
    }

    // A port opened in the middle of a line: its tail is no line of its own.
    void tailAfterOpeningIsDropped() {
        LineCollector collector;
        // restartMidLine marks the collector as starting inside a line, so the bytes up to the
        // first line end are discarded.
        collector.restartMidLine();
        QCOMPARE(cut(collector, "2.345  g\r\nST,+00012.345  g\r\n"),
                 QList<QByteArray>{"ST,+00012.345  g\r\n"});
        // A second call re-arms it. With CR-only ends, the tail "45  g\r" is dropped and the
        // following line is still released by the final flush.
        collector.restartMidLine();
        QCOMPARE(cut(collector, "45  g\rST,+00012.345  g\r"), QList<QByteArray>{"ST,+00012.345  g\r"});
    }

    // Detection picks the protocol for a recorded stream of each family, identity lines and all.
    void detectionProposesTheFamily_data() {
        // Each stream is a list of whole recorded lines. The command is the request command given
        // to proposeProtocol, empty for a balance that sends on its own.
        QTest::addColumn<QList<QByteArray>>("stream");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("protocol"); // empty: nothing proposed
        QTest::newRow("st-us") << QList<QByteArray>{"US,+00012.337  g\r\n", "US,+00012.341  g\r\n",
                                                    "ST,+00012.345  g\r\n"}
                               << ""
                               << "st-us";
        QTest::newRow("st-us csv with identity")
            << QList<QByteArray>{"LAB-0123,2004/07/01,12:34:56,ST,+0000.1278,  g\r\n",
                                 "LAB-0123,2004/07/01,12:34:57,US,+0000.1301,  g\r\n"}
            << ""
            << "st-us";
        QTest::newRow("gross and tare")
            << QList<QByteArray>{"ST,GS,  123.45,kg\r\n", "ST,TR,   0.500,kg\r\n"} << ""
            << "st-us";
        QTest::newRow("sics stream") << QList<QByteArray>{"S D     100.01 g\r\n", "S S     100.00 g\r\n"}
                                     << ""
                                     << "sics";
        QTest::newRow("16 characters") << QList<QByteArray>{"+   123.51    \r\n", "+   123.56 g  \r\n"} << ""
                                       << "unit-omitted";
        QTest::newRow("22 characters")
            << QList<QByteArray>{"N     +   123.56 g  \r\n", "T     +    10.000 g  \r\n"} << ""
            << "unit-omitted";
        QTest::newRow("question mark") << QList<QByteArray>{"       0.01 g ?\r\n", "     192.21 g\r\n"} << ""
                                       << "question-mark";
        QTest::newRow("interval prints")
            << QList<QByteArray>{"     176.30 g ? 00:00:15\r\n", "     192.08 g     00:00:30\r\n"} << ""
            << "question-mark";
        // With the SI command given, a single answer line is enough to choose between sics and
        // answer-frame.
        QTest::newRow("sics answers") << QList<QByteArray>{"S S      12.345 g\r\n"} << "SI"
                                      << "sics";
        QTest::newRow("answer frames") << QList<QByteArray>{"SI ?       18.5 kg \r\n"} << "SI"
                                       << "answer-frame";
        // Identity lines only, noise, or no lines at all must lead to no proposal.
        QTest::newRow("identities only") << QList<QByteArray>{"LAB-0123\r\n", "LAB-0123\r\n"} << ""
                                         << "";
        QTest::newRow("noise") << QList<QByteArray>{QByteArray("\x13\xfe\xff\r\n", 5)} << ""
                               << "";
        QTest::newRow("nothing") << QList<QByteArray>{} << "SI"
                                 << "";
    }

    void detectionProposesTheFamily() {
        QFETCH(QList<QByteArray>, stream);
        QFETCH(QString, command);
        QFETCH(QString, protocol);
        const auto proposal = proposeProtocol(stream, command);
        // The proposed protocol's name is compared, or an empty QString when nothing is proposed.
        QCOMPARE(proposal ? balanceProtocolName(proposal->protocol) : QString(), protocol);
        // A proposal must carry the same request command that detection was given.
        if (proposal)
            QCOMPARE(proposal->requestCommand, command);
    }

    // Control bytes and bytes above 0x7F become \x with two upper-case hex digits, and a tab
    // becomes \x09. CR and LF become \r and \n, a backslash is doubled, and printable ASCII stays
    // as it is.
    void escapesTheRawLine() {
        // The literal is split after \x01 so that the hex escape does not take the following 'a'
        // as a further digit.
        QCOMPARE(escapeRawLine(QByteArray("\x01"
                                          "a\tb\\\xff\r\n")),
                 QStringLiteral("\\x01a\\x09b\\\\\\xFF\\r\\n"));
    }
};

// QTEST_APPLESS_MAIN runs without creating a QApplication, as these tests use no widgets and no
// event loop.
QTEST_APPLESS_MAIN(TestLineParsers)
#include "tst_lineparsers.moc"
