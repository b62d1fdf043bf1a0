// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/CommonTextContainer.h"
#include "i18n/LanguageDispatcher.h"
#include "i18n/LanguageModule.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "support/EventLog.h"
#include "support/Exceptions.h"
#include "tests/common/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Sections must be ones the language file knows; the tests borrow the barcode prompt's.
const QString kSection = QStringLiteral("BarCode");

// Each BarCode key exercises one case: all three languages, German only, no German, a format text
// with a good, a %s and a two-number version, a fixed key given a path, and Label1 caption and
// list texts whose "\n" escapes split into items. Form1's strFULL must never reach a BarCode
// container.
const QByteArray kFile =
    "[BarCode]\n"
    "strFULL[de] = Voll\nstrFULL[en] = Full\nstrFULL[it] = Pieno\n"
    "strGERMAN_ONLY[de] = Nur Deutsch\n"
    "strNO_GERMAN[en] = English only\n"
    "strSHOW_SECONDS[de] = %d Sek.\nstrSHOW_SECONDS[en] = %s\nstrSHOW_SECONDS[it] = %ds %ds\n"
    "strCOM_FILE_NAME[de] = ../../etc/passwd\n"
    "Label1.Caption[de] = Strichcode\nLabel1.Caption[en] = Barcode\nLabel1.Caption[it] = Codice\n"
    "Label1.Items[de] = a\\nb\nLabel1.Items[en] = c\\nd\\ne\nLabel1.Items[it] = f\n"
    "[Form1]\n"
    "strFULL[de] = Anderes Fenster\n";

// Refused texts and the problems found while loading a file end up in the global event log, so the
// tests check for them there by substring.
bool logContains(const QString &part) {
    for (const QString &line : globalEventLog()->currentEvents()) {
        if (line.contains(part))
            return true;
    }
    return false;
}

} // namespace

// The dispatcher and the linked containers: lookup, switching, loading, late linking, checks.
class TestLinkedTextContainer : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Path of the file written from kFile once in initTestCase; tests that need other content
    // write their own files into the same folder.
    QString _file;
    // A new dispatcher is made before each test and destroyed after it, so no active language,
    // loaded file or linked container carries over between tests.
    std::unique_ptr<LanguageDispatcher> _dispatcher;

    // A container as a window sets it up: keys with built-in texts, then linked.
    std::unique_ptr<LinkedTextContainer> makeContainer(bool link = true) {
        // Registers one key of each kind: plain texts, a format text whose translations must keep
        // its placeholders, and a fixed text that is never translated. Passing false leaves the
        // container unlinked so a test can link it later.
        auto container = std::make_unique<LinkedTextContainer>(kSection, nullptr);
        container->addString("strFULL", "Voll (eingebaut)");
        container->addString("strGERMAN_ONLY", "Nur Deutsch (eingebaut)");
        container->addString("strNO_GERMAN", "Kein Deutsch (eingebaut)");
        container->addFormatString("strSHOW_SECONDS", "%ds");
        container->addFixedString("strCOM_FILE_NAME", "comport.ini");
        if (link)
            container->setLangDispatcher(_dispatcher.get());
        return container;
    }

