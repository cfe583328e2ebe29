"""Prints every non-empty cell of an XLS file as xlrd sees it, one line each:
sheet, row, column, kind and value (numbers with 17 significant digits)."""
import os
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1], formatting_info=False, logfile=open(os.devnull, "w"))
for sheet in book.sheets():
    print("sheet|%s|%d" % (sheet.name, book.sheet_names().index(sheet.name)))
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            t = cell.ctype
            if t in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            if t in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                value = "n:%.17g" % cell.value
            elif t == xlrd.XL_CELL_TEXT:
                value = "s:" + cell.value.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")
            elif t == xlrd.XL_CELL_BOOLEAN:
                value = "b:%d" % cell.value
            else:
                value = "e:%d" % cell.value
            print("%d|%d|%s" % (r, c, value))
