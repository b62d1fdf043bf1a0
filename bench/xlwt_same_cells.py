#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The anchor of bench_export: python3-xlwt writing the same cells as Quarvel's .xls writer.
Reads the cells from a tab-separated file (not timed; first line: column kinds i/f/d/s with the
number format), writes them with the same number formats and a bold title row, and prints the
seconds the writing took."""
import sys
import time

import xlwt

source, target = sys.argv[1], sys.argv[2]
with open(source, encoding="utf-8") as f:
    kinds = f.readline().rstrip("\n").split("\t")
    titles = f.readline().rstrip("\n").split("\t")
    rows = [line.rstrip("\n").split("\t") for line in f]

start = time.perf_counter()
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Archiv")
bold = xlwt.easyxf("font: bold on")
styles = []
for kind in kinds:
    fmt = kind[2:] if len(kind) > 2 else "General"
    styles.append(xlwt.easyxf(num_format_str=fmt))
for c, title in enumerate(titles):
    sheet.write(0, c, title, bold)
for r, row in enumerate(rows, start=1):
    srow = sheet.row(r)
    for c, cell in enumerate(row):
        if cell == "":
            continue
        kind = kinds[c][0]
        if kind == "s":
            srow.write(c, cell, styles[c])
        else:
            srow.write(c, float(cell), styles[c])
    if r % 5000 == 0:
        sheet.flush_row_data()
book.save(target)
print(f"{time.perf_counter() - start:.3f}")
