#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads an .xls file with xlrd, independently of the program that wrote it, and prints what a
test checks as JSON: the sheets, every cell of the chosen rows (type, value, number format, bold),
the column widths and the row count."""
import json
import sys

import xlrd

path = sys.argv[1]
rows_wanted = [int(r) for r in sys.argv[2:]]  # none: every row
book = xlrd.open_workbook(path, formatting_info=True)
sheet = book.sheet_by_index(0)
kinds = {xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number",
         xlrd.XL_CELL_DATE: "date", xlrd.XL_CELL_BLANK: "blank", xlrd.XL_CELL_BOOLEAN: "bool",
         xlrd.XL_CELL_ERROR: "error"}


def cell(r, c):
    value = sheet.cell(r, c)
    xf = book.xf_list[value.xf_index]
    entry = {"type": kinds[value.ctype], "value": value.value,
             "format": book.format_map[xf.format_key].format_str,
             "bold": book.font_list[xf.font_index].weight >= 700}
    if value.ctype == xlrd.XL_CELL_DATE:
        entry["date"] = list(xlrd.xldate_as_tuple(value.value, book.datemode))
    return entry


rows = rows_wanted if rows_wanted else range(sheet.nrows)
print(json.dumps({
    "sheets": book.sheet_names(),
    "nrows": sheet.nrows,
    "ncols": sheet.ncols,
    "widths": [sheet.colinfo_map[c].width if c in sheet.colinfo_map else None for c in range(sheet.ncols)],
    "rows": {str(r): [cell(r, c) for c in range(sheet.ncols)] for r in rows},
}, ensure_ascii=False))
