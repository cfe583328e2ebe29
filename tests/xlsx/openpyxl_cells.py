"""Prints every non-empty cell of a workbook as openpyxl reads it, one line each:
sheet index, column, row (zero-based), kind and value, separated by tabs.
Kinds: n number, s text, b Boolean, e error, f formula text (with "="),
d a date or time given back as its serial number."""
import datetime
import sys

import openpyxl
from openpyxl.utils.datetime import to_excel

wb = openpyxl.load_workbook(sys.argv[1])
for index, name in enumerate(wb.sheetnames):
    ws = wb[name]
    if not hasattr(ws, "iter_rows"):
        continue
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if v is None:
                continue
            if c.data_type == "f":
                if not isinstance(v, str):
                    continue  # data tables
                kind, text = "f", v
            elif c.data_type == "e":
                kind, text = "e", str(v)
            elif isinstance(v, bool):
                kind, text = "b", "1" if v else "0"
            elif isinstance(v, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
                kind, text = "d", repr(float(to_excel(v, wb.epoch)))
            elif isinstance(v, (int, float)):
                kind, text = "n", repr(float(v))
            else:
                kind, text = "s", str(v)
            text = text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")
            print(f"{index}\t{c.column - 1}\t{c.row - 1}\t{kind}\t{text}")
