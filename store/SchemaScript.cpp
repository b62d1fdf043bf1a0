// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SchemaScript.h"

#include "store/StoreExceptions.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Letters, digits and underscore: what the splitter counts as part of a word or a name.
bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The length of a dollar quote's opening tag ("$$", "$body$") at `at`, or 0 when there is none.
qsizetype dollarTagLength(const QString &text, qsizetype at) {
    // A dollar sign right after a word character belongs to a name such as a$b, so it opens no
    // quote.
    if (text.at(at) != QLatin1Char('$') || (at > 0 && isWordCharacter(text.at(at - 1))))
        return 0;
    qsizetype end = at + 1;
    if (end < text.size() && text.at(end).isDigit())
        return 0; // $1 is a parameter
    while (end < text.size() && isWordCharacter(text.at(end)))
        ++end;
    // The tag must close with a second dollar sign: at 0 in "$body$ x" the loop stops with end at
    // 5, giving 6; "$$" gives 2; "$abc" without a closing sign gives 0.
    return end < text.size() && text.at(end) == QLatin1Char('$') ? end - at + 1 : 0;
}

} // namespace

// Only SQLite and PostgreSQL have schema files; sqlDialectOf maps every other driver to Sqlite, so
// this is asked first.
bool hasSchemaFor(const QString &driverName) {
    return driverName == QLatin1String("QSQLITE") || driverName == QLatin1String("QPSQL");
}

SqlDialect sqlDialectOf(const QString &driverName) {
    return driverName == QLatin1String("QPSQL") ? SqlDialect::Postgres : SqlDialect::Sqlite;
}

QStringList splitSqlScript(const QString &text, SqlDialect dialect) {
    QStringList statements;
    QString statement;
    // The statement's first words tell a trigger; the last word before a semicolon tells its END.
    QStringList leadingWords;
    QString lastWord;
    // Keeps the statement only when something besides white space is left, so ";;" or trailing
    // blanks yield nothing, and resets the trigger tracking.
    const auto finish = [&] {
        const QString trimmed = statement.trimmed();
        if (!trimmed.isEmpty())
            statements << trimmed;
        statement.clear();
        leadingWords.clear();
        lastWord.clear();
    };
    // The first three words are enough to see CREATE TRIGGER or CREATE TEMP TRIGGER, and only
    // SQLite's triggers are held together.
    const auto isTrigger = [&] {
        if (dialect != SqlDialect::Sqlite || leadingWords.value(0) != QLatin1String("CREATE"))
            return false;
        const QString second = leadingWords.value(1);
        if (second == QLatin1String("TEMP") || second == QLatin1String("TEMPORARY"))
            return leadingWords.value(2) == QLatin1String("TRIGGER");
        return second == QLatin1String("TRIGGER");
    };

    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < size ? text.at(i + 1) : QChar();
        // A line comment is dropped up to its newline; the newline itself is kept as an ordinary
        // character.
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < size && text.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment takes the rest of the text; the space keeps the words on
            // either side apart.
            i = end < 0 ? size : end + 2;
            statement += QLatin1Char(' ');
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quote inside is written twice, so scanning to the next one and going on works.
            qsizetype end = i + 1;
            while (end < size && text.at(end) != c)
                ++end;
            // Quoted text is copied as it is, and an unclosed quote takes the rest of the text.
            // Clearing lastWord keeps a quoted 'END' from ending a trigger.
            statement += text.mid(i, end + 1 - i);
            i = end + 1;
            lastWord.clear();
        } else if (dialect == SqlDialect::Postgres && dollarTagLength(text, i) > 0) {
            const QString tag = text.mid(i, dollarTagLength(text, i));
            // The closing tag is searched for after the opening one, so "$$" does not close
            // itself.
            const qsizetype close = text.indexOf(tag, i + tag.size());
            const qsizetype end = close < 0 ? size : close + tag.size();
            statement += text.mid(i, end - i);
            i = end;
            lastWord.clear();
        } else if (c == QLatin1Char(';')) {
            // Inside a SQLite trigger a semicolon ends the statement only right after END: in
            // "BEGIN UPDATE t SET a=1; END;" the first semicolon stays in the statement.
            if (isTrigger() && lastWord != QLatin1String("END")) {
                statement += c;
                lastWord.clear();
            } else {
                finish();
            }
            ++i;
        } else if (isWordCharacter(c)) {
            qsizetype end = i;
            while (end < size && isWordCharacter(text.at(end)))
                ++end;
            const QString word = text.mid(i, end - i);
            statement += word;
            lastWord = word.toUpper();
            if (leadingWords.size() < 3)
                leadingWords << lastWord;
            i = end;
        } else {
            statement += c;
            // White space keeps lastWord, so "END ;" still ends a trigger; any other character
            // clears it.
            if (!c.isSpace())
                lastWord.clear();
            ++i;
        }
    }
    // A last statement without a closing semicolon is kept as well.
    finish();
    return statements;
}

QString dialectFileName(SqlDialect dialect) {
    return dialect == SqlDialect::Postgres ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
}

bool schemaFileExists(const QString &file) {
    return QFile::exists(QStringLiteral(":/quarvel/schema/") + file);
}

QStringList schemaFileStatements(const QString &file, SqlDialect dialect) {
    QFile resource(QStringLiteral(":/quarvel/schema/") + file);
    if (!resource.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("Die Schemadatei %1 fehlt im Programm.").arg(file));
    return splitSqlScript(QString::fromUtf8(resource.readAll()), dialect);
}

void executeStatements(QSqlDatabase db, const QStringList &statements, const QString &context) {
    // Stops at the first failing statement; those before it are undone only when the caller's
    // transaction is rolled back.
    for (const QString &statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement))
            throw DatabaseError(context, query.lastError());
    }
}
