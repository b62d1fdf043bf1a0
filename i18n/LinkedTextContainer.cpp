// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/LinkedTextContainer.h"

#include "i18n/CommonTextContainer.h"
#include "i18n/FormatPlaceholders.h"
#include "i18n/LanguageDispatcher.h"
#include "i18n/WindowTexts.h"
#include "support/EventLog.h"

#include <QVariant>

LinkedTextContainer::LinkedTextContainer(const QString &sectionName, QObject *parent)
    : QObject(parent)
    , _sectionName(sectionName) {}

LinkedTextContainer::~LinkedTextContainer() {
    // _dispatcher is a QPointer, so a dispatcher that was deleted first is simply skipped here.
    if (_dispatcher)
        _dispatcher->unlink(this);
}

void LinkedTextContainer::setLangDispatcher(LanguageDispatcher *dispatcher) {
    // Linking the same dispatcher again changes nothing. Otherwise the old link is undone before
    // the new one is made.
    if (dispatcher == _dispatcher)
        return;
    if (_dispatcher)
        _dispatcher->unlink(this);
    _dispatcher = dispatcher;
    if (!dispatcher)
        return;
    dispatcher->link(this);
    // When content is non-null, the file texts are taken in and the language is applied even if it
    // is unchanged, so that the properties receive those texts.
    const auto content = dispatcher->contentForNewLink();
    if (content)
        loadFrom(content);
    // Without content, the properties are applied again only when the dispatcher's language
    // differs from the container's, which starts at 1.
    if (content || dispatcher->activeLanguage() != _language)
        applyLanguage(dispatcher->activeLanguage());
}

LanguageDispatcher *LinkedTextContainer::langDispatcher() const {
    return _dispatcher;
}

void LinkedTextContainer::setCommonContainer(CommonTextContainer *common) {
    _common = common;
}

CommonTextContainer *LinkedTextContainer::commonContainer() const {
    return _common;
}

void LinkedTextContainer::addString(const QString &key, const QString &builtIn) {
    // The window catalogue knows which keys are number formats or file names; those keep their
    // protection even when a window registers them as plain texts.
    Kind kind = Kind::Text;
    if (const WindowTexts *window = findWindowTexts(_sectionName)) {
        // Every catalogue entry is checked, so if a key is listed more than once, the last
        // matching entry decides its kind.
        for (const StringTableKey &known : window->strings) {
            if (known.key == key && known.kind == StringKind::Format)
                kind = Kind::Format;
            else if (known.key == key && known.kind == StringKind::FileName)
                kind = Kind::Fixed;
        }
    }
    addStringEntry(key, builtIn, kind);
}

void LinkedTextContainer::addFormatString(const QString &key, const QString &builtIn) {
    addStringEntry(key, builtIn, Kind::Format);
}

void LinkedTextContainer::addFixedString(const QString &key, const QString &text) {
    addStringEntry(key, text, Kind::Fixed);
}

// The file texts are attached from the current section. Registering a key again replaces the
// earlier entry in place, keeping its position in registration order.
void LinkedTextContainer::addStringEntry(const QString &key, const QString &builtIn, Kind kind) {
    StringEntry entry{key, builtIn, kind, {}};
    attachFileTexts(entry);
    for (StringEntry &existing : _strings) {
        if (existing.key == key) {
            existing = std::move(entry);
            return;
        }
    }
    _strings.push_back(std::move(entry));
}

void LinkedTextContainer::addText(const QString &path, const QString &builtIn,
                                  std::function<void(const QString &)> apply) {
    // Property file texts are taken unchecked; only string-table keys go through attachFileTexts.
    PropertyEntry entry{path, builtIn, std::move(apply), _section.entries.value(path)};
    const QString text = resolve(entry.builtIn, entry.file, _language);
    const auto applyNow = entry.apply;
    _properties.push_back(std::move(entry));
    // The object already shows the built-in text, so apply is called only when the resolved text
    // differs. Before any file is loaded, language 1 resolves to builtIn and nothing is called.
    if (text != builtIn && applyNow)
        applyNow(text);
}

void LinkedTextContainer::addProperty(QObject *object, const char *property, const QString &pathProperty) {
    if (!object || !property)
        return;
    const QVariant current = object->property(property);
    const bool isList = current.metaType().id() == QMetaType::QStringList;
    // A QStringList value is joined with '\n' into one text and split on '\n' again when applied.
    const QString builtIn = isList ? current.toStringList().join(QLatin1Char('\n')) : current.toString();
    // The lambda holds a QPointer, so once the object is destroyed, applying a language skips it.
    QPointer<QObject> target(object);
    const QByteArray name(property);
    addText(object->objectName() + QLatin1Char('.') + pathProperty, builtIn,
            [target, name, isList](const QString &text) {
                if (!target)
                    return;
                target->setProperty(name.constData(),
                                    isList ? QVariant(text.split(QLatin1Char('\n'))) : QVariant(text));
            });
}

QString LinkedTextContainer::textOrDefault(const QString &key) const {
    const StringEntry *entry = findString(key);
    return entry ? resolve(entry->builtIn, entry->file, _language) : QString();
}

