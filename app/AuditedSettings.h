// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/SerialSettings.h"
#include "store/SettingsAudit.h"
#include "support/Config.h"

// The settings that decide results, as the audit trail names them: the durations T1 to T3 of
// config.ini ("config.ini/T1") and the balance settings of comport.ini ("comport.ini/BaudRate"),
// each as the file writes it.
QVector<AuditedSetting> auditedSettings(IConfig &config, const SerialSettings &comport);
