// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "i18n/LanguageFile.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class LinkedTextContainer;

// The process's one language dispatcher (`dispatcher`): knows the active language (1
// German, 2 English, 3 Italian) and the language file, and passes both on to every linked
// container. User-interface thread only.
class LanguageDispatcher : public QObject {
    Q_OBJECT

public:
    explicit LanguageDispatcher(QObject *parent = nullptr);
    ~LanguageDispatcher() override;

    int activeLanguage() const { return _activeLanguage; }
    // Every linked container applies the language and raises languageChanged. A number outside
    // 1..languageCount throws RangeError and changes nothing; the active number does nothing.
    void setActiveLanguage(int language);

    QString fileName() const { return _fileName; }
    void setFileName(const QString &fileName);

    // Reads the language file; every container linked now takes its texts from it, then applies
    // the active language again and raises languageChanged. A missing or unreadable file throws
    // FileOpenError naming the file and changes nothing. What the file gets wrong is written to the
    // event log; the rest is used.
    void loadAllFromFile(const QString &fileName);

    int languageCount() const { return kNumberOfLanguages; }
    // "Language N1", "Language N2", "Language N3".
    QStringList languageNames() const;

    // The containers linked at the moment, in the order they linked.
    QList<LinkedTextContainer *> linkedContainers() const;

signals:
    // The active language has changed to `language` and every container has applied it.
    void activeLanguageChanged(int language);

private:
    friend class LinkedTextContainer;
    void link(LinkedTextContainer *container);
    void unlink(LinkedTextContainer *container);
    // The texts a container linking now takes: those of the last loaded file, or those of
    // FileName if it has not been loaded yet and can be read; none otherwise.
    std::shared_ptr<const LanguageFileContent> contentForNewLink();

    int _activeLanguage = 1;
    QString _fileName;
    std::shared_ptr<const LanguageFileContent> _content;
    QString _contentFileName;
    QList<QPointer<LinkedTextContainer>> _containers;
};

// Reads and parses a language file. Throws FileOpenError when it is missing, unreadable or larger
// than any language file could sensibly be; writes what is wrong inside it to the event log.
std::shared_ptr<const LanguageFileContent> readLanguageFile(const QString &fileName);
