// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/FormatPlaceholders.h"
#include "i18n/LanguageDispatcher.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Path of the language file in the directory of the test executable; every test that reads the
// shipped file goes through here, so all of them check the same copy.
QString shippedFileName() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quarvel.sil");
}

// Opening failures end the whole run through qFatal instead of failing each test on its own; the
// parser is handed the expected section list from languageFileSections().
LanguageFileContent readShipped() {
    QFile file(shippedFileName());
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the build did not put quarvel.sil beside the executables");
    return parseLanguageFile(file.readAll(), languageFileSections());
}

// Every way in which a language file differs from what the windows register: entries missing or
// lacking a language, German texts other than the built-in ones, number formats whose
// placeholders differ, file names, and entries no window knows.
QStringList completenessProblems(const LanguageFileContent &content) {
    // Starts from the problems the parser already reported, so a parse complaint alone makes the
    // result non-empty.
    QStringList problems = content.problems;
    for (const WindowTexts &window : windowTextCatalogue()) {
        const LanguageSection *section = content.section(window.section);
        // A missing section gives one problem for the whole window and skips its entries, so its
        // keys are not also reported one by one.
        if (!section) {
            problems.append(QStringLiteral("section [%1] missing").arg(window.section));
            continue;
        }
        QStringList known;
        // Every name is recorded in known before any test, file names included, so an entry
        // already reported here is not reported a second time as unregistered by the loop over
        // section->order.
        auto check = [&](const QString &name, const QString &builtIn, StringKind kind) {
            known.append(name);
            const QString where = QStringLiteral("[%1] %2").arg(window.section, name);
            // File-name strings must be absent from the file; when absent they need no texts at
            // all, so the language checks are skipped.
            if (kind == StringKind::FileName) {
                if (section->entries.contains(name))
                    problems.append(where +
                                    QStringLiteral(": a file name does not belong in the language file"));
                return;
            }
            if (!section->entries.contains(name)) {
                problems.append(where + QStringLiteral(": missing"));
                return;
            }
            const LanguageEntry &entry = section->entries[name];
            // Languages are numbered from 1 to kNumberOfLanguages, with 1 being German (compared
            // with builtIn below). Each empty text and each format mismatch is its own problem, so
            // one entry can yield several.
            for (int language = 1; language <= kNumberOfLanguages; ++language) {
                if (entry.text(language).isEmpty())
                    problems.append(where + QStringLiteral(": no %1 text").arg(languageName(language)));
                // Placeholders of every language, German too, are compared with the built-in text,
                // not with the German entry.
                if (kind == StringKind::Format && !samePlaceholders(entry.text(language), builtIn))
                    problems.append(where +
                                    QStringLiteral(": %1 placeholders differ").arg(languageName(language)));
            }
            // An empty builtIn skips this comparison; otherwise German must match the built-in
            // text exactly.
            if (!builtIn.isEmpty() && entry.text(1) != builtIn)
                problems.append(
                    where +
                    QStringLiteral(": German \"%1\" is not the built-in \"%2\"").arg(entry.text(1), builtIn));
        };
        for (const StringTableKey &key : window.strings)
            check(key.key, key.builtIn, key.kind);
        for (const TranslatedProperty &property : window.properties)
            check(property.path, property.builtIn, StringKind::Text);
        // Walks section->order rather than the entries, so an unknown name is found only if it is
        // listed in the order.
        for (const QString &name : section->order) {
            if (!known.contains(name))
                problems.append(QStringLiteral("[%1] %2: no window registers it").arg(window.section, name));
        }
    }
    return problems;
}

// A window as the program builds them: its container in its own section, its string table shared
// by all instances of its class and refilled on every change of language.
class TestWindow : public QObject {
public:
    // Per window class (section), key -> text.
    static QHash<QString, QHash<QString, QString>> tables;

    // Dereferences the result of findWindowTexts without a check, so section must be one the
    // catalogue knows.
    TestWindow(const QString &section, LanguageDispatcher *dispatcher)
        : _container(new LinkedTextContainer(section, this))
        , _window(*findWindowTexts(section)) {
        registerStringTable(*_container);
        for (const TranslatedProperty &property : _window.properties) {
            // The caption starts at the built-in text so it has a value before any language is
            // applied; the callback overwrites it later. The path is captured by value because
            // property is only a loop variable.
            _captions[property.path] = property.builtIn;
            _container->addText(
                property.path, property.builtIn,
                [this, path = property.path](const QString &text) { _captions[path] = text; });
        }
        _container->setLangDispatcher(dispatcher);
        // The connection refills the table on every languageChanged; the direct call fills it once
        // at construction, which is how a window made after a switch gets the active language.
        connect(_container, &LinkedTextContainer::languageChanged, this, &TestWindow::updateStrings);
        updateStrings();
    }

