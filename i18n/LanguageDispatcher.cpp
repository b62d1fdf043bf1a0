// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/LanguageDispatcher.h"

#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "support/EventLog.h"
#include "support/Exceptions.h"

#include <QDir>
#include <QFile>

namespace {

// Far above any language file; a bigger file is not one and is not read into memory.
constexpr qint64 kMaximumFileSize = 16 * 1024 * 1024;
// A thoroughly broken file would otherwise fill the log with one line per line.
constexpr int kMaximumReportedProblems = 50;

} // namespace

// Parses against languageFileSections(). At most kMaximumReportedProblems problems are logged one
// per line, plus one summary line for the rest.
std::shared_ptr<const LanguageFileContent> readLanguageFile(const QString &fileName) {
    const QString shown = QDir::toNativeSeparators(fileName);
    QFile file(fileName);
    // An empty name takes the same error path as a file that fails to open.
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw FileOpenError(
            QStringLiteral("Cannot open language file \"%1\": %2").arg(shown, file.errorString()));
    // The size is checked before readAll, so an oversized file is never loaded.
    if (file.size() > kMaximumFileSize)
        throw FileOpenError(
            QStringLiteral("Cannot open language file \"%1\": the file is too large").arg(shown));
    const QByteArray bytes = file.readAll();
    // readAll can stop partway through; the device error is what reveals that.
    if (file.error() != QFileDevice::NoError)
        throw FileOpenError(
            QStringLiteral("Cannot read language file \"%1\": %2").arg(shown, file.errorString()));

    auto content = std::make_shared<LanguageFileContent>(parseLanguageFile(bytes, languageFileSections()));
    const QStringList &problems = content->problems;
    for (int i = 0; i < problems.size() && i < kMaximumReportedProblems; ++i)
        globalEventLog()->addTimeLine(QStringLiteral("Language file %1: %2").arg(shown, problems[i]));
    // For example, with 53 problems, 50 are listed and then "3 further problems not listed" is
    // added.
    if (problems.size() > kMaximumReportedProblems) {
        globalEventLog()->addTimeLine(QStringLiteral("Language file %1: %2 further problems not listed")
                                          .arg(shown)
                                          .arg(problems.size() - kMaximumReportedProblems));
    }
    return content;
}

LanguageDispatcher::LanguageDispatcher(QObject *parent)
    : QObject(parent) {}

LanguageDispatcher::~LanguageDispatcher() = default;

void LanguageDispatcher::setActiveLanguage(int language) {
    // Checked before any state changes, so a throw leaves the active language as it was.
    if (language < 1 || language > languageCount())
        throw RangeError();
    if (language == _activeLanguage)
        return;
    _activeLanguage = language;
    // Applying runs the windows' handlers, which may create or destroy containers.
    for (const auto &container : QList<QPointer<LinkedTextContainer>>(_containers)) {
        if (container)
            container->applyLanguage(language);
    }
    emit activeLanguageChanged(language);
}

void LanguageDispatcher::setFileName(const QString &fileName) {
    // Cached content is dropped only when the new name differs from the file it came from. The
    // next new link then reads the new file lazily.
    _fileName = fileName;
    if (_content && fileName != _contentFileName)
        _content.reset();
}

void LanguageDispatcher::loadAllFromFile(const QString &fileName) {
    // Reading first means a FileOpenError leaves the cache and every container untouched.
    const auto content = readLanguageFile(fileName);
    _content = content;
    _contentFileName = fileName;
    // Every container takes the new texts before any of them applies, so handlers run against
    // containers that already hold the new file.
    const QList<QPointer<LinkedTextContainer>> containers = _containers;
    for (const auto &container : containers) {
        if (container)
            container->loadFrom(content);
    }
    // Applying runs the windows' handlers, which may create or destroy containers.
    for (const auto &container : containers) {
        if (container)
            container->applyLanguage(_activeLanguage);
    }
}

QStringList LanguageDispatcher::languageNames() const {
    QStringList names;
    // The names carry only a number, whatever language each slot holds.
    for (int language = 1; language <= kNumberOfLanguages; ++language)
        names.append(QStringLiteral("Language N%1").arg(language));
    return names;
}

QList<LinkedTextContainer *> LanguageDispatcher::linkedContainers() const {
    QList<LinkedTextContainer *> containers;
    for (const auto &container : _containers) {
        if (container)
            containers.append(container);
    }
    return containers;
}

void LanguageDispatcher::link(LinkedTextContainer *container) {
    // Linking twice keeps a single entry, so a container is never applied twice.
    if (!_containers.contains(container))
        _containers.append(container);
}

void LanguageDispatcher::unlink(LinkedTextContainer *container) {
    // Also sweeps out entries whose containers have already been destroyed.
    _containers.removeIf([container](const QPointer<LinkedTextContainer> &linked) {
        return linked.isNull() || linked == container;
    });
}

std::shared_ptr<const LanguageFileContent> LanguageDispatcher::contentForNewLink() {
    // Returns the cache, or null when no file is named or the file does not exist, without reading
    // and without logging.
    if (_content || _fileName.isEmpty() || !QFile::exists(_fileName))
        return _content;
    try {
        _content = readLanguageFile(_fileName);
        _contentFileName = _fileName;
    } catch (const FileOpenError &error) {
        globalEventLog()->addTimeLine(error.message());
    }
    return _content;
}
