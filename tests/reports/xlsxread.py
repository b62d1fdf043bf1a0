#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads an .xlsx file with openpyxl, independently of the program that wrote it, and prints as
JSON the first sheet's row count and its first, second and last rows (cell values, date-times as
ISO text)."""
import datetime
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1], read_only=True)
sheet = book.worksheets[0]


def plain(value):
    if isinstance(value, datetime.datetime):
        return value.isoformat()
    return value


rows = 0
first = second = last = None
for row in sheet.iter_rows(values_only=True):
    values = [plain(v) for v in row]
    if rows == 0:
        first = values
    elif rows == 1:
        second = values
    last = values
    rows += 1
print(json.dumps({"nrows": rows, "first": first, "second": second, "last": last, "title": sheet.title}))