    // The table belongs to the section, not to this window, so every window of the same class
    // writes into the same hash and the last writer wins.
    void updateStrings() {
        QHash<QString, QString> &table = tables[_window.section];
        for (const StringTableKey &key : _window.strings)
            table[key.key] = _container->textOrDefault(key.key);
    }

    LinkedTextContainer *_container;
    const WindowTexts &_window;
    QHash<QString, QString> _captions;
};
// Being static, the tables keep their contents from one test function to the next unless a window
// refills them.
QHash<QString, QHash<QString, QString>> TestWindow::tables;

// The empty-weight dialog's string table written the way the dialogs write theirs.
class FakeEmptyWeightDialog : public QObject {
public:
    // Static like the dialog's own table: shared by every instance and kept after the last
    // instance is gone.
    static QString strMSG_OVERRIDE_EXISTING_VAL;
    static QString strBASIC_WEIGHT_PARSE_ERROR;
    static QString strBARCODE_NOT_FOUND_ERROR;
    static QString strBARCODE_LABEL_CAPTION;
    static QString strLABEL_CAPTION;
    static QString strWINDOW_TITLE;

    explicit FakeEmptyWeightDialog(LanguageDispatcher *dispatcher)
        : languageLink(new LinkedTextContainer(QStringLiteral("BasicWeight"), this)) {
        registerStringTable(*languageLink);
        languageLink->setLangDispatcher(dispatcher);
        connect(languageLink, &LinkedTextContainer::languageChanged, this,
                &FakeEmptyWeightDialog::onLanguageChanged);
        updateStrings();
    }

    void onLanguageChanged() { updateStrings(); }
    void updateStrings() {
        // Each key name is paired with the address of the static that receives its text.
        fillStringTable(*languageLink, {{"strMSG_OVERRIDE_EXISTING_VAL", &strMSG_OVERRIDE_EXISTING_VAL},
                                        {"strBASIC_WEIGHT_PARSE_ERROR", &strBASIC_WEIGHT_PARSE_ERROR},
                                        {"strBARCODE_NOT_FOUND_ERROR", &strBARCODE_NOT_FOUND_ERROR},
                                        {"strBARCODE_LABEL_CAPTION", &strBARCODE_LABEL_CAPTION},
                                        {"strLABEL_CAPTION", &strLABEL_CAPTION},
                                        {"strWINDOW_TITLE", &strWINDOW_TITLE}});
    }

    LinkedTextContainer *languageLink;
};
QString FakeEmptyWeightDialog::strMSG_OVERRIDE_EXISTING_VAL;
QString FakeEmptyWeightDialog::strBASIC_WEIGHT_PARSE_ERROR;
QString FakeEmptyWeightDialog::strBARCODE_NOT_FOUND_ERROR;
QString FakeEmptyWeightDialog::strBARCODE_LABEL_CAPTION;
QString FakeEmptyWeightDialog::strLABEL_CAPTION;
QString FakeEmptyWeightDialog::strWINDOW_TITLE;

} // namespace

// The language file shipped with the program: complete in three languages and in step with the
// windows' built-in texts; every window's string table follows every change of language.
class TestShippedLanguageFile : public QObject {
    Q_OBJECT

    QTemporaryDir _data;

private slots:
    // initTestCase runs before every other test; pointing XDG_DATA_HOME at a fresh temporary
    // directory keeps anything that reads the user data directory on an empty per-run location.
    void initTestCase() { qputenv("XDG_DATA_HOME", _data.path().toLocal8Bit()); }

    void fileIsCompleteInThreeLanguages() {
        const LanguageFileContent content = readShipped();
        const QStringList problems = completenessProblems(content);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        // Besides completeness, the sections must appear in the expected order.
        QCOMPARE(content.sectionOrder, languageFileSections());
    }

