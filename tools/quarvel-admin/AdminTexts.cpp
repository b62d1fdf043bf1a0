// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/quarvel-admin/AdminTexts.h"

#include "app/MeasurementColumns.h"
#include "i18n/LanguageDispatcher.h"
#include "i18n/LanguageFile.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "reports/ReportTexts.h"
#include "support/Exceptions.h"
#include "support/IniFile.h"

namespace {

// Maps a locale's language to the tools' numbering: German and the neutral C locale give 1,
// Italian gives 3, and every other language, English included, falls to 2.
int languageOfLocale(const QLocale &locale) {
    switch (locale.language()) {
    case QLocale::German:
    case QLocale::C:
        return 1;
    case QLocale::Italian:
        return 3;
    default:
        return 2;
    }
}

} // namespace

// A non-empty tag decides alone: whatever languageOfTag gives, 0 for a tag it does not know
// included, is returned without the settings file or the locale being tried.
int toolLanguage(const QString &requestedTag, const QString &settingsFile, const QLocale &locale) {
    if (!requestedTag.isEmpty())
        return languageOfTag(requestedTag);
    // The program keeps the index of its language list, 0 for German.
    bool ok = false;
    // The settings file keeps a 0-based index. A missing file or key reads as an empty text, so
    // toInt fails, ok stays false and the locale decides.
    const int index =
        IniFile(settingsFile)
            .readString(QStringLiteral("Form1"), QStringLiteral("dxBarCombo1.ItemIndex"), QString())
            .trimmed()
            .toInt(&ok);
    // The stored index becomes the 1-based language: "1" gives 2. An index outside the list, or
    // text that is not a number, falls through to the locale.
    if (ok && index >= 0 && index < kNumberOfLanguages)
        return index + 1;
    return languageOfLocale(locale);
}

// Each container registers its built-in table before the dispatcher loads the file, and is linked
// only after loading and choosing the language.
AdminTexts::AdminTexts(int language, const QString &languageFile)
    : _language(language)
    , _dispatcher(std::make_unique<LanguageDispatcher>()) {
    // The containers are children of this QObject and are deleted with it; the dispatcher is held
    // by the unique_ptr.
    _adminTexts = new LinkedTextContainer(QStringLiteral("Admin"), this);
    registerStringTable(*_adminTexts);
    _windowTexts = new LinkedTextContainer(QStringLiteral("Form1"), this);
    registerStringTable(*_windowTexts);
    // _captions starts with each column's built-in caption. The callback on the column's
    // "<name>.Caption" key overwrites that entry whenever Form1 gets a text from the language
    // file, so archiveColumns sees the caption of the chosen language. Columns with an empty
    // caption get no entry.
    for (const GridColumn &column : archiveViewColumns()) {
        if (column.caption.isEmpty())
            continue; // the field's label, which the store translates
        // The field is captured by value, because the column it comes from lives only for this
        // loop.
        const QString field = column.field;
        _captions.insert(field, column.caption);
        _windowTexts->addText(column.name + QStringLiteral(".Caption"), column.caption,
                              [this, field](const QString &text) { _captions.insert(field, text); });
    }
    _reportTexts = new LinkedTextContainer(QStringLiteral("Reports"), this);
    registerStringTable(*_reportTexts);
    _storeTexts = new LinkedTextContainer(QStringLiteral("MeasurementDataModule"), this);
    registerStringTable(*_storeTexts);

    _dispatcher->setFileName(languageFile);
    // Only Exception is caught. The containers then keep their registered texts.
    try {
        _dispatcher->loadAllFromFile(languageFile);
    } catch (const Exception &) {
        // Without the language file the built-in German texts are all there is.
    }
    // A language outside 1..kNumberOfLanguages leaves the dispatcher's active language as it was.
    if (_language >= 1 && _language <= kNumberOfLanguages)
        _dispatcher->setActiveLanguage(_language);
    for (LinkedTextContainer *container : {_adminTexts, _windowTexts, _reportTexts, _storeTexts})
        container->setLangDispatcher(_dispatcher.get());
    // The report code is handed a pointer to a container that this object owns; the destructor
    // takes it back.
    setReportTextContainer(_reportTexts);
}

// The derived destructor runs before QObject deletes its children, so the report code drops
// _reportTexts while it still exists.
AdminTexts::~AdminTexts() {
    setReportTextContainer(nullptr);
}

QString AdminTexts::text(const char *key) const {
    return _adminTexts->textOrDefault(QLatin1String(key));
}

QString AdminTexts::windowText(const char *key) const {
    return _windowTexts->textOrDefault(QLatin1String(key));
}

QString AdminTexts::storeText(const QString &key) const {
    return _storeTexts->textOrDefault(key);
}

// The container gets the raw dispatcher pointer, which is valid only as long as this AdminTexts
// lives.
void AdminTexts::link(LinkedTextContainer *container) {
    container->setLangDispatcher(_dispatcher.get());
}

// The first six texts fill the leading members in declaration order. The schema texts start empty
// from {} and are set one by one.
ConnectionTexts AdminTexts::connectionTexts() const {
    auto text = [this](const char *key) {
        return _storeTexts->textOrDefault(QLatin1String(key));
    };
    ConnectionTexts texts{text("strMSG_DB_DRIVER_MISSING"),
                          text("strMSG_DB_NO_CONNECTION"),
                          text("strMSG_DB_FILE_MISSING"),
                          text("strMSG_DB_FILE_UNREADABLE"),
                          text("strMSG_DB_FILE_REPLACED"),
                          text("strMSG_DB_NOT_OPEN"),
                          {}};
    texts.schema.noSchema = text("strMSG_DB_SCHEMA_MISSING");
    texts.schema.tooOld = text("strMSG_DB_SCHEMA_TOO_OLD");
    texts.schema.tooNew = text("strMSG_DB_SCHEMA_TOO_NEW");
    texts.schema.notUpgradable = text("strMSG_DB_NOT_UPGRADABLE");
    texts.schema.foreignTable = text("strMSG_DB_FOREIGN_TABLE");
    texts.schema.duplicateBarcodes = text("strMSG_DB_DUPLICATE_BARCODES");
    texts.schema.duplicateBarcodeLine = text("strMSG_DB_DUPLICATE_BARCODE_LINE");
    texts.schema.upgradeFailed = text("strMSG_DB_UPGRADE_FAILED");
    texts.schema.upgradeFailedInStep = text("strMSG_DB_UPGRADE_FAILED_IN_STEP");
    texts.schema.noSchemaForDriver = text("strMSG_DB_NO_SCHEMA_FOR_DRIVER");
    return texts;
}

// Columns come in the archive view's order, with their designed widths. A column without a caption
// entry gets an empty caption from value().
QVector<RowTableColumnChoice> AdminTexts::archiveColumns() const {
    QVector<RowTableColumnChoice> columns;
    for (const GridColumn &column : archiveViewColumns())
        if (column.visible)
            columns.append({column.field, _captions.value(column.field), column.width});
    return columns;
}
