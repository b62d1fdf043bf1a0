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

// A row passes a pattern only when its text matches it; a missing text is the empty one, which
// only a pattern like the default "%" matches. So a filter for one customer's notes never lists
// the rows that have no notes, and the default view still lists every row.
const QString &ArchiveFilter::whereClause() {
    static const QString text = QStringLiteral("WHERE Status >= 4 AND Startzeit >= :1 AND Startzeit <= :2\r\n"
                                               "and (id >= :3  and id <=:4)\r\n"
                                               "and coalesce(probename, '') like :5\r\n"
                                               "and \r\n"
                                               "(coalesce(zusatzdaten1, '') like :6\r\n"
                                               " or\r\n"
                                               "coalesce(zusatzdaten2, '') like :6)");
    return text;
}

// Without range statistics SQLite would walk the whole table along the ID range (which is 0 to
// 999999999 unless the user narrows it); written as "+id" the same condition leaves the choice
// to the Startzeit index, so a month comes back at once.
const QString &ArchiveFilter::sqliteWhereClause() {
    static const QString text = [] {
        QString where = whereClause();
        where.replace(QStringLiteral("(id >= :3  and id <=:4)"), QStringLiteral("(+id >= :3  and +id <=:4)"));
        return where;
    }();
    return text;
}
