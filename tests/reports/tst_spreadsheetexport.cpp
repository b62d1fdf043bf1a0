// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ClipboardText.h"
#include "reports/SpreadsheetExport.h"
#include "reports/XlsWriter.h"
#include "support/DateTimeHelpers.h"
#include "tests/common/TestSupport.h"
#include "tests/reports/SpreadsheetReaders.h"

#include <QJsonArray>
#include <QtEndian>

// The spreadsheet writers and the clipboard text over a table like the archive's. Every written
// file is read back by programs that share nothing with the writers: xlrd and LibreOffice.
class TestSpreadsheetExport : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

    // Four rows that cover each column type: umlauts, accents and emoji in texts, nulls and an
    // empty string that must become blank cells, a memo with a line break, and a date at midnight.
    static RowTable archiveLikeTable() {
        RowTable table({{"ID", "Nr.", FieldType::Integer, "", 20},
                        {"Barcode_schale", "Bardcode Schale", FieldType::String, "", 100},
                        {"Startzeit", "Start Nassgewicht", FieldType::DateTime, "", 120},
                        {"Leergewicht", "Leergewicht", FieldType::Float, "#0.000", 70},
                        {"Probename", "Probename", FieldType::String, "", 150},
                        {"Wassergehalt", "Wassergehalt", FieldType::Float, "0.00", 80},
                        {"Zusatzdaten1", "Zusatzdaten1", FieldType::Memo, "", 200}});
        // The date-time is a day count; start + 1.5 below is one day and twelve hours later,
        // 2026-03-15 21:26:53.
        const OleDateTime start = daysFromDateAndTime(QDate(2026, 3, 14), QTime(9, 26, 53));
        table.appendRow({1, "B-01", start, 12.3456, "Käse Äpfel Öl Übel ß", 12.345, "perché città è"});
        table.appendRow({2, "B-02", start + 1.5, 0.5, "Emoji 🧪 and 中文", -3.0, QVariant()});
        table.appendRow({3, QVariant(), QVariant(), QVariant(), "", QVariant(), "zwei\nZeilen"});
        table.appendRow({42, "B-42", daysFromDateAndTime(QDate(2026, 12, 31), QTime(0, 0)), 1234.5, "x",
                         99.999, "€ and ’quotes’"});
        return table;
    }

    // Every written file goes into the temporary folder, which is removed with the test object.
    QString path(const QString &name) const { return _dir.filePath(name); }

    // The record types of a workbook stream in order; QVERIFY fails on a record too long or a
    // stream that does not end where its last record ends.
    static QList<quint16> recordTypes(const QByteArray &stream) {
        // Each record is a 2-byte type and a 2-byte length, both little-endian, followed by that
        // many bytes.
        QList<quint16> types;
        int at = 0;
        // The loop stops once fewer than 4 bytes remain; a last length that points past the end
        // leaves at beyond the size.
        while (at + 4 <= stream.size()) {
            const quint16 type = qFromLittleEndian<quint16>(stream.constData() + at);
            const quint16 length = qFromLittleEndian<quint16>(stream.constData() + at + 2);
            // A length over 8224 bytes breaks the record limit; the empty list makes the caller's
            // QVERIFY fail.
            if (length > 8224)
                return {};
            types << type;
            at += 4 + length;
        }
        // The stream is accepted only if the last record ends exactly at its last byte.
        return at == stream.size() ? types : QList<quint16>();
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        // With the C locale, number texts use a decimal point whatever the machine's locale is, so
        // texts such as "12.35" compare directly.
        QLocale::setDefault(QLocale::c());
    }

    void xlsHoldsNativeCellsXlrdReads() {
        const RowTable table = archiveLikeTable();
        const QString file = path("native.xls");
        writeSpreadsheet(table, file, SpreadsheetFormat::Xls, "Archiv");
        const QJsonObject book = readXls(file);
        QVERIFY(!book.isEmpty());
        QCOMPARE(book["sheets"].toArray(), QJsonArray({"Archiv"}));
        // Five rows are the title and the four data rows; seven columns are the table's.
        QCOMPARE(book["nrows"].toInt(), 5);
        QCOMPARE(book["ncols"].toInt(), 7);
        const QJsonObject rows = book["rows"].toObject();

        // The title row: the captions, bold.
        const QJsonArray title = rows["0"].toArray();
        for (int c = 0; c < table.columnCount(); ++c) {
            QCOMPARE(title[c]["type"].toString(), QStringLiteral("text"));
            QCOMPARE(title[c]["value"].toString(), table.column(c).caption);
            QVERIFY(title[c]["bold"].toBool());
        }
        // Column widths in 1/256 of a character: as in the grid, wider where values need it.
        const QVector<double> widths = spreadsheetColumnWidths(table);
        for (int c = 0; c < table.columnCount(); ++c) {
            // The reader gives widths in 1/256 of a character; a width of 10.5 characters, for
            // example, is written as 2688.
            QCOMPARE(book["widths"].toArray()[c].toInt(), int(widths[c] * 256));
            // A column is never narrower than the grid's width converted to characters.
            QVERIFY(widths[c] >= spreadsheetColumnWidth(table.column(c).width));
        }

        for (int r = 0; r < table.rowCount(); ++r) {
            // Data row r is sheet row r + 1, because row 0 holds the title.
            const QJsonArray cells = rows[QString::number(r + 1)].toArray();
            for (int c = 0; c < table.columnCount(); ++c) {
                const QJsonObject cell = cells[c].toObject();
                const QVariant &value = table.value(r, c);
                const QString where = QStringLiteral("row %1 column %2").arg(r).arg(c);
                QVERIFY2(!cell["bold"].toBool(), qPrintable(where));
                // An invalid value or an empty string must give a blank cell, not an empty text
                // cell.
                const bool empty =
                    !value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
                if (empty) {
                    QVERIFY2(cell["type"] == "blank", qPrintable(where));
                    continue;
                }
                switch (table.column(c).type) {
                case FieldType::Integer:
                    QCOMPARE(cell["type"].toString(), QStringLiteral("number"));
                    QCOMPARE(cell["value"].toDouble(), value.toDouble());
                    // Integers carry the General format, with no decimals forced.
                    QCOMPARE(cell["format"].toString(), QStringLiteral("General"));
                    break;
                case FieldType::Float:
                    QCOMPARE(cell["type"].toString(), QStringLiteral("number"));
                    // Row 0 holds 12.3456 although its format shows "12.346".
                    QCOMPARE(cell["value"].toDouble(), value.toDouble()); // the value, not the rounded text
                    QCOMPARE(cell["format"].toString(), table.column(c).displayFormat);
                    break;
                case FieldType::DateTime: {
                    QCOMPARE(cell["type"].toString(), QStringLiteral("date"));
                    const QDateTime expected = table.dateTime(r, c);
                    const QJsonArray d = cell["date"].toArray();
                    // The reader gives the date as year, month, day, hour, minute and second.
                    QCOMPARE(QDateTime(QDate(d[0].toInt(), d[1].toInt(), d[2].toInt()),
                                       QTime(d[3].toInt(), d[4].toInt(), d[5].toInt())),
                             expected);
                    // Midnight shows as the date alone, as in the grid.
                    QCOMPARE(cell["format"].toString(), isMidnight(value.toDouble())
                                                            ? spreadsheetDateFormat()
                                                            : spreadsheetDateTimeFormat());
                    break;
                }
                // String and Memo columns become text cells.
                default:
                    QCOMPARE(cell["type"].toString(), QStringLiteral("text"));
                    QCOMPARE(cell["value"].toString(), value.toString()); // umlauts, accents, emoji
                }
            }
        }
    }

    // Strings past a record's 8224 bytes continue in CONTINUE records, split inside strings,
    // between one-byte and two-byte strings and never inside a surrogate pair.
    void longSharedStringTableUsesContinueRecords() {
        // 3000 rows of two strings each give 6000 strings, read back in row order below.
        RowTable table({{"Probename", "Probename", FieldType::String, "", 100},
                        {"Zusatzdaten1", "Zusatzdaten1", FieldType::Memo, "", 100}});
        QStringList expected;
        for (int i = 0; i < 3000; ++i) {
            // Names stay within Latin-1 and run from 0 to 36 extra 'ä', so their lengths vary.
            const QString name = QStringLiteral("Probe Nr. %1 Größe").arg(i) + QString(i % 37, QChar(u'ä'));
            // Every 500th memo is a single string far longer than 8224 bytes, with a surrogate
            // pair and a run of 'é' inside it; the others hold the emoji and repeat one to five
            // times.
            const QString memo = i % 500 == 0 ? QString(9000, QChar(u'x')) + QStringLiteral("🧪") +
                                                    QString(7001, QChar(u'é'))
                                              : QStringLiteral("🧪 Notiz %1 ").arg(i).repeated(1 + i % 5);
            table.appendRow({name, memo});
            expected << name << memo;
        }
        // The raw workbook stream is checked record by record, without the file container around
        // it.
        const QByteArray stream = xlsWorkbookStream(table, "Archiv");
        const QList<quint16> types = recordTypes(stream);
        QVERIFY(!types.isEmpty());
        QVERIFY(types.count(0x003C) > 10); // CONTINUE
        QCOMPARE(types.count(0x00FC), 1);  // SST
        QCOMPARE(types.count(0x00FF), 1);  // EXTSST
        // The stream must end with record type 0x000A, the end-of-file record of the BIFF8 format.
        QCOMPARE(types.last(), quint16(0x000A));

        const QString file = path("strings.xls");
        writeSpreadsheet(table, file, SpreadsheetFormat::Xls, "Archiv");
        const QJsonObject book = readXls(file);
        // 3001 rows are the title and 3000 data rows.
        QCOMPARE(book["nrows"].toInt(), 3001);
        const QJsonObject rows = book["rows"].toObject();
        QStringList read;
        // Reading each row's cells in order gives name, memo, name, memo, … as in expected.
        for (int r = 1; r <= 3000; ++r)
            for (const QJsonValue cell : rows[QString::number(r)].toArray())
                read << cell["value"].toString();
        QCOMPARE(read.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(read[i] == expected[i], qPrintable(QStringLiteral("string %1").arg(i)));
    }

    // A sheet holds 65,536 rows: the title and 65,535 data rows fit, one more row is refused
    // before anything is written and the file that was there stays as it was. The long texts
    // make the file larger than the 109 allocation sectors the container's header can list.
    void xlsRowLimit() {
        RowTable full({{"ID", "Nr.", FieldType::Integer, "", 20},
                       {"Wassergehalt", "W", FieldType::Float, "0.00", 50},
                       {"Zusatzdaten1", "Z", FieldType::Memo, "", 50}});
        // About 300 characters per memo: for i = 65534, "65534 " is 6 characters, repeated 50
        // times; for i = 0, "0 " repeated 150 times.
        const auto memo = [](int i) {
            return QStringLiteral("%1 ").arg(i).repeated(300 / (QString::number(i).size() + 1));
        };
        for (int i = 0; i < 65535; ++i)
            full.appendRow({i + 1, i / 100.0, memo(i)});
        const QString file = path("full.xls");
        writeSpreadsheet(full, file, SpreadsheetFormat::Xls, "Archiv");
        // 109 × 128 × 512 is 7,143,424 bytes, the size these 109 sectors can cover; the file has
        // to be larger than that.
        QVERIFY(QFileInfo(file).size() > 109 * 128 * 512);
        // The second argument names the two rows that the checks below read.
        const QJsonObject book = readXls(file, {"1", "65535"});
        QCOMPARE(book["nrows"].toInt(), 65536);
        QCOMPARE(book["rows"]["65535"][0]["value"].toDouble(), 65535.0);
        // The last row has i = 65534, so its value is 655.34.
        QCOMPARE(book["rows"]["65535"][1]["value"].toDouble(), 655.34);
        QCOMPARE(book["rows"]["65535"][2]["value"].toString(), memo(65534));
        QCOMPARE(book["rows"]["1"][2]["value"].toString(), memo(0));

        // A 65,536th data row, one more than a sheet can hold.
        full.appendRow({65536, 1.0, QVariant()});
        // The file's bytes and the folder's file list are kept so the refused write can be shown
        // to leave both untouched, with no temporary file left behind.
        const QByteArray before = readFile(file);
        const QStringList filesBefore = QDir(_dir.path()).entryList(QDir::Files);
        try {
            writeSpreadsheet(full, file, SpreadsheetFormat::Xls, "Archiv");
            QFAIL("65,536 data rows were written to .xls");
        } catch (const TooManyRowsError &e) {
            // The error reports the rows asked for and the most the format allows.
            QCOMPARE(e.dataRows(), 65536);
            QCOMPARE(e.maxDataRows(), 65535);
        }
        QCOMPARE(readFile(file), before);
        QCOMPARE(QDir(_dir.path()).entryList(QDir::Files), filesBefore);
        const QString fresh = path("refused.xls");
        // A refused write to a path that does not exist yet must not create it.
        QVERIFY_THROWS_EXCEPTION(TooManyRowsError,
                                 writeSpreadsheet(full, fresh, SpreadsheetFormat::Xls, "Archiv"));
        QVERIFY(!QFile::exists(fresh));
        // The same rows fit an .xlsx.
        writeSpreadsheet(full, path("full.xlsx"), SpreadsheetFormat::Xlsx, "Archiv");
        QVERIFY(QFileInfo(path("full.xlsx")).size() > 0);
    }

    // Two targets whose folder does not exist and one that is an existing folder.
    void failedWriteLeavesTargetAndNamesIt_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("format");
        QTest::newRow("missing folder xls") << "no/such/folder/a.xls" << int(SpreadsheetFormat::Xls);
        QTest::newRow("missing folder xlsx") << "no/such/folder/a.xlsx" << int(SpreadsheetFormat::Xlsx);
        QTest::newRow("target is a folder") << "folder.xls" << int(SpreadsheetFormat::Xls);
    }
    void failedWriteLeavesTargetAndNamesIt() {
        QFETCH(QString, target);
        QFETCH(int, format);
        // Created for every data row; only the third one writes to it.
        QDir(_dir.path()).mkpath("folder.xls");
        const QString file = path(target);
        try {
            writeSpreadsheet(archiveLikeTable(), file, SpreadsheetFormat(format), "Archiv");
            QFAIL("no error");
        } catch (const ExportWriteError &e) {
            // The error carries the exact target path, and its message names it.
            QCOMPARE(e.path(), file);
            QVERIFY(e.message().contains(file));
        }
        // The folder that was the target is still a folder after the failed write.
        QVERIFY(QFileInfo(path("folder.xls")).isDir());
    }

    // An existing file is replaced without a question, by a complete new one.
    void existingFileIsReplaced() {
        const QString file = path("replace.xls");
        // 100,000 bytes that are no workbook; afterwards the reader must find exactly the five
        // rows of the new table.
        writeFile(file, QByteArray(100000, 'x'));
        writeSpreadsheet(archiveLikeTable(), file, SpreadsheetFormat::Xls, "Archiv");
        QCOMPARE(readXls(file)["nrows"].toInt(), 5);
    }

    void fileNameTakesTheFormatsExtension_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("written");
        QTest::newRow("default") << "default" << int(SpreadsheetFormat::Xls) << "default.xls";
        QTest::newRow("other extension")
            << "/tmp/messung.csv" << int(SpreadsheetFormat::Xls) << "/tmp/messung.xls";
        QTest::newRow("xlsx typed, xls chosen") << "a.xlsx" << int(SpreadsheetFormat::Xls) << "a.xls";
        QTest::newRow("xls typed, xlsx chosen") << "a.xls" << int(SpreadsheetFormat::Xlsx) << "a.xlsx";
        QTest::newRow("dot in a folder")
            << "/data/v1.2/ergebnis" << int(SpreadsheetFormat::Xlsx) << "/data/v1.2/ergebnis.xlsx";
        QTest::newRow("two dots") << "mai.2026.txt" << int(SpreadsheetFormat::Xls) << "mai.2026.xls";
    }
    void fileNameTakesTheFormatsExtension() {
        QFETCH(QString, chosen);
        QFETCH(int, format);
        QFETCH(QString, written);
        // Any extension is replaced by the chosen format's own; a dot in a folder name is left
        // alone, and of two dots only the last starts the extension.
        QCOMPARE(spreadsheetFileName(chosen, SpreadsheetFormat(format)), written);
        // The written name gives back the format it was made for.
        QCOMPARE(spreadsheetFormatOf(written), SpreadsheetFormat(format));
    }

    void sheetNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("plain") << "Archiv"
                               << "Archiv";
        // The characters / [ ] : * ? are removed and the rest is kept, spaces included.
        QTest::newRow("forbidden characters") << "Mai/Juni [2026]: a*b?"
                                              << "MaiJuni 2026 ab";
        // Names are cut to 31 characters.
        QTest::newRow("too long") << QString(40, 'a') << QString(31, 'a');
        // A name with nothing left after the removal falls back to "Archiv".
        QTest::newRow("nothing left") << "???"
                                      << "Archiv";
    }
    void sheetNames() {
        QFETCH(QString, name);
        QFETCH(QString, sheet);
        QCOMPARE(spreadsheetSheetName(name), sheet);
    }

    // LibreOffice opens both formats and shows every cell as the grid does.
    void libreOfficeShowsTheGridsTexts() {
        if (!haveLibreOffice())
            QSKIP("LibreOffice (soffice) is not installed");
        const RowTable table = archiveLikeTable();
        const QString xls = path("lo.xls");
        const QString xlsx = path("lo-x.xlsx");
        writeSpreadsheet(table, xls, SpreadsheetFormat::Xls, "Archiv");
        writeSpreadsheet(table, xlsx, SpreadsheetFormat::Xlsx, "Archiv");
        const QString out = path("csv");
        QDir().mkpath(out);
        // Both files are converted in one run; each CSV is named after its input's base name.
        QVERIFY(convertWithLibreOffice({xls, xlsx}, "csv:Text - txt - csv (StarCalc):44,34,76,1", out));

        QList<QStringList> expected;
        QStringList header;
        for (const RowTableColumn &column : table.columns())
            header << column.caption;
        expected << header;
        for (int r = 0; r < table.rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < table.columnCount(); ++c)
                row << table.text(r, c);
            expected << row;
        }
        for (const QString &name : {QStringLiteral("lo.csv"), QStringLiteral("lo-x.csv")}) {
            const QList<QStringList> shown = parseCsv(readFile(QDir(out).filePath(name)));
            QCOMPARE(shown.size(), expected.size());
            for (int r = 0; r < expected.size(); ++r)
                QCOMPARE(shown[r], expected[r]);
        }

        // The .xlsx through LibreOffice into .xls: its cells keep their types and formats.
        QVERIFY(convertWithLibreOffice({xlsx}, "xls", out));
        const QJsonObject book = readXls(QDir(out).filePath("lo-x.xls"));
        QCOMPARE(book["sheets"].toArray(), QJsonArray({"Archiv"}));
        const QJsonArray first = book["rows"]["1"].toArray();
        QCOMPARE(first[0]["type"].toString(), QStringLiteral("number"));
        QCOMPARE(first[2]["type"].toString(), QStringLiteral("date"));
        QCOMPARE(first[3]["type"].toString(), QStringLiteral("number"));
        // The full value 12.3456 survives the trip, not the text shown by "#0.000".
        QCOMPARE(first[3]["value"].toDouble(), 12.3456);
        QCOMPARE(first[3]["format"].toString(), QStringLiteral("#0.000"));
        QCOMPARE(first[5]["format"].toString(), QStringLiteral("0.00"));
        QCOMPARE(first[4]["value"].toString(), QStringLiteral("Käse Äpfel Öl Übel ß"));
        QVERIFY(book["rows"]["0"][0]["bold"].toBool());
    }

    void clipboardText_data() {
        QTest::addColumn<bool>("withRow");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("utf8");
        // Captions joined by tabs; a row follows only after CRLF, and no line break ends the text.
        const QByteArray header("Nr.\tBardcode Schale\tLeergewicht\tProbename");
        QTest::newRow("one row") << true << "Käse 🧪"
                                 << header + "\r\n7\tB-07\t12.346\tK\xc3\xa4se \xf0\x9f\xa7\xaa";
        // A table without rows gives the caption line alone.
        QTest::newRow("no row") << false << "" << header;
        // Quoted as spreadsheet programs quote: the cell whole, its quotes doubled.
        QTest::newRow("a line break")
            << true << "Mais\r\nKörner" << header + "\r\n7\tB-07\t12.346\t\"Mais\nK\xc3\xb6rner\"";
        QTest::newRow("a tab") << true << "Gerste\tSommer"
                               << header + "\r\n7\tB-07\t12.346\t\"Gerste\tSommer\"";
        QTest::newRow("quotes") << true << "\"Sorte\" 12\""
                                << header + "\r\n7\tB-07\t12.346\t\"\"\"Sorte\"\" 12\"\"\"";
        QTest::newRow("a quote inside only")
            << true << "5\" Schale" << header + "\r\n7\tB-07\t12.346\t\"5\"\" Schale\"";
        // The literal is split after \x0b and \x01 because 'b' is a hex digit and would otherwise
        // join the escape.
        QTest::newRow("control characters dropped") << true
                                                    << "a\x0b"
                                                       "b\x01"
                                                    << header + "\r\n7\tB-07\t12.346\tab";
    }
    void clipboardText() {
        QFETCH(bool, withRow);
        QFETCH(QString, name);
        QFETCH(QByteArray, utf8);
        RowTable table({{"ID", "Nr.", FieldType::Integer, "", 20},
                        {"Barcode_schale", "Bardcode Schale", FieldType::String, "", 100},
                        {"Leergewicht", "Leergewicht", FieldType::Float, "#0.000", 70},
                        {"Probename", "Probename", FieldType::String, "", 150}});
        if (withRow)
            table.appendRow({7, "B-07", 12.3456, name});
        // The :: prefix calls the free function, not this slot of the same name.
        QCOMPARE(::clipboardText(table).toUtf8(), utf8);
    }

    // The clipboard text of a row whose cells hold line breaks, tabs and quotes, read by
    // LibreOffice as the tab-separated text a paste gives it: the captions and one row, each cell
    // as it is.
    void clipboardTextIsOneRowInLibreOffice() {
        if (!haveLibreOffice())
            QSKIP("LibreOffice (soffice) is not installed");
        RowTable table({{"ID", "Nr.", FieldType::Integer, "", 20},
                        {"Probename", "Probename", FieldType::String, "", 150},
                        {"Zusatzdaten1", "Zusatzdaten1", FieldType::Memo, "", 200},
                        {"Zusatzdaten2", "Zusatzdaten2", FieldType::Memo, "", 200}});
        // One row whose cells mix tabs, quotes, CRLF and LF, and a lone inch quote.
        table.appendRow({42, "Gerste\t\"Sommer\"", "Kunde Hofgut\r\nLieferung 12\nPalette 3", "5\" Schale"});
        const QString file = path("clipboard.txt");
        writeFile(file, ::clipboardText(table).toUtf8());
        const QString out = path("clipboard-csv");
        QDir().mkpath(out);
        // The last argument is the import filter LibreOffice reads the text file with, as a paste
        // of tab-separated text would be read.
        QVERIFY(convertWithLibreOffice({file}, "csv:Text - txt - csv (StarCalc):44,34,76,1", out,
                                       "Text - txt - csv (StarCalc):9,34,76,1,,1033,true"));
        const QList<QStringList> rows = parseCsv(readFile(QDir(out).filePath("clipboard.csv")));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], QStringList({"Nr.", "Probename", "Zusatzdaten1", "Zusatzdaten2"}));
        // The CRLF inside the cell comes back as LF, the other characters as they were.
        QCOMPARE(rows[1], QStringList({"42", "Gerste\t\"Sommer\"", "Kunde Hofgut\nLieferung 12\nPalette 3",
                                       "5\" Schale"}));
    }

    // The HTML of the clipboard, read by LibreOffice as a paste into a sheet reads it: the same
    // cells, numbers as numbers.
    void clipboardHtmlIsOneRowInLibreOffice() {
        if (!haveLibreOffice())
            QSKIP("LibreOffice (soffice) is not installed");
        // The caption "<Probe>" and the "&" in a cell must be escaped in the HTML to arrive as
        // text.
        RowTable table({{"ID", "Nr.", FieldType::Integer, "", 20},
                        {"Probename", "<Probe>", FieldType::String, "", 150},
                        {"Wassergehalt", "Wassergehalt", FieldType::Float, "0.00", 80},
                        {"Zusatzdaten1", "Zusatzdaten1", FieldType::Memo, "", 200}});
        table.appendRow({42, "A & B\t\"C\"", 12.5, "eins\r\nzwei"});
        const QString file = path("clipboard.html");
        writeFile(file, ::clipboardHtml(table).toUtf8());
        const QString out = path("clipboard-html-csv");
        QDir().mkpath(out);
        QVERIFY(convertWithLibreOffice({file}, "csv:Text - txt - csv (StarCalc):44,34,76,1", out,
                                       "HTML (StarCalc)"));
        const QList<QStringList> rows = parseCsv(readFile(QDir(out).filePath("clipboard.csv")));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], QStringList({"Nr.", "<Probe>", "Wassergehalt", "Zusatzdaten1"}));
        QCOMPARE(rows[1].size(), 4);
        QCOMPARE(rows[1][0], QStringLiteral("42"));
        // The tab inside the cell arrives as a space in this import.
        QCOMPARE(rows[1][1], QStringLiteral("A & B \"C\""));
        // Compared as a number, since the HTML must give the cell as a number.
        QCOMPARE(rows[1][2].toDouble(), 12.5);
        QCOMPARE(rows[1][3], QStringLiteral("eins\nzwei"));
    }

    // Control characters other than tab and line break are dropped from texts and captions; line
    // breaks are written as line breaks (LF), whatever they were.
    void controlCharactersDroppedOnExport() {
        // \x0b in the caption must be dropped, so the title cell reads "Probename".
        RowTable table({{"Probename", "Probe\x0bname", FieldType::String, "", 100},
                        {"Zusatzdaten1", "Zusatzdaten1", FieldType::Memo, "", 100}});
        // Split literals end each hex escape before the next character; "1" would otherwise become
        // part of \x0b.
        table.appendRow({"Mais\x0b"
                         "1\x1f",
                         "eins\r\nzwei\rdrei\tvier\x07"});
        const QString xls = path("controls.xls");
        const QString xlsx = path("controls.xlsx");
        writeSpreadsheet(table, xls, SpreadsheetFormat::Xls, "Archiv");
        writeSpreadsheet(table, xlsx, SpreadsheetFormat::Xlsx, "Archiv");
        const QJsonObject book = readXls(xls);
        QCOMPARE(book["rows"]["0"][0]["value"].toString(), QStringLiteral("Probename"));
        QCOMPARE(book["rows"]["1"][0]["value"].toString(), QStringLiteral("Mais1"));
        QCOMPARE(book["rows"]["1"][1]["value"].toString(), QStringLiteral("eins\nzwei\ndrei\tvier"));
        // The .xls checks above run even where LibreOffice is missing; only the .xlsx check needs
        // it.
        if (!haveLibreOffice())
            QSKIP("LibreOffice (soffice) is not installed");
        const QString out = path("controls-csv");
        QDir().mkpath(out);
        QVERIFY(convertWithLibreOffice({xlsx}, "csv:Text - txt - csv (StarCalc):44,34,76,1", out));
        const QList<QStringList> rows = parseCsv(readFile(QDir(out).filePath("controls.csv")));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], QStringList({"Probename", "Zusatzdaten1"}));
        QCOMPARE(rows[1], QStringList({"Mais1", "eins\nzwei\ndrei\tvier"}));
    }

    // Columns as narrow as a grid may have them: LibreOffice still shows every date-time and
    // number whole, never "###", in both formats and in English and German formats.
    void columnsFitTheirValuesInLibreOffice() {
        if (!haveLibreOffice() || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("LibreOffice (soffice) or pdftotext is not installed");
        // Widths of 8 to 20 in the grid, far too narrow for the values below.
        RowTable table({{"ID", "Nr.", FieldType::Integer, "", 8},
                        {"Startzeit", "Start Nassgewicht", FieldType::DateTime, "", 20},
                        {"Leergewicht", "Leergewicht", FieldType::Float, "#0.000", 10},
                        {"Wassergehalt", "Wassergehalt", FieldType::Float, "0.00", 10},
                        {"Trockenzeit", "Trockenzeit", FieldType::DateTime, "", 10}});
        const OleDateTime start = daysFromDateAndTime(QDate(2026, 12, 28), QTime(23, 58, 58));
        // A seven-digit integer, a six-digit float and a negative number; start + 0.5 is
        // 2026-12-29 11:58:58.
        table.appendRow({9999999, start, 123456.789, -100.0, start + 0.5});
        table.appendRow({12, start - 300, 0.5, 12.5, start});
        const QString out = path("widths-pdf");
        QDir().mkpath(out);
        QStringList files;
        // Each table is written once per locale, in both formats, with the locale passed to
        // writeSpreadsheet.
        for (const QLocale &locale :
             {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates)}) {
            const QString base = path(QStringLiteral("widths-") + locale.name());
            writeSpreadsheet(table, base + ".xls", SpreadsheetFormat::Xls, "Archiv", locale);
            writeSpreadsheet(table, base + "-x.xlsx", SpreadsheetFormat::Xlsx, "Archiv", locale);
            files << base + ".xls" << base + "-x.xlsx";
        }
        // In a PDF, a number too wide for its column would be printed as "###".
        QVERIFY(convertWithLibreOffice(files, "pdf", out));
        for (const QString &file : files) {
            const QString pdf = QDir(out).filePath(QFileInfo(file).completeBaseName() + ".pdf");
            QProcess text;
            // -layout keeps the page's columns, and "-" writes the text to standard output.
            text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            // Waits at most 60 seconds for the text.
            QVERIFY(text.waitForFinished(60000));
            const QString shown = QString::fromUtf8(text.readAllStandardOutput());
            QVERIFY2(!shown.isEmpty(), qPrintable(pdf));
            QVERIFY2(!shown.contains(QLatin1String("###")), qPrintable(file + ":\n" + shown));
            QVERIFY2(shown.contains(QLatin1String("9999999")), qPrintable(shown));
            QVERIFY2(shown.contains(QLatin1String("123456")), qPrintable(shown));
            QVERIFY2(shown.contains(QLatin1String("2026")), qPrintable(shown));
        }
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestSpreadsheetExport)
#include "tst_spreadsheetexport.moc"
