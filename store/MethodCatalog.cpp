// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MethodCatalog.h"

#include "store/Schema.h"
#include "store/SchemaScript.h"
#include "store/StoreExceptions.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The context of every failed write and of every audited change; kReadWhat is the context of
// failed reads.
const QString kWhat = QStringLiteral("Methode speichern nicht möglich");
const QString kReadWhat = QStringLiteral("Methoden können nicht gelesen werden");

// Current UTC time as text with milliseconds and a trailing Z, in a fixed-width year-first form,
// so these stamps sort as text in time order.
QString utcNow() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QLatin1Char('Z');
}

// Columns in methodFieldSpecs() order. list() reads values by position and add() binds them in
// this order, so all three must walk the specs the same way.
QString columnList() {
    QStringList columns;
    for (const MethodFieldSpec &spec : methodFieldSpecs())
        columns << spec.column;
    return columns.join(QStringLiteral(", "));
}

// A stored value as the method holds it: numbers as numbers, an unset value null.
QVariant storedValue(const MethodFieldSpec &spec, const QVariant &value) {
    // An unset value stays null rather than becoming 0 or an empty text. The kinds then normalise
    // the variant's type, so values read from the database and values built in a window compare
    // equal in valuesText.
    if (value.isNull() || !value.isValid())
        return QVariant();
    switch (spec.kind) {
    case MethodFieldKind::Text:
    case MethodFieldKind::Unit:
        return value.toString();
    case MethodFieldKind::Count:
        return value.toInt();
    case MethodFieldKind::Number:
        return value.toDouble();
    }
    // Reached only for a kind the switch does not name: the value passes through as it is.
    return value;
}

// The value bound for a column: a typed null for an unset one, so PostgreSQL takes it.
QVariant boundValue(const MethodFieldSpec &spec, const QVariant &value) {
    // Only a null value gets a type here. A set value is bound as storedValue converted it.
    const QVariant stored = storedValue(spec, value);
    if (!stored.isNull())
        return stored;
    switch (spec.kind) {
    case MethodFieldKind::Text:
    case MethodFieldKind::Unit:
        return QVariant(QMetaType::fromType<QString>());
    case MethodFieldKind::Count:
        return QVariant(QMetaType::fromType<int>());
    case MethodFieldKind::Number:
        return QVariant(QMetaType::fromType<double>());
    }
    return QVariant();
}

} // namespace

// The message shows at most kMaxMethodNameLength characters of the name, while name() keeps it
// whole.
MethodCatalogError::MethodCatalogError(Reason reason, const QString &name, QVector<MethodProblem> problems)
    : Exception(QStringLiteral("Methoden: \"%1\" abgelehnt").arg(name.left(kMaxMethodNameLength)))
    , _reason(reason)
    , _name(name)
    , _problems(std::move(problems)) {}

bool MethodCatalog::keptIn(const QSqlDatabase &db) {
    // A database whose driver has a schema keeps methods in every case. Otherwise the Method table
    // must already exist in it.
    return hasSchemaFor(db.driverName()) || tableExists(db, QLatin1String("Method"));
}

MethodCatalog::MethodCatalog(QSqlDatabase db, AuditContext actor)
    : _db(std::move(db))
    , _actor(std::move(actor)) {}

QVector<DryingMethod> MethodCatalog::list() const {
    QSqlQuery query(_db);
    // Spec columns first, then CreatedAt and ChangedAt, so values 0 to count−1 are the fields and
    // the last two are the timestamps.
    if (!query.exec(
            QStringLiteral("SELECT %1, CreatedAt, ChangedAt FROM Method ORDER BY Name").arg(columnList())))
        throw DatabaseError(kReadWhat, query.lastError());
    QVector<DryingMethod> methods;
    while (query.next()) {
        DryingMethod method;
        int i = 0;
        for (const MethodFieldSpec &spec : methodFieldSpecs())
            method.set(spec.field, storedValue(spec, query.value(i++)));
        // After the spec loop, i points at CreatedAt.
        method.createdAt = query.value(i++).toString();
        method.changedAt = query.value(i).toString();
        methods << method;
    }
    return methods;
}

std::optional<DryingMethod> MethodCatalog::find(const QString &name) const {
    // Each call reads the whole table again and compares names exactly, case included. An empty or
    // unknown name gives nothing.
    for (const DryingMethod &method : list())
        if (method.name() == name)
            return method;
    return std::nullopt;
}

