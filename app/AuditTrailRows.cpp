// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AuditTrailRows.h"

#include "store/MeasurementFields.h"
#include "support/DateTimeHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace {

// Shown for a change value that is null, invalid or empty.
const QString kNoValue = QStringLiteral("–");

// Takes the word at the key's index in `keys`. An unknown key, a words list too short to reach
// that index, or an empty word all fall back to the key itself. For example, "delete" (index 2)
// with only two words gives "delete".
QString wordFor(const QString &key, const QStringList &keys, const QStringList &words) {
    const qsizetype index = keys.indexOf(key);
    const QString word = index >= 0 ? words.value(index) : QString();
    return word.isEmpty() ? key : word;
}

QString jsonValueText(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Fifteen significant digits drop binary noise: 0.1 reads "0.1" and 3.0 reads "3".
        return QString::number(number, 'g', 15);
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        // Booleans read as "1" and "0".
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Object:
        // Nested objects and arrays are shown as compact JSON on one line.
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default:
        // Null and undefined values give empty text.
        return QString();
    }
}

} // namespace

// The order matters: AuditWords::actions is matched by index, and the action filter lists its
// items in this order.
const QStringList &auditActionKeys() {
    // The measurement's own actions, then the settings, sign-ins, the user list and the methods.
    static const QStringList keys{
        QStringLiteral("create"),       QStringLiteral("change"),        QStringLiteral("delete"),
        QStringLiteral("setting"),      QStringLiteral("sign-in"),       QStringLiteral("sign-in-failed"),
        QStringLiteral("user-add"),     QStringLiteral("user-password"), QStringLiteral("user-role"),
        QStringLiteral("user-disable"), QStringLiteral("user-enable"),   QStringLiteral("method-add"),
        QStringLiteral("method-edit"),  QStringLiteral("audit-review")};
    return keys;
}

QString auditReviewRecord(const AuditFilter &filter, qint64 rows, qint64 lastRowId) {
    // "rows" and "last" are always present. Each filter part follows only when it is non-empty, in
    // the order from, to, user, barcode, action.
    QStringList parts{QStringLiteral("rows=%1").arg(rows), QStringLiteral("last=%1").arg(lastRowId)};
    const auto add = [&parts](const char *name, const QString &value) {
        if (!value.isEmpty())
            parts << QStringLiteral("%1=%2").arg(QLatin1String(name), value);
    };
    add("from", filter.from);
    add("to", filter.to);
    add("user", filter.user);
    add("barcode", filter.barcode);
    add("action", filter.action);
    return parts.join(QStringLiteral("; "));
}

QString auditActionText(const QString &action, const AuditWords &words) {
    return wordFor(action, auditActionKeys(), words.actions);
}

QString auditSourceText(const QString &source, const AuditWords &words) {
    static const QStringList keys{QStringLiteral("balance"), QStringLiteral("typed")};
    return wordFor(source, keys, words.sources);
}

QDateTime auditLocalTime(const QString &changedAt) {
    QDateTime utc = QDateTime::fromString(changedAt, Qt::ISODateWithMs);
    if (!utc.isValid())
        return QDateTime();
    // A stored time always means UTC, whether or not it says so.
    utc.setTimeZone(QTimeZone::utc());
    // Shifts the UTC time into the local zone: 10:00 UTC reads 11:00 where local time is UTC+1.
    return utc.toLocalTime();
}

QString auditUtcText(const QDateTime &localTime) {
    // Milliseconds and a literal "Z" give the same form as the stored times.
    return localTime.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString auditRecordedContent(const QVariant &json, const FieldLabel &label) {
    // A null or invalid variant records nothing and gives empty text.
    if (json.isNull() || !json.isValid())
        return QString();
    const QString text = json.toString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Unparsable text, or JSON that is an array or a plain value, is returned unchanged.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return text;
    const QJsonObject object = document.object();
    QStringList lines;
    QStringList shown;
    // A name counts as shown even when its value is null, so the second pass does not take it up
    // again; a null value produces no line.
    const auto add = [&](const QString &name) {
        const QJsonValue value = object.value(name);
        shown << name;
        if (value.isNull() || value.isUndefined())
            return;
        lines << QStringLiteral("%1: %2").arg(label ? label(name) : name, jsonValueText(value));
    };
    // Known measurement fields come first, in measurementFields order. Any other keys follow in
    // QJsonObject's key order.
    for (const MeasurementField &field : measurementFields())
        if (object.contains(field.name))
            add(field.name);
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!shown.contains(it.key()))
            add(it.key());
    return lines.join(QLatin1Char('\n'));
}