QString LinkedTextContainer::textOf(const QString &name, int language) const {
    if (language < 1 || language > kNumberOfLanguages)
        return QString();
    // Unlike resolve, an empty text in languages 2 and 3 stays empty; only language 1 falls back
    // to the built-in text. Keys are searched before property paths.
    auto pick = [language](const QString &builtIn, const LanguageEntry &file) {
        const QString &text = file.text(language);
        return text.isEmpty() && language == 1 ? builtIn : text;
    };
    if (const StringEntry *entry = findString(name))
        return pick(entry->builtIn, entry->file);
    for (const PropertyEntry &entry : _properties) {
        if (entry.path == name)
            return pick(entry.builtIn, entry.file);
    }
    return QString();
}

bool LinkedTextContainer::fileHas(const QString &name) const {
    return _section.entries.contains(name);
}

QString LinkedTextContainer::fileText(const QString &name) const {
    const auto found = _section.entries.constFind(name);
    if (found == _section.entries.constEnd())
        return QString();
    // The built-in text passed is empty, so the result is the file's text in the active language,
    // then its German text, and otherwise empty.
    return resolve(QString(), *found, _language);
}

QString sharedText(const LinkedTextContainer &shared, const LinkedTextContainer *window, const QString &key) {
    // The window's text is used only when the shared section lacks the key entirely and the
    // window's resolved text is non-empty. Otherwise the shared container's text is used, which is
    // empty for a key it does not hold.
    if (!shared.fileHas(key) && window && window->fileHas(key)) {
        if (const QString text = window->fileText(key); !text.isEmpty())
            return text;
    }
    return shared.textOrDefault(key);
}

QStringList LinkedTextContainer::registeredKeys() const {
    QStringList keys;
    for (const StringEntry &entry : _strings)
        keys.append(entry.key);
    return keys;
}

QStringList LinkedTextContainer::registeredPaths() const {
    QStringList paths;
    for (const PropertyEntry &entry : _properties)
        paths.append(entry.path);
    return paths;
}

void LinkedTextContainer::loadFrom(const std::shared_ptr<const LanguageFileContent> &content) {
    const LanguageSection *section = content ? content->section(_sectionName) : nullptr;
    // With no content or no matching section, the section becomes empty, which clears the file
    // texts taken earlier.
    _section = section ? *section : LanguageSection();
    // Every registered entry takes its texts from the new section; an entry missing there ends up
    // with none.
    for (StringEntry &entry : _strings)
        attachFileTexts(entry);
    for (PropertyEntry &entry : _properties)
        entry.file = _section.entries.value(entry.path);
}

void LinkedTextContainer::attachFileTexts(StringEntry &entry) const {
    // Reset first, so that texts from an earlier section do not survive.
    entry.file = LanguageEntry();
    const auto found = _section.entries.constFind(entry.key);
    if (found == _section.entries.constEnd())
        return;
    for (int language = 1; language <= kNumberOfLanguages; ++language) {
        const QString &text = found->text(language);
        if (text.isEmpty())
            continue;
        const QString name =
            QStringLiteral("[%1] %2[%3]").arg(_sectionName, entry.key, languageTag(language));
        switch (entry.kind) {
        case Kind::Text:
            entry.file.text(language) = text;
            break;
        case Kind::Format:
            // A format text is taken only when samePlaceholders accepts it against the built-in
            // text. Otherwise that language gets the built-in text itself, so resolve does not
            // fall through to the German file text.
            if (samePlaceholders(text, entry.builtIn)) {
                entry.file.text(language) = text;
            } else {
                entry.file.text(language) = entry.builtIn;
                globalEventLog()->addTimeLine(
                    QStringLiteral(
                        "Language file: %1 = \"%2\" does not take the numbers of \"%3\"; using \"%3\"")
                        .arg(name, text, entry.builtIn));
            }
            break;
        // A fixed key never receives a file text, so resolve always returns its built-in text. A
        // differing file text is only logged.
        case Kind::Fixed:
            if (text != entry.builtIn) {
                globalEventLog()->addTimeLine(
                    QStringLiteral("Language file: %1 names a file and is not translatable; using \"%2\"")
                        .arg(name, entry.builtIn));
            }
            break;
        }
    }
}

void LinkedTextContainer::applyLanguage(int language) {
    _language = language;
    // By index and on copies: an apply function may register further properties.
    for (std::size_t i = 0; i < _properties.size(); ++i) {
        const auto apply = _properties[i].apply;
        const QString text = resolve(_properties[i].builtIn, _properties[i].file, language);
        if (apply)
            apply(text);
    }
    // Emitted only after every property has received its text.
    emit languageChanged();
}

// The order is the language's file text, then the German file text (language 1), then the built-in
// text. For example, language 3 with only a German file text yields that German text rather than
// the built-in one.
QString LinkedTextContainer::resolve(const QString &builtIn, const LanguageEntry &file, int language) const {
    QString text = file.text(language);
    if (text.isEmpty())
        text = file.text(1);
    if (text.isEmpty())
        text = builtIn;
    return text;
}

const LinkedTextContainer::StringEntry *LinkedTextContainer::findString(const QString &key) const {
    // A linear search; keys are unique because addStringEntry replaces a duplicate in place.
    for (const StringEntry &entry : _strings) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}
