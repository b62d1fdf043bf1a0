// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ArchiveFilter.h"

#include "store/DataSet.h"

int ArchiveFilter::upperId() const {
    if (idTo != 0)
        return idTo;
    return idFrom != 0 ? idFrom : kOpenUpperId;
}

void ArchiveFilter::bindTo(QueryParameters &parameters) const {
    parameters.setValue(0, from);
    parameters.setValue(1, until);
    parameters.setValue(2, idFrom);
    parameters.setValue(3, upperId());
    parameters.setValue(4, namePattern);
    parameters.setValue(5, notesPattern);
    parameters.setValue(6, notesPattern);
}
