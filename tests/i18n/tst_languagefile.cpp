// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/FormatPlaceholders.h"
#include "i18n/LanguageFile.h"

#include <QtTest>

namespace {

// Sections that parseLanguageFile is told it knows; "[Nowhere]" in the damage rows is outside this
// list, so it is reported as an unknown section.
const QStringList kSections = {QStringLiteral("Form1"), QStringLiteral("BarCode")};

bool anyProblemContains(const QStringList &problems, const QString &part) {
    for (const QString &problem : problems) {
        if (problem.contains(part))
            return true;
    }
    return false;
}

} // namespace

// Reading and writing the language file, and the checks of number formats taken from it.
class TestLanguageFile : public QObject {
    Q_OBJECT

private slots:
    void readsEntriesOfAllLanguages() {
        // Mixes CRLF line ends, a '#' and a ';' comment line, an upper-case language tag and
        // spaces around key, tag and value; all three texts must come through trimmed, and none of
        // this may count as a problem.
        const QByteArray file = "\xEF\xBB\xBF# comment\r\n"
                                "[Form1]\r\n"
                                "; another comment\r\n"
                                "btnSave.Caption[de] = Speichern\r\n"
                                "btnSave.Caption[EN]=Save\r\n"
                                "  btnSave.Caption [it]  =   Salva  \r\n"
                                "\r\n";
        // text(1), text(2) and text(3) are the German, English and Italian texts, in the order the
        // tags de, en and it are checked below.
        const LanguageFileContent content = parseLanguageFile(file, kSections);
        QCOMPARE(content.problems, QStringList());
        QCOMPARE(content.sectionOrder, QStringList{"Form1"});
        const LanguageEntry entry = content.section("Form1")->entries.value("btnSave.Caption");
        QCOMPARE(entry.text(1), QStringLiteral("Speichern"));
        QCOMPARE(entry.text(2), QStringLiteral("Save"));
        QCOMPARE(entry.text(3), QStringLiteral("Salva"));
        // Only the first "=" separates; missing languages are reported after reading.
        const LanguageFileContent barcode = parseLanguageFile("[BarCode]\nstrX[de] = a = b\n", kSections);
        QCOMPARE(barcode.section("BarCode")->entries.value("strX").text(1), QStringLiteral("a = b"));
        QCOMPARE(barcode.problems,
                 (QStringList{"[BarCode] strX: no English text", "[BarCode] strX: no Italian text"}));
    }

    // Each kind of damage costs only the damaged lines; the good lines around it are read.
    void brokenFilesLoadWhatTheyCan_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("problem");