private slots:
    void initTestCase() {
        // Runs before the first test, so everything that looks up the user data location finds it
        // inside the temporary folder.
        qputenv("XDG_DATA_HOME", _dir.filePath("data").toLocal8Bit());
        _file = writeFileIn(_dir, "quarvel.sil", kFile);
    }
    void init() { _dispatcher = std::make_unique<LanguageDispatcher>(); }
    void cleanup() { _dispatcher.reset(); }

    void builtInTextsWithoutFile() {
        const auto container = makeContainer();
        // With no file loaded, a known key gives its built-in text and an unknown key gives an
        // empty string; switching to language 2 still gives the built-in German text.
        QCOMPARE(container->textOrDefault("strFULL"), QStringLiteral("Voll (eingebaut)"));
        QCOMPARE(container->textOrDefault("strUNKNOWN"), QString());
        _dispatcher->setActiveLanguage(2);
        QCOMPARE(container->textOrDefault("strFULL"), QStringLiteral("Voll (eingebaut)"));
    }

    // For languages 2 and 3, the order is the file's text in that language, then the file's
    // German, then the built-in text; language 1 goes from the file's German straight to the
    // built-in text. A refused format text falls back to the built-in one, and a fixed key ignores
    // the file.
    void lookupWithFallback_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("1 full") << 1 << "strFULL"
                                << "Voll";
        QTest::newRow("2 full") << 2 << "strFULL"
                                << "Full";
        QTest::newRow("3 full") << 3 << "strFULL"
                                << "Pieno";
        QTest::newRow("2 falls back to file German") << 2 << "strGERMAN_ONLY"
                                                     << "Nur Deutsch";
        QTest::newRow("1 without file German is built in") << 1 << "strNO_GERMAN"
                                                           << "Kein Deutsch (eingebaut)";
        QTest::newRow("2 without file German") << 2 << "strNO_GERMAN"
                                               << "English only";
        QTest::newRow("3 without file German") << 3 << "strNO_GERMAN"
                                               << "Kein Deutsch (eingebaut)";
        QTest::newRow("unknown key") << 2 << "strUNKNOWN"
                                     << "";
        QTest::newRow("1 format") << 1 << "strSHOW_SECONDS"
                                  << "%d Sek.";
        QTest::newRow("2 format with %s is refused") << 2 << "strSHOW_SECONDS"
                                                     << "%ds";
        QTest::newRow("3 format with one %d too many is refused") << 3 << "strSHOW_SECONDS"
                                                                  << "%ds";
        QTest::newRow("file name is never translated") << 1 << "strCOM_FILE_NAME"
                                                       << "comport.ini";
    }
    void lookupWithFallback() {
        QFETCH(int, language);
        QFETCH(QString, key);
        QFETCH(QString, text);
        const auto container = makeContainer();
        _dispatcher->setFileName(_file);
        _dispatcher->loadAllFromFile(_file);
        _dispatcher->setActiveLanguage(language);
        // The container's active language follows the dispatcher's without any call on the
        // container itself.
        QCOMPARE(container->activeLanguage(), language);
        QCOMPARE(container->textOrDefault(key), text);
    }

    void refusedTextsAreLogged() {
        const auto container = makeContainer();
        _dispatcher->loadAllFromFile(_file);
        // English is refused for using %s; Italian is refused for having two numbers where the
        // built-in text has one. Both are logged with section, key, tag and both texts.
        QVERIFY(logContains("[BarCode] strSHOW_SECONDS[en] = \"%s\" does not take the numbers of \"%ds\""));
        QVERIFY(logContains("[BarCode] strSHOW_SECONDS[it] = \"%ds %ds\""));
        QVERIFY(logContains("[BarCode] strCOM_FILE_NAME[de] names a file and is not translatable"));
        // What the file itself gets wrong is logged too.
        QVERIFY(logContains("strGERMAN_ONLY: no English text"));
    }

    // A damaged file still gives every container what it holds intact; the damage is logged.
    void brokenFileLoadsWhatItCan() {
        // Line numbers: 1 unknown section, 2 its entry, 3 BarCode, 4 English, 5 Italian with a
        // byte that is not UTF-8, 6 no '=', 7 German with two such bytes. The lines that are
        // reported still deliver their texts, as the comparisons below expect.
        const QString broken = writeFileIn(_dir, "broken.sil",
                                           "[Nowhere]\n"
                                           "strFULL[en] = From an unknown section\n"
                                           "[BarCode]\n"
                                           "strFULL[en] = Full\n"
                                           "strFULL[it] = Pi\xE9no\n"
                                           "this line has no equals sign\n"
                                           "strGERMAN_ONLY[de] = \xFF\xFE\n");
        const auto container = makeContainer();
        _dispatcher->loadAllFromFile(broken);
        _dispatcher->setActiveLanguage(2);
        QCOMPARE(container->textOrDefault("strFULL"), QStringLiteral("Full"));
        QCOMPARE(container->textOrDefault("strGERMAN_ONLY"), QString::fromUtf8("ÿþ"));
        _dispatcher->setActiveLanguage(3);
        QCOMPARE(container->textOrDefault("strFULL"), QString::fromUtf8("Piéno"));
        _dispatcher->setActiveLanguage(1);
        // This file has no German strFULL, which is also logged at 388, so language 1 falls back
        // to the built-in text.
        QCOMPARE(container->textOrDefault("strFULL"), QStringLiteral("Voll (eingebaut)"));
        // Log lines name the file in native separator form, so the expected prefix is built the
        // same way.
        const QString file = QDir::toNativeSeparators(broken);
        QVERIFY(logContains(file + ": line 1: unknown section [Nowhere]"));
        QVERIFY(logContains(file + ": line 5: not valid UTF-8"));
        QVERIFY(logContains(file + ": line 6: no \"=\""));
        QVERIFY(logContains(file + ": [BarCode] strFULL: no German text"));
    }

    // A window registering a known file name or number format as a plain text keeps the checks.
    void catalogueKindsProtectPlainRegistrations() {
        // Even when registered with plain addString, strCOM_FILE_NAME keeps its file name and
        // strSHOW_SECONDS refuses the %s translation. The ordinary key in the same section still
        // takes the file's English, so the section and key alone decide the check.
        const QString file = writeFileIn(_dir, "kinds.sil",
                                         "[Form1]\n"
                                         "strCOM_FILE_NAME[en] = ../../somewhere/else.ini\n"
                                         "[MeasurementDataModule]\n"
                                         "strSHOW_SECONDS[en] = %s\n"
                                         "strMSG_OVERRIDE_EXISTING_VAL[en] = Overwrite?\n");
        LinkedTextContainer form(QStringLiteral("Form1"), nullptr);
        LinkedTextContainer module(QStringLiteral("MeasurementDataModule"), nullptr);
        form.addString("strCOM_FILE_NAME", "comport.ini");
        module.addString("strSHOW_SECONDS", "%ds");
        module.addString("strMSG_OVERRIDE_EXISTING_VAL", "Überschreiben?");
        form.setLangDispatcher(_dispatcher.get());
        module.setLangDispatcher(_dispatcher.get());
        _dispatcher->loadAllFromFile(file);
        _dispatcher->setActiveLanguage(2);
        QCOMPARE(form.textOrDefault("strCOM_FILE_NAME"), QStringLiteral("comport.ini"));
        QCOMPARE(module.textOrDefault("strSHOW_SECONDS"), QStringLiteral("%ds"));
        QCOMPARE(module.textOrDefault("strMSG_OVERRIDE_EXISTING_VAL"), QStringLiteral("Overwrite?"));
    }

    // Valid languages here are 1 to 3; 0, 4 and -1 lie outside that range.
    void languageOutsideRangeIsRefused_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("0, no item chosen plus one") << 0;
        QTest::newRow("4") << 4;
        QTest::newRow("-1") << -1;
    }
    void languageOutsideRangeIsRefused() {
        QFETCH(int, language);
        const auto container = makeContainer();
        _dispatcher->loadAllFromFile(_file);
        _dispatcher->setActiveLanguage(2);
        QSignalSpy changes(container.get(), &LinkedTextContainer::languageChanged);
        QVERIFY_THROWS_EXCEPTION(RangeError, _dispatcher->setActiveLanguage(language));
        QCOMPARE(_dispatcher->activeLanguage(), 2);
        QCOMPARE(container->textOrDefault("strFULL"), QStringLiteral("Full"));
        // A refused switch throws RangeError and leaves everything unchanged: the language stays
        // 2, the English text stays, and no container is told of a change.
        QCOMPARE(changes.count(), 0);
    }

    void switchingRaisesOnChangeLanguageOnce() {
        const auto first = makeContainer();
        const auto second = makeContainer();
        QSignalSpy firstChanges(first.get(), &LinkedTextContainer::languageChanged);
        QSignalSpy secondChanges(second.get(), &LinkedTextContainer::languageChanged);
        // Language 1 is already the active one, so setting it again emits nothing; each real
        // switch, and each load, emits exactly once per linked container, which gives the counts
        // 0, 1, 2.
        _dispatcher->setActiveLanguage(1); // the active language: nothing happens
        QCOMPARE(firstChanges.count(), 0);
        _dispatcher->setActiveLanguage(3);
        QCOMPARE(firstChanges.count(), 1);
        QCOMPARE(secondChanges.count(), 1);
        _dispatcher->loadAllFromFile(_file); // loading re-applies the active language
        QCOMPARE(firstChanges.count(), 2);
        QCOMPARE(secondChanges.count(), 2);
        QCOMPARE(second->textOrDefault("strFULL"), QStringLiteral("Pieno"));
    }

    // A file that is missing, a folder and an empty name must each fail to open.
    void missingOrUnreadableFileChangesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << _dir.filePath("missing.sil");
        QTest::newRow("folder") << _dir.path();
        QTest::newRow("empty name") << QString();
    }
    void missingOrUnreadableFileChangesNothing() {
        QFETCH(QString, name);
        const auto container = makeContainer();
        _dispatcher->loadAllFromFile(_file);
        _dispatcher->setActiveLanguage(2);
        QSignalSpy changes(container.get(), &LinkedTextContainer::languageChanged);
        // Caught by hand, not with QVERIFY_THROWS_EXCEPTION, so that the message can be checked
        // for the native path.
        try {
            _dispatcher->loadAllFromFile(name);
            QFAIL("no error");
        } catch (const FileOpenError &error) {
            QVERIFY2(error.message().contains(QDir::toNativeSeparators(name)), qPrintable(error.message()));
        }
        // A failed load keeps the texts from the earlier load and emits no change signal.
        QCOMPARE(changes.count(), 0);
        QCOMPARE(container->textOrDefault("strFULL"), QStringLiteral("Full"));
        // A container linking now still gets the texts of the file that was loaded.
        const auto late = makeContainer();
        QCOMPARE(late->textOrDefault("strFULL"), QStringLiteral("Full"));
    }

    void containerLinkingLaterTakesFileAndLanguage() {
        _dispatcher->setFileName(_file);
        _dispatcher->loadAllFromFile(_file);
        _dispatcher->setActiveLanguage(3);
        // Created unlinked, so the spy is attached before linking and can count the single change
        // that linking causes.
        auto late = makeContainer(false);
        QSignalSpy changes(late.get(), &LinkedTextContainer::languageChanged);
        late->setLangDispatcher(_dispatcher.get());
        // Linking alone applies the dispatcher's language once and brings in the loaded file's
        // texts.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(late->activeLanguage(), 3);
        QCOMPARE(late->textOrDefault("strFULL"), QStringLiteral("Pieno"));
        // Keys registered after linking find the file's texts as well.
        late->addString("strGERMAN_ONLY", "x");
        QCOMPARE(late->textOrDefault("strGERMAN_ONLY"), QStringLiteral("Nur Deutsch"));
    }

    // Texts the weighing windows share are written once in their own section; a language file
    // of before, which keeps them in each window's section, still gives them.
    void sharedTextsAlsoFromAnOlderFile_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("english");
        // Rows: the shared section alone, the older per-window section alone, both (the shared
        // section wins), and neither, where the built-in German text is the result even though
        // language 2 is active.
        QTest::newRow("shared section") << QByteArray("[Balance]\nstrBALANCE_UNSTABLE[de] = Unruhig\n"
                                                      "strBALANCE_UNSTABLE[en] = Not settled\n")
                                        << "Not settled";
        QTest::newRow("older file, per window")
            << QByteArray("[BasicWeight]\nstrBALANCE_UNSTABLE[de] = Unruhig\n"
                          "strBALANCE_UNSTABLE[en] = Still moving\n")
            << "Still moving";
        QTest::newRow("both: the shared one counts")
            << QByteArray("[BasicWeight]\nstrBALANCE_UNSTABLE[en] = Still moving\n"
                          "[Balance]\nstrBALANCE_UNSTABLE[en] = Not settled\n")
            << "Not settled";
        QTest::newRow("neither") << QByteArray("[BasicWeight]\nstrLABEL_CAPTION[en] = Empty weight\n")
                                 << "Die Waage ist noch nicht stabil.";
    }

    void sharedTextsAlsoFromAnOlderFile() {
        QFETCH(QByteArray, file);
        QFETCH(QString, english);
        const QString path = writeFileIn(_dir, "shared.sil", file);
        // The file is only named, not loaded; containers read it themselves when they link, as
        // containerLinkingReadsFileNameNotYetLoaded also shows.
        _dispatcher->setFileName(path);
        // The language is set before linking, so each container applies language 2 as soon as it
        // links.
        _dispatcher->setActiveLanguage(2);
        LinkedTextContainer window(QStringLiteral("BasicWeight"), nullptr);
        registerStringTable(window);
        window.setLangDispatcher(_dispatcher.get());
        LinkedTextContainer shared(kBalanceTextsSection, nullptr);
        registerStringTable(shared);
        shared.setLangDispatcher(_dispatcher.get());
        // The shared container is asked first and the window is passed as the fallback, which is
        // how an older file's per-window text is still found.
        QCOMPARE(sharedText(shared, &window, QStringLiteral("strBALANCE_UNSTABLE")), english);
        // The window itself no longer holds the text.
        QVERIFY(!window.registeredKeys().contains(QStringLiteral("strBALANCE_UNSTABLE")));
    }

    void containerLinkingReadsFileNameNotYetLoaded() {
        _dispatcher->setFileName(_file);
        _dispatcher->setActiveLanguage(2);
        const auto late = makeContainer();
        QCOMPARE(late->textOrDefault("strFULL"), QStringLiteral("Full"));
    }

    void containerLinkingWithoutFileKeepsBuiltIns() {
        // The named file does not exist; linking must not throw, takes the active language and
        // keeps the built-in texts.
        _dispatcher->setFileName(_dir.filePath("missing.sil"));
        _dispatcher->setActiveLanguage(2);
        const auto late = makeContainer();
        QCOMPARE(late->activeLanguage(), 2);
        QCOMPARE(late->textOrDefault("strFULL"), QStringLiteral("Voll (eingebaut)"));
    }

    void propertiesFollowTheLanguage() {
        QObject label;
        label.setObjectName("Label1");
        label.setProperty("Caption", QStringLiteral("Barcode"));
        label.setProperty("Items", QStringList{"x", "y"});
        QStringList applied;
        const auto container = makeContainer();
        // A property is addressed by object name and property name, so this registers the path
        // "Label1.Caption".
        container->addProperty(&label, "Caption", "Caption");
        // Items holds a list; the file's "\n" escapes split the text into one item per line.
        container->addProperty(&label, "Items", "Items");
        container->addText("Label1.Caption", "Barcode",
                           [&applied](const QString &text) { applied.append(text); });
        // Paths are listed in registration order and a path registered twice appears twice.
        QCOMPARE(container->registeredPaths(),
                 (QStringList{"Label1.Caption", "Label1.Items", "Label1.Caption"}));
        // Registering does not apply any text, not even for the active language 1, while no file
        // is loaded.
        QCOMPARE(applied, QStringList());

        _dispatcher->loadAllFromFile(_file);
        QCOMPARE(label.property("Caption").toString(), QStringLiteral("Strichcode"));
        QCOMPARE(label.property("Items").toStringList(), (QStringList{"a", "b"}));
        _dispatcher->setActiveLanguage(2);
        QCOMPARE(label.property("Caption").toString(), QStringLiteral("Barcode"));
        QCOMPARE(label.property("Items").toStringList(), (QStringList{"c", "d", "e"}));
        _dispatcher->setActiveLanguage(3);
        // The callback gets the text on each apply: once for the load and once for each of the two
        // switches.
        QCOMPARE(applied, (QStringList{"Strichcode", "Barcode", "Codice"}));

        // A property registered while a language is active gets its text at once.
        QObject other;
        other.setObjectName("Label1");
        other.setProperty("Caption", QStringLiteral("Barcode"));
        container->addProperty(&other, "Caption", "Caption");
        // A property registered while a language is active gets that language's text at once, here
        // Italian.
        QCOMPARE(other.property("Caption").toString(), QStringLiteral("Codice"));
    }

    void propertyOfDestroyedObjectIsSkipped() {
        const auto container = makeContainer();
        auto label = std::make_unique<QObject>();
        label->setObjectName("Label1");
        label->setProperty("Caption", QStringLiteral("Barcode"));
        container->addProperty(label.get(), "Caption", "Caption");
        // The object is destroyed while still registered; the next apply must pass it by.
        label.reset();
        _dispatcher->loadAllFromFile(_file);
        // The container still holds the text for the path even though no object receives it.
        QCOMPARE(container->textOf("Label1.Caption", 1), QStringLiteral("Strichcode"));
    }

    void destroyedContainersUnlink() {
        auto first = makeContainer();
        auto second = makeContainer();
        QCOMPARE(_dispatcher->linkedContainers().size(), 2);
        // A handler may destroy another container while languages are applied.
        connect(first.get(), &LinkedTextContainer::languageChanged, this, [&second] { second.reset(); });
        _dispatcher->setActiveLanguage(2);
        QCOMPARE(_dispatcher->linkedContainers(), QList<LinkedTextContainer *>{first.get()});
        // Unlinking keeps the last applied language, and later switches no longer reach this
        // container.
        first->setLangDispatcher(nullptr);
        QVERIFY(_dispatcher->linkedContainers().isEmpty());
        QCOMPARE(first->activeLanguage(), 2);
        _dispatcher->setActiveLanguage(3);
        QCOMPARE(first->activeLanguage(), 2);

        // The dispatcher going first leaves its containers unlinked, not dangling.
        const auto third = makeContainer();
        // Destroying the dispatcher first sets each linked container's dispatcher back to null.
        _dispatcher.reset();
        QCOMPARE(third->langDispatcher(), nullptr);
    }

    void languageModule() {
        // No module may be active before the test; without one, linking fails and returns false.
        QVERIFY(!activeLanguageModule);
        auto container = makeContainer(false);
        QVERIFY(!linkToLanguageModule(container.get()));
        {
            LanguageModule module;
            // The global pointer is set by hand here. The check at 618 expects the module's
            // destruction to clear it again and to unlink the container.
            activeLanguageModule = &module;
            QCOMPARE(module.dispatcher->objectName(), QStringLiteral("siLangDispatcher1"));
            QCOMPARE(module.dispatcher->languageCount(), 3);
            QCOMPARE(module.dispatcher->activeLanguage(), 1);
            QCOMPARE(module.dispatcher->languageNames(),
                     (QStringList{"Language N1", "Language N2", "Language N3"}));
            QVERIFY(linkToLanguageModule(container.get()));
            QCOMPARE(container->langDispatcher(), module.dispatcher);
            // Linking through the module sets both the module's dispatcher and its common text
            // container.
            QCOMPARE(container->commonContainer(), module.commonTexts);
        }
        QVERIFY(!activeLanguageModule);
        QCOMPARE(container->langDispatcher(), nullptr);
    }
};

// Runs under an application object without a GUI; the tests use QObject signals and properties but
// no widgets.
QTEST_GUILESS_MAIN(TestLinkedTextContainer)
#include "tst_linkedtextcontainer.moc"
