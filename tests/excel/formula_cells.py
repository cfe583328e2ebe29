# Every formula cell of an XLSX workbook as openpyxl reads it, one line each:
# "sheet!cell|formula text without =|cached value" (the value as the producer
# of the file computed it, "None" when it kept none).
import sys

import openpyxl

formulas = openpyxl.load_workbook(sys.argv[1])
values = openpyxl.load_workbook(sys.argv[1], data_only=True)
for ws in formulas.worksheets:
    for row in ws.iter_rows():
        for cell in row:
            text = cell.value
            if hasattr(text, "text"):  # an array formula
                text = text.text
            if not isinstance(text, str) or not text.startswith("="):
                continue
            value = values[ws.title][cell.coordinate].value
            if isinstance(value, float) and value.is_integer():
                value = int(value)
            print("%s!%s|%s|%s" % (ws.title, cell.coordinate, text[1:], value))
