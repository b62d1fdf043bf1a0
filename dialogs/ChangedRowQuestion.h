// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/MeasurementStore.h"

// After a post of the active row: when another workstation changed the row meanwhile, asks the
// user whether to drop the pending change (the question lists it) and, after Yes, drops it and
// reads the row again. Any other outcome asks nothing. While the question is open, a second one
// is not asked: the change stays pending and is tried again at the next save.
void askAboutChangedRow(MeasurementStore &store, RowPostOutcome outcome);
