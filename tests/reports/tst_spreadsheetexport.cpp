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

    static RowTable archiveLikeTable() {
        RowTable table({{"ID", "Nr.", FieldType::Integer, "", 20},
                        {"Barcode_schale", "Bardcode Schale", FieldType::String, "", 100},
                        {"Startzeit", "Start Nassgewicht", FieldType::DateTime, "", 120},
                        {"Leergewicht", "Leergewicht", FieldType::Float, "#0.000", 70},
                        {"Probename", "Probename", FieldType::String, "", 150},
                        {"Wassergehalt", "Wassergehalt", FieldType::Float, "0.00", 80},
                        {"Zusatzdaten1", "Zusatzdaten1", FieldType::Memo, "", 200}});
        const OleDateTime start = daysFromDateAndTime(QDate(2026, 3, 14), QTime(9, 26, 53));
        table.appendRow({1, "B-01", start, 12.3456, "Käse Äpfel Öl Übel ß", 12.345, "perché città è"});
        table.appendRow({2, "B-02", start + 1.5, 0.5, "Emoji 🧪 and 中文", -3.0, QVariant()});
        table.appendRow({3, QVariant(), QVariant(), QVariant(), "", QVariant(), "zwei\nZeilen"});
        table.appendRow({42, "B-42", daysFromDateAndTime(QDate(2026, 12, 31), QTime(0, 0)), 1234.5, "x",
                         99.999, "€ and ’quotes’"});
        return table;
    }

    QString path(const QString &name) const { return _dir.filePath(name); }

    // The record types of a workbook stream in order; QVERIFY fails on a record too long or a
    // stream that does not end where its last record ends.
    static QList<quint16> recordTypes(const QByteArray &stream) {
        QList<quint16> types;
        int at = 0;
        while (at + 4 <= stream.size()) {
            const quint16 type = qFromLittleEndian<quint16>(stream.constData() + at);
            const quint16 length = qFromLittleEndian<quint16>(stream.constData() + at + 2);
            if (length > 8224)
                return {};
            types << type;
            at += 4 + length;
        }
        return at == stream.size() ? types : QList<quint16>();
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        QLocale::setDefault(QLocale::c());
    }

    void xlsHoldsNativeCellsXlrdReads() {
        const RowTable table = archiveLikeTable();
        const QString file = path("native.xls");
        writeSpreadsheet(table, file, SpreadsheetFormat::Xls, "Archiv");
        const QJsonObject book = readXls(file);
        QVERIFY(!book.isEmpty());
        QCOMPARE(book["sheets"].toArray(), QJsonArray({"Archiv"}));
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
        // Column widths from the grid, in 1/256 of a character.
        for (int c = 0; c < table.columnCount(); ++c)
            QCOMPARE(book["widths"].toArray()[c].toInt(),
                     int(spreadsheetColumnWidth(table.column(c).width) * 256));

        for (int r = 0; r < table.rowCount(); ++r) {
            const QJsonArray cells = rows[QString::number(r + 1)].toArray();
            for (int c = 0; c < table.columnCount(); ++c) {
                const QJsonObject cell = cells[c].toObject();
                const QVariant &value = table.value(r, c);
                const QString where = QStringLiteral("row %1 column %2").arg(r).arg(c);
                QVERIFY2(!cell["bold"].toBool(), qPrintable(where));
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
                    QCOMPARE(cell["format"].toString(), QStringLiteral("General"));
                    break;
                case FieldType::Float:
                    QCOMPARE(cell["type"].toString(), QStringLiteral("number"));
                    QCOMPARE(cell["value"].toDouble(), value.toDouble()); // the value, not the rounded text
                    QCOMPARE(cell["format"].toString(), table.column(c).displayFormat);
                    break;
                case FieldType::DateTime: {
                    QCOMPARE(cell["type"].toString(), QStringLiteral("date"));
                    const QDateTime expected = table.dateTime(r, c);
                    const QJsonArray d = cell["date"].toArray();
                    QCOMPARE(QDateTime(QDate(d[0].toInt(), d[1].toInt(), d[2].toInt()),
                                       QTime(d[3].toInt(), d[4].toInt(), d[5].toInt())),
                             expected);
                    // Midnight shows as the date alone, as in the grid.
                    QCOMPARE(cell["format"].toString(), isMidnight(value.toDouble())
                                                            ? spreadsheetDateFormat()
                                                            : spreadsheetDateTimeFormat());
                    break;
                }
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
        RowTable table({{"Probename", "Probename", FieldType::String, "", 100},
                        {"Zusatzdaten1", "Zusatzdaten1", FieldType::Memo, "", 100}});
        QStringList expected;
        for (int i = 0; i < 3000; ++i) {
            const QString name = QStringLiteral("Probe Nr. %1 Größe").arg(i) + QString(i % 37, QChar(u'ä'));
            const QString memo = i % 500 == 0 ? QString(9000, QChar(u'x')) + QStringLiteral("🧪") +
                                                    QString(7001, QChar(u'é'))
                                              : QStringLiteral("🧪 Notiz %1 ").arg(i).repeated(1 + i % 5);
            table.appendRow({name, memo});
            expected << name << memo;
        }
        const QByteArray stream = xlsWorkbookStream(table, "Archiv");
        const QList<quint16> types = recordTypes(stream);
        QVERIFY(!types.isEmpty());
        QVERIFY(types.count(0x003C) > 10); // CONTINUE
        QCOMPARE(types.count(0x00FC), 1);  // SST
        QCOMPARE(types.count(0x00FF), 1);  // EXTSST
        QCOMPARE(types.last(), quint16(0x000A));

        const QString file = path("strings.xls");
        writeSpreadsheet(table, file, SpreadsheetFormat::Xls, "Archiv");
        const QJsonObject book = readXls(file);
        QCOMPARE(book["nrows"].toInt(), 3001);
        const QJsonObject rows = book["rows"].toObject();
        QStringList read;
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
        const auto memo = [](int i) {
            return QStringLiteral("%1 ").arg(i).repeated(300 / (QString::number(i).size() + 1));
        };
        for (int i = 0; i < 65535; ++i)
            full.appendRow({i + 1, i / 100.0, memo(i)});
        const QString file = path("full.xls");
        writeSpreadsheet(full, file, SpreadsheetFormat::Xls, "Archiv");
        QVERIFY(QFileInfo(file).size() > 109 * 128 * 512);
        const QJsonObject book = readXls(file, {"1", "65535"});
        QCOMPARE(book["nrows"].toInt(), 65536);
        QCOMPARE(book["rows"]["65535"][0]["value"].toDouble(), 65535.0);
        QCOMPARE(book["rows"]["65535"][1]["value"].toDouble(), 655.34);
        QCOMPARE(book["rows"]["65535"][2]["value"].toString(), memo(65534));
        QCOMPARE(book["rows"]["1"][2]["value"].toString(), memo(0));

        full.appendRow({65536, 1.0, QVariant()});
        const QByteArray before = readFile(file);
        const QStringList filesBefore = QDir(_dir.path()).entryList(QDir::Files);
        try {
            writeSpreadsheet(full, file, SpreadsheetFormat::Xls, "Archiv");
            QFAIL("65,536 data rows were written to .xls");
        } catch (const TooManyRowsError &e) {
            QCOMPARE(e.dataRows(), 65536);
            QCOMPARE(e.maxDataRows(), 65535);
        }
        QCOMPARE(readFile(file), before);
        QCOMPARE(QDir(_dir.path()).entryList(QDir::Files), filesBefore);
        const QString fresh = path("refused.xls");
        QVERIFY_THROWS_EXCEPTION(TooManyRowsError,
                                 writeSpreadsheet(full, fresh, SpreadsheetFormat::Xls, "Archiv"));
        QVERIFY(!QFile::exists(fresh));
        // The same rows fit an .xlsx.
        writeSpreadsheet(full, path("full.xlsx"), SpreadsheetFormat::Xlsx, "Archiv");
        QVERIFY(QFileInfo(path("full.xlsx")).size() > 0);
    }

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
        QDir(_dir.path()).mkpath("folder.xls");
        const QString file = path(target);
        try {
            writeSpreadsheet(archiveLikeTable(), file, SpreadsheetFormat(format), "Archiv");
            QFAIL("no error");
        } catch (const ExportWriteError &e) {
            QCOMPARE(e.path(), file);
            QVERIFY(e.message().contains(file));
        }
        QVERIFY(QFileInfo(path("folder.xls")).isDir());
    }

    // An existing file is replaced without a question, by a complete new one.
    void existingFileIsReplaced() {
        const QString file = path("replace.xls");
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
        QCOMPARE(spreadsheetFileName(chosen, SpreadsheetFormat(format)), written);
        QCOMPARE(spreadsheetFormatOf(written), SpreadsheetFormat(format));
    }

    void sheetNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("plain") << "Archiv"
                               << "Archiv";
        QTest::newRow("forbidden characters") << "Mai/Juni [2026]: a*b?"
                                              << "MaiJuni 2026 ab";
        QTest::newRow("too long") << QString(40, 'a') << QString(31, 'a');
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
        QCOMPARE(first[3]["value"].toDouble(), 12.3456);
        QCOMPARE(first[3]["format"].toString(), QStringLiteral("#0.000"));
        QCOMPARE(first[5]["format"].toString(), QStringLiteral("0.00"));
        QCOMPARE(first[4]["value"].toString(), QStringLiteral("Käse Äpfel Öl Übel ß"));
        QVERIFY(book["rows"]["0"][0]["bold"].toBool());
    }

    void clipboardText_data() {
        QTest::addColumn<bool>("withRow");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("one row") << true
                                 << QByteArray("Nr.\tBardcode Schale\tLeergewicht\tProbename\r\n"
                                               "7\tB-07\t12.346\tK\xc3\xa4se \xf0\x9f\xa7\xaa");
        QTest::newRow("no row") << false << QByteArray("Nr.\tBardcode Schale\tLeergewicht\tProbename");
    }
    void clipboardText() {
        QFETCH(bool, withRow);
        QFETCH(QByteArray, utf8);
        RowTable table({{"ID", "Nr.", FieldType::Integer, "", 20},
                        {"Barcode_schale", "Bardcode Schale", FieldType::String, "", 100},
                        {"Leergewicht", "Leergewicht", FieldType::Float, "#0.000", 70},
                        {"Probename", "Probename", FieldType::String, "", 150}});
        if (withRow)
            table.appendRow({7, "B-07", 12.3456, "Käse 🧪"});
        QCOMPARE(::clipboardText(table).toUtf8(), utf8);
    }
};

QTEST_GUILESS_MAIN(TestSpreadsheetExport)
#include "tst_spreadsheetexport.moc"
