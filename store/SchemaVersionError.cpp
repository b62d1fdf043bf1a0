// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SchemaVersionError.h"

// The message goes to DatabaseError; reason() reports the kind of refusal.
SchemaVersionError::SchemaVersionError(Reason reason, const QString &message)
    : DatabaseError(message)
    , _reason(reason) {}
