// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/GridTableView.h"

// The designed columns of the main window's two grid views.

// Active measurements (activeView): read-only as a whole.
QList<GridColumn> activeViewColumns();
// Archive (archiveView): editable but for the read-only columns.
QList<GridColumn> archiveViewColumns();
