// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/RowTable.h"
#include "store/SqlConnection.h"

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

class LanguageDispatcher;
class LinkedTextContainer;

// The language of the tools (1 German, 2 English, 3 Italian): the one asked for ("de", "en",
// "it"), else the program's chosen language in its settings file (formsettings.ini, the
// language list's index), else the locale's: German, English or Italian for those, German for
// the neutral "C" locale of a bare system (the program's own language), English for any other.
// Returns 0 for a tag that names no language.
int toolLanguage(const QString &requestedTag, const QString &settingsFile, const QLocale &locale);

// The texts of quarvel-admin in one language, from the language file of the program directory
// (its "Admin" section; captions and the sheet name from "Form1", field labels from
// "MeasurementDataModule", report texts from "Reports"), German built in where it has none.
class AdminTexts : public QObject {
public:
    AdminTexts(int language, const QString &languageFile);
    ~AdminTexts() override;

    int language() const { return _language; }
    // A key of the tool's own string table ("strUSAGE").
    QString text(const char *key) const;
    // A key of the main window's string table ("strEXPORT_SHEET_NAME").
    QString windowText(const char *key) const;
    // A key of the store's string table ("strMETHOD_FIELDS").
    QString storeText(const QString &key) const;
    // Gives a container (the store's) the language file's texts and the language.
    void link(LinkedTextContainer *container);
    // What a database connection says when it cannot be opened, in the store's words.
    ConnectionTexts connectionTexts() const;
    // The archive view's visible columns as the program shows them in this language.
    QVector<RowTableColumnChoice> archiveColumns() const;

private:
    int _language;
    std::unique_ptr<LanguageDispatcher> _dispatcher;
    LinkedTextContainer *_adminTexts;
    LinkedTextContainer *_windowTexts;
    LinkedTextContainer *_reportTexts;
    LinkedTextContainer *_storeTexts;
    QHash<QString, QString> _captions; // field name -> the grid column's own caption
};
