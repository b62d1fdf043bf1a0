// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/RowTable.h"
#include "store/AuditTrail.h"

#include <QDateTime>
#include <QStringList>

#include <functional>

// How the audit trail's rows read in the History and audit windows, their print and export: time
// in local time, actions and sources in the chosen language, field names as the grid calls them,
// and the content a creation or deletion recorded as "field: value" lines.

// The caption of a stored field ("Leergewicht" -> "Leergewicht [g]"); the name itself where none.
using FieldLabel = std::function<QString(const QString &fieldName)>;

// The chosen language's words for the trail's action and source keys.
struct AuditWords {
    QStringList actions; // create, change, delete, setting ("|"-separated in the catalogue)
    QStringList sources; // balance, typed
};

// The action keys in the order of AuditWords::actions.
const QStringList &auditActionKeys();
QString auditActionText(const QString &action, const AuditWords &words);
// What an "audit-review" row records as its new value: how many rows were reviewed, the last of
// them by ID, and the filter that chose them, as "name=value" parts the same in every language
// ("rows=12; last=345; from=2026-12-01T00:00:00.000Z; user=anna").
QString auditReviewRecord(const AuditFilter &filter, qint64 rows, qint64 lastRowId);
QString auditSourceText(const QString &source, const AuditWords &words);

// A stored UTC time ("2026-12-14T10:00:00.000Z") as local time; invalid for an unreadable text.
QDateTime auditLocalTime(const QString &changedAt);
// The UTC text of the stored times for a local time, for filters by day.
QString auditUtcText(const QDateTime &localTime);

// The content a creation or deletion recorded (a JSON object) as "field: value" lines in the
// order of the measurement's fields, empty fields left out. A text that is not such an object is
// shown as it is.
QString auditRecordedContent(const QVariant &json, const FieldLabel &label);
// A value of a field's change as shown: the text, or "–" for none.
QString auditValueText(const QVariant &value);
// What one row changed: "field: old → new", or the recorded content of a creation or deletion.
QString auditChangeText(const AuditEntry &entry, const FieldLabel &label);

// The rows as a table for the reports and the export: ChangedAt (local date-time), UserName,
// Workstation, Action, MeasurementID, Barcode, Field, OldValue, NewValue, Reason, Source, under
// `captions` (one per column; missing ones take the field name).
RowTable auditRowTable(const QVector<AuditEntry> &entries, const QStringList &captions,
                       const AuditWords &words, const FieldLabel &label);
