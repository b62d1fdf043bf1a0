#include "StoreExceptions.h"

#include <QSqlError>

namespace {

QString describe(const QSqlError &error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("unbekannter Datenbankfehler");
    return text;
}

} // namespace

EDatabaseError::EDatabaseError(const QString &context, const QSqlError &error)
    : Exception(context.isEmpty() ? describe(error) : context + QStringLiteral(": ") + describe(error)) {}

EZeroDivide::EZeroDivide()
    : Exception(QStringLiteral("Gleitkommadivision durch Null")) {}
