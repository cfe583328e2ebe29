"""Prints what openpyxl reads from a workbook as cached values: the named
styles on the first line, then every non-empty cell of every sheet as
"sheet!ref<TAB>repr(value)"."""
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1], data_only=True)
print("named styles", wb.named_styles)
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print("%s!%s\t%r" % (ws.title, c.coordinate, c.value))
