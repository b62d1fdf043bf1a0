// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ArchiveExport.h"

#include "store/DataSetModel.h"

#include <QHeaderView>
#include <QTableView>

QVector<RowTableColumnChoice> shownColumns(const QTableView &view) {
    QVector<RowTableColumnChoice> columns;
    const QAbstractItemModel *model = view.model();
    const QHeaderView *header = view.horizontalHeader();
    if (!model)
        return columns;
    // Walks visual positions and maps each to its logical section, so columns the user has dragged
    // come out in their on-screen order.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        if (header->isSectionHidden(section))
            continue;
        // The field name comes from the model's FieldNameRole header data, the caption from the
        // display role, and the width from the header's current section size.
        columns.append({model->headerData(section, Qt::Horizontal, DataSetModel::FieldNameRole).toString(),
                        model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString(),
                        header->sectionSize(section)});
    }
    return columns;
}

QStringList dialogFilters(const QString &filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs, so a trailing caption without patterns is dropped.
    // "Excel|*.xls;*.xlsx|All|*.*" gives "Excel (*.xls *.xlsx)" and "All (*.*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts[i].trimmed(), patterns.trimmed());
    }
    return filters;
}

SpreadsheetFormat formatOfFilter(const QString &qtFilter) {
    // The match ignores case. A filter listing both "*.xls" and "*.xlsx" counts as Xlsx.
    return qtFilter.contains(QLatin1String("*.xlsx"), Qt::CaseInsensitive) ? SpreadsheetFormat::Xlsx
                                                                           : SpreadsheetFormat::Xls;
}
