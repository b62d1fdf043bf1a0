// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "i18n/LanguageFile.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CommonTextContainer;
class LanguageDispatcher;

// The translations of one window or module (`languageLink`, ...): its string-table keys
// (str...) and its translatable properties, each with a built-in German text and, once a language
// file has been read, the file's texts for the three languages. The window registers what it has
// when it is created; linking it to the dispatcher brings the file's texts and the active language.
// User-interface thread only.
class LinkedTextContainer : public QObject {
    Q_OBJECT

public:
    // sectionName names the container's section in the language file ("Form1", "BasicWeight"...).
    LinkedTextContainer(const QString &sectionName, QObject *parent);
    ~LinkedTextContainer() override;

    const QString &sectionName() const { return _sectionName; }

    // Links to a dispatcher (nullptr unlinks). A container linking after the file was loaded
    // takes the file's texts; it then applies the dispatcher's active language.
    void setLangDispatcher(LanguageDispatcher *dispatcher);
    LanguageDispatcher *langDispatcher() const;
    void setCommonContainer(CommonTextContainer *common);
    CommonTextContainer *commonContainer() const;

    // A string-table key with its built-in German text (may be empty). Keys that the window
    // catalogue (WindowTexts.h) lists as number formats or file names are treated as such.
    void addString(const QString &key, const QString &builtIn);
    // A key whose text is a printf-style number format ("%dh, %dm, %ds"). A file text whose
    // placeholders differ from the built-in text's is replaced by the built-in text, and the event
    // log says so, so that formatting can never read a value that was not passed.
    void addFormatString(const QString &key, const QString &builtIn);
    // A key that names a file of the program directory: always the built-in text, whatever the
    // language file says, so that an edited language file cannot redirect where files are read or
    // written.
    void addFixedString(const QString &key, const QString &text);

    // A translatable property, path "<objectName>.<Property>" ("saveButton.Caption"). apply receives
    // the active language's text (German when the language has none) whenever a language is
    // applied, and at once if that text already differs from builtIn.
    void addText(const QString &path, const QString &builtIn, std::function<void(const QString &)> apply);
    // addText for a Qt property of object: path is objectName + "." + pathProperty, the built-in
    // text the property's current value. A QStringList property is translated as lines.
    void addProperty(QObject *object, const char *property, const QString &pathProperty);

    // The key's text in the active language; the German text when that is empty; the empty text
    // for a key the container does not hold.
    QString textOrDefault(const QString &key) const;
    // The text of a key or property path in language 1..3 without falling back; for tests and
    // tools.
    QString textOf(const QString &name, int language) const;
    // Whether the language file's section has an entry `name`, registered or not.
    bool fileHas(const QString &name) const;
    // The file's text of entry `name` in the active language (German where it has none), whether
    // the container registered it or not; empty where the file's section lacks it.
    QString fileText(const QString &name) const;

    int activeLanguage() const { return _language; }
    // Registered keys and property paths, in the order of registration.
    QStringList registeredKeys() const;
    QStringList registeredPaths() const;

signals:
    // Raised after the container has applied a language.
    void languageChanged();

private:
    friend class LanguageDispatcher;

    enum class Kind { Text, Format, Fixed };
    struct StringEntry {
        QString key;
        QString builtIn;
        Kind kind = Kind::Text;
        LanguageEntry file; // the file's texts as they may be used
    };
    struct PropertyEntry {
        QString path;
        QString builtIn;
        std::function<void(const QString &)> apply;
        LanguageEntry file;
    };

    void addStringEntry(const QString &key, const QString &builtIn, Kind kind);
    // Takes the container's section of a language file (nullptr: none).
    void loadFrom(const std::shared_ptr<const LanguageFileContent> &content);
    void attachFileTexts(StringEntry &entry) const;
    // Sets the language, gives every property its text and raises languageChanged.
    void applyLanguage(int language);
    // Text of language n with German (file, then built-in) as the fallback.
    QString resolve(const QString &builtIn, const LanguageEntry &file, int language) const;
    const StringEntry *findString(const QString &key) const;

    QString _sectionName;
    QPointer<LanguageDispatcher> _dispatcher;
    QPointer<CommonTextContainer> _common;
    int _language = 1;
    std::vector<StringEntry> _strings;
    std::vector<PropertyEntry> _properties;
    LanguageSection _section; // the file's section, also entries nobody registered
};

// A text of a section several windows share (`shared`), in the active language. An older language
// file kept such texts in each window's own section: where the file's shared section lacks the
// key and `window`'s section has it, that text counts. Otherwise the shared container's built-in
// German text.
QString sharedText(const LinkedTextContainer &shared, const LinkedTextContainer *window, const QString &key);
