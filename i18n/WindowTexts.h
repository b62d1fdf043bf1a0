// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

class LinkedTextContainer;

// The translated windows and modules with their built-in German texts: for each one its section
// of the language file, its string-table keys in the order its updateStrings fills them, and the
// property paths it registers. The shipped "quarvel.sil" holds exactly these entries (a test keeps
// the two in step); the windows register with these names.
//
// Property paths are "<objectName>.<Property>": the component's objectName as the window names it
// (`saveButton`, `cxGrid1DBTableView1Startzeit`, `activeSampleName`), the window itself
// by its section name (`Form1`, `BasicWeight`). Properties: Caption (labels, buttons, actions, tabs,
// ribbon groups and items, grid columns, window titles), Hint, DisplayLabel (dataset fields),
// Items (list lines joined by "\n"), Filter (file dialogs, "Text|*.ext"), Text (status panel).

enum class StringKind {
    Text,     // an ordinary text
    Format,   // a printf-style number format: placeholders must match the built-in text
    FileName, // a file name: never taken from the language file
};

struct StringTableKey {
    QString key;
    QString builtIn; // German; empty where the window has none (the new-measurement prompt)
    StringKind kind = StringKind::Text;
};

struct TranslatedProperty {
    QString path;
    QString builtIn; // German, as the window shows it
};

struct WindowTexts {
    QString section;           // "BasicWeight"
    QString windowClass;       // "EmptyWeightDialog"
    QString container;         // "languageLink"
    QString updateStringsRuns; // when the window's updateStrings runs
    QList<StringTableKey> strings;
    QList<TranslatedProperty> properties;
};

// The section of the balance texts that the three weighing windows share.
inline const QString kBalanceTextsSection = QStringLiteral("Balance");

// Form1, MeasurementDataModule, NewEntry1, BasicWeight, WetWeight, DryWeight, Balance, BarCode,
// AdditionalData, Reports, Admin (the quarvel-admin tool), in this order.
const QList<WindowTexts> &windowTextCatalogue();
const WindowTexts *findWindowTexts(const QString &section);
// The built-in German text the catalogue lists for a window's property path ("btnNew.Caption");
// empty where it lists none. Windows build their components with it, so each text is written
// once, beside its translations.
QString builtInText(const QString &section, const QString &path);
// The built-in German text of a window's string-table key ("strMSG_SAVE_FAILED"); empty where
// the catalogue lists none. The store's defaults come from here, so each text is written once.
QString builtInString(const QString &section, const QString &key);
// The section names of the language file.
QStringList languageFileSections();

// Registers the string-table keys of the container's section with their built-in texts and kinds
// (addString, addFormatString, addFixedString). Windows call it once when they create their
// container.
void registerStringTable(LinkedTextContainer &container);

// A window's updateStrings: sets each variable to textOrDefault of its key, in the given order.
//     fillStringTable(*languageLink, {{"strLABEL_CAPTION", &strLABEL_CAPTION}, ...});
void fillStringTable(const LinkedTextContainer &container,
                     std::initializer_list<std::pair<const char *, QString *>> table);

// What a window registered differently from the catalogue: keys and paths it lacks, and ones the
// catalogue (and so the language file) does not know. Empty when the two agree; for the windows'
// own tests.
QStringList registrationDifferences(const LinkedTextContainer &container);
