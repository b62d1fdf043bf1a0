// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ConnectionString.h"

#include "store/StoreExceptions.h"

#include <QDir>
#include <QList>
#include <QPair>
#include <QRegularExpression>

namespace {

using Pair = QPair<QString, QString>;

DatabaseError badString(const QString &why) {
    return DatabaseError(QStringLiteral("Ungültige Verbindungszeichenfolge: ") + why);
}

// Trims and lower-cases the key before comparing, so " PWD ", "Password" and "password" all match.
// The Jet mapping, the main parser and the redactor all ask here, so they agree on which keys hold
// a secret.
bool isPasswordKey(const QString &key) {
    const QString k = key.trimmed().toLower();
    return k == QLatin1String("password") || k == QLatin1String("pwd") ||
           k == QLatin1String("jet oledb:database password");
}

// Splits at ";" outside braces. Messages name positions, not contents: a fragment could be part of
// a password that was not put in braces.
QList<Pair> splitPairs(const QString &text) {
    QList<Pair> pairs;
    QStringList segments;
    QString current;
    // The depth counts open braces, and a ";" splits only at depth zero: "Driver={a;b};X=1" gives
    // the segments "Driver={a;b}" and "X=1". The braces themselves stay in the segment text; they
    // are removed below only when they wrap a whole value.
    int depth = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}')) {
            // A "}" with no open brace is refused here rather than letting the depth go negative,
            // which would stop every later ";" from splitting.
            if (depth == 0)
                throw badString(QStringLiteral("eine schließende Klammer \"}\" ohne öffnende."));
            --depth;
        } else if (c == QLatin1Char(';') && depth == 0) {
            segments << current;
            current.clear();
            continue;
        }
        current += c;
    }
    if (depth != 0)
        throw badString(QStringLiteral("eine öffnende Klammer \"{\" wird nicht geschlossen."));
    // The text after the last ";" always becomes a segment. A trailing ";" therefore yields an
    // empty segment, which the loop below skips.
    segments << current;

    int position = 0;
    for (const QString &segment : std::as_const(segments)) {
        // Blank segments still advance the count, so the number in a message is the entry the user
        // counts in the text. For example, in "A=1;;B" the entry "B" is reported as entry 3.
        ++position;
        if (segment.trimmed().isEmpty())
            continue;
        const int equals = segment.indexOf(QLatin1Char('='));
        // A result of -1 means there is no "=", and 0 means the key is empty ("=x"); both are
        // refused. Only the first "=" splits, so a value may itself hold "=".
        if (equals <= 0)
            throw badString(QStringLiteral("Eintrag %1 hat nicht die Form Schlüssel=Wert.").arg(position));
        const QString key = segment.left(equals).trimmed();
        QString value = segment.mid(equals + 1).trimmed();
        // Only a value wrapped whole in braces loses its outer pair. "{a;b}" becomes "a;b", "x{y}"
        // stays as it is, and "{{a}}" becomes "{a}".
        if (value.startsWith(QLatin1Char('{')) && value.endsWith(QLatin1Char('}')))
            value = value.mid(1, value.size() - 2);
        pairs.append({key, value});
    }
    return pairs;
}

// ":memory:" passes through unchanged because it names SQLite's in-memory database, not a file.
// Any other path gets "/" separators, and a relative one is joined to baseDirectory. cleanPath
// folds "..", so "data/../x.db" under "/base" gives "/base/x.db".
QString resolvePath(const QString &path, const QString &baseDirectory) {
    if (path == QLatin1String(":memory:"))
        return path;
    const QString native = QDir::fromNativeSeparators(path);
    if (QDir::isAbsolutePath(native))
        return QDir::cleanPath(native);
    return QDir::cleanPath(QDir(baseDirectory).absoluteFilePath(native));
}

// On Windows only Data Source, User ID and the password keys are read and every other key is
// ignored; a repeated key simply overwrites the earlier one. The file becomes the DBQ of an ODBC
// string for the Access driver, with native separators. On other platforms the function always
// throws.
ConnectionSettings fromJet(const QList<Pair> &pairs, const QString &baseDirectory) {
#ifdef Q_OS_WIN
    ConnectionSettings settings;
    settings.driver = QStringLiteral("QODBC");
    QString file;
    for (const Pair &pair : pairs) {
        const QString key = pair.first.toLower();
        if (key == QLatin1String("data source"))
            file = pair.second;
        else if (key == QLatin1String("user id"))
            settings.user = pair.second;
        else if (isPasswordKey(key))
            settings.password = pair.second;
    }
    if (file.isEmpty())
        throw badString(QStringLiteral("der Jet-Verbindung fehlt \"Data Source\"."));
    settings.database = QStringLiteral("DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=") +
                        QDir::toNativeSeparators(resolvePath(file, baseDirectory));
    return settings;
#else
    Q_UNUSED(pairs)
    Q_UNUSED(baseDirectory)
    throw DatabaseError(QStringLiteral(
        "Die Verbindungszeichenfolge nutzt den Microsoft-Jet-Provider für Access-Dateien, den es nur "
        "unter Windows gibt. Bitte in config.ini eine Verbindung mit Driver=QSQLITE oder Driver=QPSQL "
        "eintragen."));
#endif
}

} // namespace

