#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The .xlsx anchor of bench_export: python3-openpyxl in write-only mode writing the same cells as
Quarvel's .xlsx export. Reads the cells from a tab-separated file (not timed; first line: column
kinds i/f/d/s with the number format), writes them with the same number formats and a bold title
row, and prints the seconds the writing took."""
import sys
import time

from openpyxl import Workbook
from openpyxl.cell import WriteOnlyCell
from openpyxl.styles import Font

source, target = sys.argv[1], sys.argv[2]
with open(source, encoding="utf-8") as f:
    kinds = f.readline().rstrip("\n").split("\t")
    titles = f.readline().rstrip("\n").split("\t")
    rows = [line.rstrip("\n").split("\t") for line in f]

start = time.perf_counter()
book = Workbook(write_only=True)
sheet = book.create_sheet("Archiv")
bold = Font(bold=True)
title_cells = []
for title in titles:
    cell = WriteOnlyCell(sheet, value=title)
    cell.font = bold
    title_cells.append(cell)
sheet.append(title_cells)
formats = [kind[2:] if len(kind) > 2 else None for kind in kinds]
for row in rows:
    cells = []
    for c, text in enumerate(row):
        if text == "":
            cells.append(None)
            continue
        if kinds[c][0] == "s":
            cells.append(text)
            continue
        cell = WriteOnlyCell(sheet, value=float(text))
        if formats[c]:
            cell.number_format = formats[c]
        cells.append(cell)
    sheet.append(cells)
book.save(target)
print(f"{time.perf_counter() - start:.3f}")
