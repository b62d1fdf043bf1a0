#pragma once

#include "app/GridTableView.h"

// The designed columns of the main window's two grid views.

// Active measurements (cxGrid1DBTableView1): read-only as a whole.
QList<GridColumn> activeViewColumns();
// Archive (cxGrid1DBTableView2): editable but for the read-only columns.
QList<GridColumn> archiveViewColumns();