QString auditValueText(const QVariant &value) {
    if (value.isNull() || !value.isValid())
        return kNoValue;
    const QString text = value.toString();
    return text.isEmpty() ? kNoValue : text;
}

QString auditChangeText(const AuditEntry &entry, const FieldLabel &label) {
    // A creation shows the content it recorded as its new value, and a deletion the content it
    // recorded as its old value.
    if (entry.action == QLatin1String("create"))
        return auditRecordedContent(entry.newValue, label);
    if (entry.action == QLatin1String("delete"))
        return auditRecordedContent(entry.oldValue, label);
    // Other actions without a field name show nothing.
    if (entry.field.isEmpty())
        return QString();
    const QString name = label ? label(entry.field) : entry.field;
    return QStringLiteral("%1: %2 → %3")
        .arg(name, auditValueText(entry.oldValue), auditValueText(entry.newValue));
}

RowTable auditRowTable(const QVector<AuditEntry> &entries, const QStringList &captions,
                       const AuditWords &words, const FieldLabel &label) {
    struct Column {
        const char *name;
        FieldType type;
        int width;
    };
    // This array fixes the column order. Captions are matched to it by index, and each row below
    // appends its values in the same order.
    static const Column layout[] = {
        {"ChangedAt", FieldType::DateTime, 130},   {"UserName", FieldType::String, 90},
        {"Workstation", FieldType::String, 90},    {"Action", FieldType::String, 80},
        {"MeasurementID", FieldType::Integer, 50}, {"Barcode", FieldType::String, 90},
        {"Field", FieldType::String, 110},         {"OldValue", FieldType::Memo, 160},
        {"NewValue", FieldType::Memo, 160},        {"Reason", FieldType::String, 140},
        {"Source", FieldType::String, 70}};
    QVector<RowTableColumn> columns;
    for (int i = 0; i < int(std::size(layout)); ++i) {
        const QString name = QLatin1String(layout[i].name);
        // A missing or empty caption falls back to the field name.
        const QString caption = captions.value(i);
        columns.append(
            {name, caption.isEmpty() ? name : caption, layout[i].type, QString(), layout[i].width});
    }
    RowTable table(columns);
    table.reserveRows(static_cast<int>(entries.size()));
    for (const AuditEntry &entry : entries) {
        const QDateTime local = auditLocalTime(entry.changedAt);
        // Only creation and deletion rows hold recorded JSON; for other rows the old and new
        // values are shown as plain text.
        const bool content =
            entry.action == QLatin1String("create") || entry.action == QLatin1String("delete");
        // Empty text becomes a null value, so the cell is empty rather than holding an empty
        // string.
        const auto cell = [](const QString &text) {
            return text.isEmpty() ? QVariant() : QVariant(text);
        };
        // A null measurement ID stays null instead of becoming 0.
        const QVariant id = entry.measurementId.isNull() ? QVariant() : QVariant(entry.measurementId.toInt());
        // The time is stored as daysFromDateTime of the local time, suiting the DateTime column;
        // an unreadable time gives a null cell.
        table.appendRow(
            {local.isValid() ? QVariant(daysFromDateTime(local)) : QVariant(), cell(entry.user),
             cell(entry.workstation), cell(auditActionText(entry.action, words)), id, cell(entry.barcode),
             cell(entry.field.isEmpty() || !label ? entry.field : label(entry.field)),
             cell(content ? auditRecordedContent(entry.oldValue, label) : entry.oldValue.toString()),
             cell(content ? auditRecordedContent(entry.newValue, label) : entry.newValue.toString()),
             cell(entry.reason), cell(auditSourceText(entry.source, words))});
    }
    return table;
}