    // The check above would notice each kind of gap.
    void completenessCheckFindsGaps_data() {
        // Each row changes one text in a copy of the shipped file and names a phrase the single
        // resulting problem must contain.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        QTest::newRow("Italian missing") << "BasicWeight"
                                         << "strLABEL_CAPTION" << 3 << ""
                                         << "no Italian text";
        QTest::newRow("English caption missing") << "Form1"
                                                 << "AC_New.Caption" << 2 << ""
                                                 << "no English text";
        QTest::newRow("German differs") << "BarCode"
                                        << "Label1.Caption" << 1 << "Strichcode"
                                        << "is not the built-in";
        QTest::newRow("format broken") << "MeasurementDataModule"
                                       << "strSHOW_SECONDS" << 2 << "%s"
                                       << "placeholders differ";
        // Form1 registers strCOM_FILE_NAME as a file name, so putting it in the file yields only
        // "does not belong": the name is in known and gets no language checks.
        QTest::newRow("file name") << "Form1"
                                   << "strCOM_FILE_NAME" << 1 << "x.ini"
                                   << "does not belong";
        // The unknown name gets only a German text, yet just one problem follows, since no window
        // checks its languages.
        QTest::newRow("unknown entry") << "DryWeight"
                                       << "btnHelp.Caption" << 1 << "Hilfe"
                                       << "no window registers it";
    }
    void completenessCheckFindsGaps() {
        QFETCH(QString, section);
        QFETCH(QString, name);
        QFETCH(int, language);
        QFETCH(QString, text);
        QFETCH(QString, problem);
        // Relies on the shipped file being complete, because the injected change must be the only
        // problem found.
        LanguageFileContent content = readShipped();
        LanguageSection &changed = content.sections[section];
        // New names go into the order too, because unregistered entries are found by walking
        // section->order.
        if (!changed.entries.contains(name))
            changed.order.append(name);
        // text(language) is assigned through, so it hands back a modifiable text for that
        // language.
        changed.entries[name].text(language) = text;
        const QStringList problems = completenessProblems(content);
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains(name) && problems.first().contains(problem),
                 qPrintable(problems.first()));
    }

    // The words a laboratory uses for the weighings.
    void laboratoryTerms_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("empty weight") << "ADOMeasurementDataSetLeergewicht.DisplayLabel"
                                      << QStringList{"Leergewicht", "Empty weight", "Tara"};
        QTest::newRow("wet weight") << "ADOMeasurementDataSetNassgewicht.DisplayLabel"
                                    << QStringList{"Nassgewicht", "Wet weight", "Peso umido"};
        QTest::newRow("dry weight") << "ADOArchiveMeasurementsTrockengewicht.DisplayLabel"
                                    << QStringList{"Trockengewicht", "Dry weight", "Peso secco"};
        QTest::newRow("dry matter") << "ADOArchiveMeasurementsTrockensubstanz.DisplayLabel"
                                    << QStringList{"Trockensubstanz", "Dry matter", "Sostanza secca"};
        // A list of items is one entry whose items are separated by newlines, one line per
        // language.
        QTest::newRow("language list")
            << "Form1/dxBarCombo1.Items"
            << QStringList{"Deutsch\nEnglisch\nItalienisch", "German\nEnglish\nItalian",
                           "Tedesco\nInglese\nItaliano"};
    }
    void laboratoryTerms() {
        QFETCH(QString, path);
        QFETCH(QStringList, texts);
        const LanguageFileContent content = readShipped();
        // Paths with a "Form1/" prefix are looked up in Form1, all others in
        // MeasurementDataModule; section('/', -1) keeps what follows the last slash, or the whole
        // path when there is none, e.g. "Form1/dxBarCombo1.Items" becomes "dxBarCombo1.Items".
        const QString section =
            path.startsWith("Form1/") ? QStringLiteral("Form1") : QStringLiteral("MeasurementDataModule");
        const LanguageEntry entry = content.section(section)->entries.value(path.section('/', -1));
        for (int language = 1; language <= 3; ++language)
            QCOMPARE(entry.text(language), texts[language - 1]);
    }

    // A caption with an access key keeps exactly one in every language.
    void accessKeysSurviveTranslation() {
        const LanguageFileContent content = readShipped();
        QStringList problems;
        for (const QString &sectionName : content.sectionOrder) {
            const LanguageSection &section = content.sections[sectionName];
            for (const QString &name : section.order) {
                const LanguageEntry &entry = section.entries[name];
                // The German count of '&' sets what each other language must have: one '&' in
                // German requires exactly one in English and in Italian, none requires none.
                const auto keys = entry.text(1).count('&');
                for (int language = 2; language <= 3; ++language) {
                    if (entry.text(language).count('&') != keys)
                        problems.append(
                            QStringLiteral("[%1] %2[%3]").arg(sectionName, name, languageTag(language)));
                }
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void builtInTextsWithoutFile() {
        // The file name points at nothing, yet with English active every key and caption must
        // still be its built-in text.
        LanguageDispatcher dispatcher;
        dispatcher.setFileName(QCoreApplication::applicationDirPath() + "/no-such-file.sil");
        dispatcher.setActiveLanguage(2);
        for (const WindowTexts &window : windowTextCatalogue()) {
            // Each window is destroyed at the end of its iteration, but its section's static table
            // keeps what it wrote.
            TestWindow testWindow(window.section, &dispatcher);
            for (const StringTableKey &key : window.strings)
                QCOMPARE(TestWindow::tables[window.section].value(key.key), key.builtIn);
            for (const TranslatedProperty &property : window.properties)
                QCOMPARE(testWindow._captions.value(property.path), property.builtIn);
        }
    }

    // Switching 1 -> 2 -> 3 -> 1 refills every registered table and re-captions every window.
    void everyTableFollowsEveryLanguage() {
        const LanguageFileContent content = readShipped();
        LanguageDispatcher dispatcher;
        dispatcher.setFileName(shippedFileName());
        // Two windows per section check that both instances are re-captioned while they share one
        // string table.
        std::vector<std::unique_ptr<TestWindow>> windows;
        for (const WindowTexts &window : windowTextCatalogue()) {
            // The windows exist before loadAllFromFile, so they can only get the file's texts
            // through later language changes.
            windows.push_back(std::make_unique<TestWindow>(window.section, &dispatcher));
            windows.push_back(std::make_unique<TestWindow>(window.section, &dispatcher));
        }
        dispatcher.loadAllFromFile(dispatcher.fileName());
        // Ending on 1 again checks that coming back from Italian restores German, not only that
        // the first switch works.
        for (const int language : {1, 2, 3, 1}) {
            dispatcher.setActiveLanguage(language);
            for (const auto &window : windows) {
                const LanguageSection *section = content.section(window->_window.section);
                const QHash<QString, QString> &table = TestWindow::tables[window->_window.section];
                for (const StringTableKey &key : window->_window.strings) {
                    // File-name keys are not in the file, so their table value stays the built-in
                    // text in every language.
                    const QString expected = key.kind == StringKind::FileName
                                                 ? key.builtIn
                                                 : section->entries.value(key.key).text(language);
                    QCOMPARE(table.value(key.key), expected);
                }
                for (const TranslatedProperty &property : window->_window.properties)
                    QCOMPARE(window->_captions.value(property.path),
                             section->entries.value(property.path).text(language));
            }
        }
    }

    // The file is loaded and English activated before any dialog exists, so the constructor's own
    // updateStrings has to pick up the active language.
    void dialogCreatedAfterTheSwitchShowsTheActiveLanguage() {
        LanguageDispatcher dispatcher;
        dispatcher.setFileName(shippedFileName());
        dispatcher.loadAllFromFile(dispatcher.fileName());
        dispatcher.setActiveLanguage(2);
        {
            FakeEmptyWeightDialog dialog(&dispatcher);
            QCOMPARE(FakeEmptyWeightDialog::strWINDOW_TITLE, QStringLiteral("Record empty weight"));
            QCOMPARE(FakeEmptyWeightDialog::strLABEL_CAPTION, QStringLiteral("Empty weight"));
            // With a second instance connected, the switch to Italian refills the shared statics
            // as well.
            FakeEmptyWeightDialog second(&dispatcher);
            dispatcher.setActiveLanguage(3);
            QCOMPARE(FakeEmptyWeightDialog::strLABEL_CAPTION, QStringLiteral("Tara"));
            QCOMPARE(FakeEmptyWeightDialog::strBASIC_WEIGHT_PARSE_ERROR, QStringLiteral("Valore non valido"));
        }
        // The table outlives its windows, and the next one refills it.
        QCOMPARE(FakeEmptyWeightDialog::strLABEL_CAPTION, QStringLiteral("Tara"));
        // No dialog is alive here, so the statics stay Italian until the constructor of third
        // refills them in German.
        dispatcher.setActiveLanguage(1);
        FakeEmptyWeightDialog third(&dispatcher);
        QCOMPARE(FakeEmptyWeightDialog::strWINDOW_TITLE, QStringLiteral("Leergewicht setzen"));
    }

    void remainingTimeFormatsInEveryLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("text");
        // The four integers fill the four placeholders in order, so days 1, hours 2, minutes 3,
        // seconds 4; only Italian uses a different unit for days.
        QTest::newRow("German") << 1 << "1d, 2h, 3m, 4s";
        QTest::newRow("English") << 2 << "1d, 2h, 3m, 4s";
        QTest::newRow("Italian") << 3 << "1g, 2h, 3m, 4s";
    }
    void remainingTimeFormatsInEveryLanguage() {
        QFETCH(int, language);
        QFETCH(QString, text);
        LanguageDispatcher dispatcher;
        // No setFileName here: the path goes straight to loadAllFromFile.
        dispatcher.loadAllFromFile(shippedFileName());
        dispatcher.setActiveLanguage(language);
        // The window is used for its container; it also writes into the shared
        // MeasurementDataModule table.
        TestWindow module(QStringLiteral("MeasurementDataModule"), &dispatcher);
        const QString format = module._container->textOrDefault("strSHOW_DAYS_HOURS_MINUTES_SECONDS");
        QCOMPARE(formatIntegers(format, {1, 2, 3, 4}), text);
    }
};

// Creates a QCoreApplication without a GUI, which applicationDirPath in shippedFileName needs.
QTEST_GUILESS_MAIN(TestShippedLanguageFile)
#include "tst_shippedlanguagefile.moc"
