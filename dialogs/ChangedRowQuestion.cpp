// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ChangedRowQuestion.h"

#include "support/MessageService.h"

#include <QScopedValueRollback>

void askAboutChangedRow(MeasurementStore &store, RowPostOutcome outcome) {
    // The question box runs its own event loop, in which an editor can lose the keyboard and
    // save again.
    static bool asking = false;
    if (outcome != RowPostOutcome::ChangedElsewhere || asking)
        return;
    bool drop = false;
    {
        const QScopedValueRollback<bool> guard(asking, true);
        drop = messageService().askYesNo(store.changedRowQuestion());
    }
    if (drop)
        store.dropChangeAndReload();
}