        const QByteArray good = "[Form1]\nok[de] = Gut\nok[en] = Good\nok[it] = Buono\n";
        QTest::newRow("line without =") << good + "this line has no equals sign\n"
                                        << "line 5: no \"=\"";
        // The lines under the unknown section are dropped until the good block's own "[Form1]"
        // header starts a known section again.
        QTest::newRow("unknown section")
            << "[Nowhere]\nok[de] = X\n" + good << "line 1: unknown section [Nowhere]";
        // Whichever duplicate wins, the "X" line after the unclosed header must not become the
        // German text of ok in Form1, because the check at 83 accepts only "Gut" or "Nochmal".
        QTest::newRow("section header not closed")
            << "[Form1\nok[de] = X\n" + good << "line 1: section header without";
        QTest::newRow("no language tag") << good + "[Form1]\nbtn.Caption = X\n"
                                         << "has no language tag";
        QTest::newRow("unknown language") << good + "btn.Caption[fr] = Bonjour\n"
                                          << "unknown language \"fr\"";
        QTest::newRow("empty name") << good + "[de] = X\n"
                                    << "no name before the language tag";
        QTest::newRow("outside any section") << "ok[de] = X\n" + good << "line 1: outside any section";
        QTest::newRow("missing language") << good + "half[de] = Halb\nhalf[en] = Half\n"
                                          << "half: no Italian text";
        // The check at 83 accepts either German text, so this row does not settle whether the
        // first or the later duplicate is kept.
        QTest::newRow("given twice") << good + "ok[de] = Nochmal\n"
                                     << "given again";
        // The explicit length keeps the embedded NUL: "x[de] = a" is 9 bytes, then NUL, 'b', 0x01
        // and '\n' make 13. The expected problem shows that the line was still read as x's German
        // text and only English is missing.
        QTest::newRow("NUL and control bytes")
            << good + QByteArray("x[de] = a\0b\x01\n", 13) << "no English text";
    }
    void brokenFilesLoadWhatTheyCan() {
        QFETCH(QByteArray, file);
        QFETCH(QString, problem);
        const LanguageFileContent content = parseLanguageFile(file, kSections);
        // On failure, all problems are printed so the message that was expected can be compared
        // with what came out.
        QVERIFY2(anyProblemContains(content.problems, problem), qPrintable(content.problems.join('\n')));
        const LanguageSection *form = content.section("Form1");
        QVERIFY(form);
        const LanguageEntry ok = form->entries.value("ok");
        QVERIFY(ok.text(1) == "Gut" || ok.text(1) == "Nochmal");
        QCOMPARE(ok.text(2), QStringLiteral("Good"));
        QCOMPARE(ok.text(3), QStringLiteral("Buono"));
        // An unknown section is not kept in the result at all, not even as an empty section.
        QVERIFY(!content.sections.contains("Nowhere"));
    }

    // A line saved in the Windows code page is read as such and reported; the UTF-8 lines stay intact.
    void invalidUtf8LineIsReadAsWindows1252() {
        // The second and third string pieces join into one line, so the lines are: 1 header, 2
        // German, 3 Italian, 4 English, and these numbers are the ones checked at 101 to 103.
        const QByteArray file = "[Form1]\n"
                                "a[de] = Gr\xC3\xBC\xC3\x9F"
                                "e\n"                     // UTF-8 "Grüße"
                                "a[it] = Perch\xE8\n"     // Windows-1252 "Perchè"
                                "a[en] = \xFF\xFE\x80\n"; // garbage
        const LanguageFileContent content = parseLanguageFile(file, kSections);
        const LanguageEntry a = content.section("Form1")->entries.value("a");
        QCOMPARE(a.text(1), QString::fromUtf8("Grüße"));
        QCOMPARE(a.text(3), QString::fromUtf8("Perchè"));
        // None of the three bytes is dropped: each one becomes one character, so the English text
        // has length 3.
        QCOMPARE(a.text(2).size(), 3);
        QVERIFY(anyProblemContains(content.problems, "line 3: not valid UTF-8"));
        QVERIFY(anyProblemContains(content.problems, "line 4: not valid UTF-8"));
        // The valid UTF-8 line must not be reported, so the fallback is chosen line by line, not
        // for the whole file.
        QVERIFY(!anyProblemContains(content.problems, "line 2:"));
    }

    void utf16FileWithByteOrderMark() {
        const QString text = QString::fromUtf8("[Form1]\r\na[de] = Schließen\r\n");
        // The two leading bytes are the byte order mark that the test name refers to. The body is
        // the string's UTF-16 code units copied as raw bytes, size() * 2 of them, because each
        // unit takes two bytes.
        QByteArray bytes("\xFF\xFE");
        bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        const LanguageFileContent content = parseLanguageFile(bytes, kSections);
        // The German text holds a character outside ASCII, so a file decoded as 8-bit bytes would
        // not give this string back.
        QCOMPARE(content.section("Form1")->entries.value("a").text(1), QString::fromUtf8("Schließen"));
    }

    void garbageNeverCrashes() {
        QByteArray junk;
        // A fixed seed makes every run feed the same 200000 bytes, so a failure can be repeated.
        quint32 seed = 12345;
        for (int i = 0; i < 200000; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The 13 characters are syntax the parser reacts to: brackets, '=', line ends,
            // backslash, quote and a few letters. This makes headers, tags and values likely to
            // appear.
            const char pick = "[]=\n\r\\\"de ntx"[(seed >> 16) % 13];
            // In about one of four steps an arbitrary byte is taken instead, which mixes in
            // invalid UTF-8 and control bytes.
            junk.append((seed >> 8) % 4 == 0 ? static_cast<char>(seed >> 24) : pick);
        }
        const LanguageFileContent content = parseLanguageFile(junk);
        // Besides not crashing, such input must give at least one problem.
        QVERIFY(!content.problems.isEmpty());
    }

    // Rows pair a text with its written form: spaces at either end are protected by quotes,
    // because reading trims values; line breaks, tabs and backslashes become escapes; text already
    // in quotes gets one more pair around it; a lone quote, a '|' and the empty text are written
    // unchanged.
    void valuesRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "Speichern"
                               << "Speichern";
        QTest::newRow("leading space") << " bis:"
                                       << "\" bis:\"";
        QTest::newRow("trailing space") << "Version: "
                                        << "\"Version: \"";
        QTest::newRow("lines") << "Deutsch\nEnglisch"
                               << "Deutsch\\nEnglisch";
        QTest::newRow("tab and backslash") << "\t- C:\\x"
                                           << "\\t- C:\\\\x";
        QTest::newRow("quoted text") << "\"Quarvel\""
                                     << "\"\"Quarvel\"\"";
        QTest::newRow("one quote") << "\""
                                   << "\"";
        QTest::newRow("filter") << "Microsoft Excel|*.xls"
                                << "Microsoft Excel|*.xls";
        QTest::newRow("empty") << ""
                               << "";
    }
    void valuesRoundTrip() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        // Each row is checked both ways: encoding must give the written form, and decoding that
        // form must give the text back.
        QCOMPARE(encodeLanguageValue(text), written);
        QCOMPARE(decodeLanguageValue(written), text);

        LanguageFileContent content;
        content.sectionOrder = {"Form1"};
        LanguageEntry entry;
        // German holds the row's text, and Italian holds the same text plus a space, so a whole
        // file written and parsed again must keep both, including that trailing space, which needs
        // the quoting.
        entry.text(1) = text;
        entry.text(2) = QStringLiteral("x");
        entry.text(3) = text + QStringLiteral(" ");
        content.sections["Form1"].order = {"name"};
        content.sections["Form1"].entries["name"] = entry;
        const LanguageFileContent read = parseLanguageFile(writeLanguageFile(content));
        const LanguageEntry back = read.section("Form1")->entries.value("name");
        QCOMPARE(back.text(1), text);
        QCOMPARE(back.text(3), text + QStringLiteral(" "));
    }

    void unknownEscapesStayAsWritten() {
        // "\L", "\d" and a final backslash are not escapes the decoder knows, so it keeps them as
        // written and a Windows path survives.
        QCOMPARE(decodeLanguageValue("C:\\Lab\\data\\"), QStringLiteral("C:\\Lab\\data\\"));
    }

    // The rows show what counts as the same placeholders. The number of integer conversions must
    // match exactly. %i counts like %d, and %% is literal text. Flags and widths are allowed, and
    // the letter after %d is plain text. %s, %n, length modifiers, a '*' width, a huge width, a
    // lone trailing '%' and a text without placeholders are all refused.
    void samePlaceholders_data() {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("builtIn");
        QTest::addColumn<bool>("same");
        QTest::newRow("other letters") << "%dg, %dh, %dm, %ds"
                                       << "%dd, %dh, %dm, %ds" << true;
        QTest::newRow("%i counts as %d") << "%ih %im"
                                         << "%dh, %dm" << true;
        QTest::newRow("percent sign") << "%ds (100%%)"
                                      << "%ds" << true;
        QTest::newRow("width and flags") << "%02dh:%-3dm"
                                         << "%dh, %dm" << true;
        QTest::newRow("one too few") << "%dm"
                                     << "%dm, %ds" << false;
        QTest::newRow("one too many") << "%dm %ds %ds"
                                      << "%dm, %ds" << false;
        QTest::newRow("%s") << "%s"
                            << "%ds" << false;
        QTest::newRow("%n") << "%n"
                            << "%ds" << false;
        QTest::newRow("%ld") << "%ld"
                             << "%ds" << false;
        QTest::newRow("star width") << "%*d"
                                    << "%ds" << false;
        QTest::newRow("huge width") << "%999999999d"
                                    << "%ds" << false;
        QTest::newRow("trailing %") << "%ds %"
                                    << "%ds" << false;
        QTest::newRow("no placeholders") << "soon"
                                         << "%ds" << false;
    }
    void samePlaceholders() {
        QFETCH(QString, translation);
        QFETCH(QString, builtIn);
        QFETCH(bool, same);
        QCOMPARE(::samePlaceholders(translation, builtIn), same);
    }

    // Values fill the conversions in order with printf-like flags: "%02d:%3d|%-3d|" with 5, 7, 9
    // gives "05:  7|9  |". A conversion without a value prints nothing ("7m, s"). Foreign
    // sequences and a trailing '%' stay as written and take no value. The lowest qint64 prints in
    // full.
    void formatIntegers_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QList<qint64>>("values");
        QTest::addColumn<QString>("text");
        QTest::newRow("remaining time")
            << "%dd, %dh, %dm, %ds" << QList<qint64>{1, 2, 3, 4} << "1d, 2h, 3m, 4s";
        QTest::newRow("width and zero") << "%02d:%3d|%-3d|" << QList<qint64>{5, 7, 9} << "05:  7|9  |";
        QTest::newRow("sign") << "%+d % d %d" << QList<qint64>{3, 4, -5} << "+3  4 -5";
        QTest::newRow("percent and %i") << "%i%%" << QList<qint64>{50} << "50%";
        QTest::newRow("too few values") << "%dm, %ds" << QList<qint64>{7} << "7m, s";
        QTest::newRow("foreign sequences kept") << "%s %n %d" << QList<qint64>{1} << "%s %n 1";
        QTest::newRow("trailing percent") << "%ds %" << QList<qint64>{2} << "2s %";
        QTest::newRow("lowest value")
            << "%d" << QList<qint64>{std::numeric_limits<qint64>::min()} << "-9223372036854775808";
    }
    void formatIntegers() {
        QFETCH(QString, format);
        QFETCH(QList<qint64>, values);
        QFETCH(QString, text);
        QCOMPARE(::formatIntegers(format, values), text);
    }
};

// No application object is created; parsing and formatting need none.
QTEST_APPLESS_MAIN(TestLanguageFile)
#include "tst_languagefile.moc"
