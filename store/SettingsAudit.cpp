// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SettingsAudit.h"

#include "store/StoreExceptions.h"

#include <QSqlError>
#include <QSqlQuery>

#include <optional>

namespace {

// The value the trail last recorded for `field`; nothing when it has none yet.
std::optional<QString> lastRecordedValue(const QSqlDatabase &db, const QString &field) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The highest ID is the latest row for this setting; only one row is read, so forward-only is
    // enough.
    query.prepare(QStringLiteral(
        "SELECT NewValue FROM AuditTrail WHERE Action = ? AND Field = ? ORDER BY ID DESC LIMIT 1"));
    query.addBindValue(kSettingAuditAction);
    query.addBindValue(field);
    if (!query.exec())
        throw DatabaseError(QStringLiteral("Prüfpfad nicht lesbar"), query.lastError());
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
}

} // namespace

int recordSettingChanges(QSqlDatabase db, const AuditContext &context,
                         const QVector<AuditedSetting> &settings) {
    // Without an audit trail nothing is compared or written, and 0 is returned.
    if (!auditTrailExists(db))
        return 0;
    int written = 0;
    for (const AuditedSetting &setting : settings) {
        const std::optional<QString> last = lastRecordedValue(db, setting.field);
        // A setting never given and still empty leaves no row.
        if (last ? *last == setting.value : setting.value.isEmpty())
            continue;
        recordAuditEvent(db, context, kSettingAuditAction, setting.field, last ? QVariant(*last) : QVariant(),
                         setting.value);
        // Counts the rows written, not the settings looked at.
        ++written;
    }
    return written;
}