// The Provider scan runs before any key is checked, so a Jet string whose keys the main parser
// would refuse is still accepted. The first Provider key decides the outcome, and any provider
// other than Jet or ACE is refused.
ConnectionSettings parseConnectionString(const QString &text, const QString &baseDirectory) {
    if (text.trimmed().isEmpty())
        throw DatabaseError(
            QStringLiteral("Es ist keine Datenbankverbindung eingetragen (ConnectionString)."));
    const QList<Pair> pairs = splitPairs(text);

    for (const Pair &pair : pairs) {
        if (pair.first.compare(QLatin1String("Provider"), Qt::CaseInsensitive) == 0) {
            const QString provider = pair.second.toLower();
            if (provider.startsWith(QLatin1String("microsoft.jet.oledb")) ||
                provider.startsWith(QLatin1String("microsoft.ace.oledb")))
                return fromJet(pairs, baseDirectory);
            throw badString(QStringLiteral("der Provider wird nicht unterstützt; bitte Driver=QSQLITE, "
                                           "QPSQL oder QODBC angeben."));
        }
    }

    ConnectionSettings settings;
    QStringList seen;
    // Once a password key has been seen, an unknown key is reported only by position. A password
    // holding ";" without braces would have been split, and its tail would otherwise be echoed as
    // a key name.
    bool afterPassword = false;
    int position = 0;
    for (const Pair &pair : pairs) {
        ++position;
        const QString key = pair.first.toLower();
        // Duplicates are detected on the lower-cased spelling, so "User" and "USER" collide.
        // "User" and "Uid" are different entries here, so both may appear and the later one wins.
        if (seen.contains(key))
            throw badString(QStringLiteral("der Schlüssel %1 steht mehrfach darin.").arg(pair.first));
        seen << key;
        if (key == QLatin1String("driver")) {
            settings.driver = pair.second.trimmed().toUpper();
        } else if (key == QLatin1String("database")) {
            settings.database = pair.second;
        } else if (key == QLatin1String("host")) {
            settings.host = pair.second;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            // toInt fails on blank or non-digit text. Together with the range check, "0", "70000"
            // and "80a" are all refused. Without a Port key the default -1 remains.
            const int port = pair.second.toInt(&ok);
            if (!ok || port < 1 || port > 65535)
                throw badString(QStringLiteral("Port muss eine Zahl von 1 bis 65535 sein."));
            settings.port = port;
        } else if (key == QLatin1String("user") || key == QLatin1String("uid")) {
            settings.user = pair.second;
        } else if (isPasswordKey(key)) {
            settings.password = pair.second;
            afterPassword = true;
        } else if (key == QLatin1String("options")) {
            settings.options = pair.second;
        } else if (afterPassword) {
            throw badString(QStringLiteral("Eintrag %1 hat einen unbekannten Schlüssel.").arg(position));
        } else {
            throw badString(QStringLiteral("unbekannter Schlüssel \"%1\" (erlaubt sind Driver, Database, "
                                           "Host, Port, User, Password, Options).")
                                .arg(pair.first));
        }
    }

    // The driver was upper-cased when read, so "qsqlite" passes this check.
    static const QStringList drivers = {QStringLiteral("QSQLITE"), QStringLiteral("QPSQL"),
                                        QStringLiteral("QODBC")};
    if (settings.driver.isEmpty())
        throw badString(QStringLiteral("Driver fehlt (QSQLITE, QPSQL oder QODBC)."));
    if (!drivers.contains(settings.driver))
        throw badString(
            QStringLiteral("der Treiber \"%1\" wird nicht unterstützt (QSQLITE, QPSQL oder QODBC).")
                .arg(settings.driver));
    // Only a SQLite database must be present and is resolved to a path. For the other drivers
    // Database is kept exactly as written, for example a server database name.
    if (settings.isSqlite()) {
        if (settings.database.trimmed().isEmpty())
            throw badString(QStringLiteral("Database (die SQLite-Datei) fehlt."));
        settings.database = resolvePath(settings.database.trimmed(), baseDirectory);
    }
    return settings;
}

