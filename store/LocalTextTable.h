#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

// Stand-in for the localisation container while the localisation layer is not part of the
// build: the same operations, holding only the built-in (German) texts.
class LocalTextTable : public QObject {
    Q_OBJECT

public:
    LocalTextTable(const QString &sectionName, QObject *parent)
        : QObject(parent) {
        setObjectName(sectionName);
    }

    void addString(const QString &key, const QString &builtIn) { _texts.insert(key, builtIn); }
    void addFormatString(const QString &key, const QString &builtIn) { _texts.insert(key, builtIn); }
    void addText(const QString &path, const QString &builtIn, std::function<void(const QString &)> apply) {
        Q_UNUSED(path)
        apply(builtIn);
    }
    QString GetTextOrDefault(const QString &key) const { return _texts.value(key); }

signals:
    void OnChangeLanguage();

private:
    QHash<QString, QString> _texts;
};
