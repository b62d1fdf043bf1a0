// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/AuditTrail.h"
#include "store/DryingMethod.h"
#include "support/Exceptions.h"

#include <QSqlDatabase>
#include <QVector>

#include <optional>

// A change of the methods the catalogue refuses; the caller words it in the user's language.
class MethodCatalogError : public Exception {
public:
    enum class Reason { Invalid, NameTaken, UnknownMethod };
    MethodCatalogError(Reason reason, const QString &name, QVector<MethodProblem> problems = {});
    Reason reason() const noexcept { return _reason; }
    const QString &name() const noexcept { return _name; }
    // What is wrong with the method (Invalid only).
    const QVector<MethodProblem> &problems() const noexcept { return _problems; }

private:
    Reason _reason;
    QString _name;
    QVector<MethodProblem> _problems;
};

// The methods of table Method. A method is found by its name, which a measurement stores, so a
// name is never changed once given. Every change writes an audit row ("method-add",
// "method-edit"; the field names the method, old and new values as text) in its own transaction,
// made by `actor`; a method that contradicts itself is refused before anything is written.
class MethodCatalog {
public:
    explicit MethodCatalog(QSqlDatabase db, AuditContext actor = currentUserContext());

    // Whether `db` has a method list: every database of Quarvel's schema does; an Access file
    // used as it is only where someone made table Method there.
    static bool keptIn(const QSqlDatabase &db);

    // Ordered by name. Raises DatabaseError.
    QVector<DryingMethod> list() const;
    std::optional<DryingMethod> find(const QString &name) const;
    // Raise MethodCatalogError for what the catalogue refuses and DatabaseError when the
    // database fails; nothing is changed then.
    void add(const DryingMethod &method);
    // Replaces every value of the method of the same name.
    void edit(const DryingMethod &method);

    // The values of `method` as one line of text, as the audit trail records them.
    static QString valuesText(const DryingMethod &method);

private:
    void changeAudited(const std::function<void()> &change, const QString &action, const QString &name,
                       const QString &oldValue, const QString &newValue);

    QSqlDatabase _db;
    AuditContext _actor;
};