namespace {

const QString kMask = QStringLiteral("***");

// libpq's own connection options (Options=...) are "key = value" pairs apart by blanks, a value
// in single quotes holding blanks; every key ending in "password" (password, sslpassword) is a
// secret.
const QRegularExpression &optionPassword() {
    // Group 1 keeps the key, the "=" and the surrounding blanks. Group 2 is the value: either a
    // single-quoted text with backslash escapes, whose closing quote is optional so an unclosed
    // one runs to the end, or a run up to the next blank or ";". "\w*password" also matches
    // "sslpassword".
    static const QRegularExpression pattern(
        QStringLiteral("(\\b\\w*password\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'?|[^\\s;]*)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString redactOptions(const QString &options) {
    QString result = options;
    // "\1" puts the key part back, so only the value is masked: "password = 'a b'" becomes
    // "password = ***".
    result.replace(optionPassword(), QStringLiteral("\\1") + kMask);
    return result;
}

// The Key=Value segments of a connection string, split at ";" outside braces. Unlike the parser,
// it never refuses: a brace that is not closed makes the rest of the text one segment, so a
// password in it is masked whole.
QStringList tolerantSegments(const QString &text) {
    QStringList segments;
    QString current;
    int depth = 0;
    // A "}" with no open brace falls through and is kept as text. An unclosed "{" keeps the depth
    // above zero, so no later ";" splits.
    for (const QChar c : text) {
        if (c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char('}') && depth > 0)
            --depth;
        else if (c == QLatin1Char(';') && depth == 0) {
            segments << current;
            current.clear();
            continue;
        }
        current += c;
    }
    segments << current;
    return segments;
}

// A segment without "=" is returned unchanged. The key keeps its spelling and spacing, and the
// blanks around the value survive. A password key loses its whole value, braces included. An
// Options value goes through the libpq pattern, and any other braced value holding "=" is redacted
// as a nested connection string.
QString redactSegment(const QString &segment) {
    const qsizetype equals = segment.indexOf(QLatin1Char('='));
    if (equals < 0)
        return segment;
    const QString key = segment.left(equals);
    const QString value = segment.mid(equals + 1);
    // The blanks around the value stay as they were written.
    qsizetype first = 0;
    while (first < value.size() && value.at(first).isSpace())
        ++first;
    qsizetype end = value.size();
    while (end > first && value.at(end - 1).isSpace())
        --end;
    const QString lead = value.left(first);
    const QString core = value.mid(first, end - first);
    const QString tail = value.mid(end);
    if (isPasswordKey(key))
        return key + QLatin1Char('=') + lead + kMask + tail;
    const bool braced = core.startsWith(QLatin1Char('{')) && core.endsWith(QLatin1Char('}'));
    QString inner = braced ? core.mid(1, core.size() - 2) : core;
    if (key.trimmed().compare(QLatin1String("options"), Qt::CaseInsensitive) == 0)
        inner = redactOptions(inner);
    else if (braced && inner.contains(QLatin1Char('=')))
        inner = redactConnectionString(inner); // an ODBC string inside: DRIVER=...;PWD=...
    return key + QLatin1Char('=') + lead + (braced ? QLatin1Char('{') + inner + QLatin1Char('}') : inner) +
           tail;
}

} // namespace

QString redactConnectionString(const QString &text) {
    QStringList segments = tolerantSegments(text);
    for (QString &segment : segments)
        segment = redactSegment(segment);
    // Joining with ";" restores the separators that were split on, so apart from the masked values
    // the result is the input text.
    return segments.join(QLatin1Char(';'));
}

QStringList connectionSecrets(const ConnectionSettings &settings) {
    QStringList secrets;
    if (!settings.password.isEmpty())
        secrets << settings.password;
    // Only group 2 is used. A quoted value loses its quotes, and if the closing quote is missing
    // only the opening one is dropped: "'a b'" gives "a b", "'abc" gives "abc". Empty values are
    // not collected.
    for (auto it = optionPassword().globalMatch(settings.options); it.hasNext();) {
        QString value = it.next().captured(2);
        if (value.startsWith(QLatin1Char('\'')))
            value = value.mid(1, value.endsWith(QLatin1Char('\'')) ? value.size() - 2 : -1);
        if (!value.isEmpty())
            secrets << value;
    }
    return secrets;
}

QString withoutSecrets(const QString &text, const QStringList &secrets) {
    QString result = text;
    for (const QString &secret : secrets) {
        // Whole words only: a short password must not blank out every word it is part of.
        const QRegularExpression occurrence(QStringLiteral("(?<![\\w])") +
                                            QRegularExpression::escape(secret) + QStringLiteral("(?![\\w])"));
        result.replace(occurrence, kMask);
    }
    return result;
}
