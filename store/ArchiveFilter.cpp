// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ArchiveFilter.h"

#include "store/DataSet.h"

int ArchiveFilter::upperId() const {
    if (idTo != 0)
        return idTo;
    return idFrom != 0 ? idFrom : kOpenUpperId;
}

void ArchiveFilter::bindTo(QueryParameters &parameters) const {
    // By name: a condition without the ID range (timeClause) or without the patterns
    // (timeAndIdClause) leaves those slots out.
    const auto bind = [&parameters](const char *name, const QVariant &value) {
        const QString slot = QString::fromLatin1(name);
        for (int i = 0; i < parameters.count(); ++i) {
            if (parameters.name(i) == slot) {
                parameters.setParameter(slot, value);
                return;
            }
        }
    };
    bind("1", from);
    bind("2", until);
    bind("3", idFrom);
    bind("4", upperId());
    bind("5", namePattern);
    bind("6", notesPattern);
}

bool ArchiveFilter::matchesEveryText() const {
    const QString any = QStringLiteral("%");
    return namePattern == any && notesPattern == any;
}

// A row passes a pattern only when its text matches it; a missing text is the empty one, which
// only a pattern like the default "%" matches. So a filter for one customer's notes never lists
// the rows that have no notes, and the default view still lists every row.
const QString &ArchiveFilter::timeClause() {
    static const QString text = QStringLiteral("WHERE Status >= 4 AND Startzeit >= :1 AND Startzeit <= :2");
    return text;
}

const QString &ArchiveFilter::timeAndIdClause() {
    static const QString text = timeClause() + QStringLiteral("\r\nand (id >= :3  and id <=:4)");
    return text;
}

const QString &ArchiveFilter::whereClause() {
    static const QString text = timeAndIdClause() + QStringLiteral("\r\n"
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
namespace {

QString withUnindexedId(QString where) {
    where.replace(QStringLiteral("(id >= :3  and id <=:4)"), QStringLiteral("(+id >= :3  and +id <=:4)"));
    return where;
}

} // namespace

const QString &ArchiveFilter::sqliteWhereClause() {
    static const QString text = withUnindexedId(whereClause());
    return text;
}

const QString &ArchiveFilter::sqliteTimeAndIdClause() {
    static const QString text = withUnindexedId(timeAndIdClause());
    return text;
}
