// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/AuditTrail.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

// The settings that decide results are audited like the measurements: each value is compared with
// the last "setting" row of the trail for its field, and a difference is recorded, so a hand edit
// of an ini file between two runs is caught at the next start.

// The action of the trail's rows for a changed setting.
inline const QString kSettingAuditAction = QStringLiteral("setting");

// One setting as the trail names it: the file and its key ("config.ini/T1"), and its value as text.
struct AuditedSetting {
    QString field;
    QString value;
};

// Records each setting whose value differs from the one the trail last recorded for its field, and
// each the trail has never recorded (old value empty). Each difference is a row of its own; the
// settings are looked at in the given order. Returns how many rows were written. A database
// without an audit trail records nothing. Raises DatabaseError.
int recordSettingChanges(QSqlDatabase db, const AuditContext &context,
                         const QVector<AuditedSetting> &settings);