// Name is left out because the audit row carries it separately. Edit compares these texts to
// detect a change that changes nothing.
QString MethodCatalog::valuesText(const DryingMethod &method) {
    QStringList parts;
    for (const MethodFieldSpec &spec : methodFieldSpecs())
        if (spec.field != MethodField::Name)
            parts << spec.column + QLatin1Char('=') +
                         methodValueText(storedValue(spec, method.value(spec.field)));
    return parts.join(QStringLiteral("; "));
}

void MethodCatalog::changeAudited(const std::function<void()> &change, const QString &action,
                                  const QString &name, const QString &oldValue, const QString &newValue) {
    runAuditedChange(_db, _actor, kWhat, change, action, name, oldValue, newValue);
}

void MethodCatalog::add(const DryingMethod &method) {
    // The method is checked before the database is touched, so an invalid method writes nothing.
    const QVector<MethodProblem> problems = methodProblems(method);
    if (!problems.isEmpty())
        throw MethodCatalogError(MethodCatalogError::Reason::Invalid, method.name(), problems);
    // This catches a taken name early. A name added elsewhere between this check and the insert is
    // caught below through the Duplicate fault.
    if (find(method.name()))
        throw MethodCatalogError(MethodCatalogError::Reason::NameTaken, method.name());
    try {
        changeAudited(
            [&] {
                QSqlQuery query(_db);
                QStringList marks;
                // One mark per field spec plus two for CreatedAt and ChangedAt.
                for (std::size_t i = 0; i < kMethodFieldCount + 2; ++i)
                    marks << QStringLiteral("?");
                query.prepare(QStringLiteral("INSERT INTO Method (%1, CreatedAt, ChangedAt) VALUES (%2)")
                                  .arg(columnList(), marks.join(QStringLiteral(", "))));
                for (const MethodFieldSpec &spec : methodFieldSpecs())
                    query.addBindValue(boundValue(spec, method.value(spec.field)));
                // A new method's created and changed times are the same instant.
                const QString now = utcNow();
                query.addBindValue(now);
                query.addBindValue(now);
                if (!query.exec())
                    throw DatabaseError(kWhat, query.lastError());
            },
            QStringLiteral("method-add"), method.name(), QString(), valuesText(method));
    } catch (const DatabaseError &error) {
        // Another workstation added the same name meanwhile.
        if (error.fault() == DatabaseFault::Duplicate)
            throw MethodCatalogError(MethodCatalogError::Reason::NameTaken, method.name());
        // Any fault other than a duplicate name goes on as the DatabaseError it was.
        throw;
    }
}

void MethodCatalog::edit(const DryingMethod &method) {
    const QVector<MethodProblem> problems = methodProblems(method);
    if (!problems.isEmpty())
        throw MethodCatalogError(MethodCatalogError::Reason::Invalid, method.name(), problems);
    // The stored values supply the audit row's old text.
    const std::optional<DryingMethod> stored = find(method.name());
    if (!stored)
        throw MethodCatalogError(MethodCatalogError::Reason::UnknownMethod, method.name());
    const QString before = valuesText(*stored);
    const QString after = valuesText(method);
    // When nothing differs, no update and no audit row are written, and ChangedAt stays as it was.
    if (before == after)
        return;
    changeAudited(
        [&] {
            QStringList assignments;
            // Name is the key in WHERE, not an assignment. The binds therefore follow as fields
            // without Name, then ChangedAt, then Name.
            for (const MethodFieldSpec &spec : methodFieldSpecs())
                if (spec.field != MethodField::Name)
                    assignments << spec.column + QStringLiteral(" = ?");
            QSqlQuery query(_db);
            query.prepare(QStringLiteral("UPDATE Method SET %1, ChangedAt = ? WHERE Name = ?")
                              .arg(assignments.join(QStringLiteral(", "))));
            for (const MethodFieldSpec &spec : methodFieldSpecs())
                if (spec.field != MethodField::Name)
                    query.addBindValue(boundValue(spec, method.value(spec.field)));
            query.addBindValue(utcNow());
            query.addBindValue(method.name());
            if (!query.exec())
                throw DatabaseError(kWhat, query.lastError());
            // Anything but exactly one updated row, for example when the row no longer matches the
            // name, is raised as a Changed fault so the audited change does not go through as a
            // success.
            if (query.numRowsAffected() != 1)
                throw DatabaseError(kWhat, DatabaseFault::Changed);
        },
        QStringLiteral("method-edit"), method.name(), before, after);
}
