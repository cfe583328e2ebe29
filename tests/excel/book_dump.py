"""Prints a workbook as outside readers see it: xlrd for BIFF files, openpyxl
for XLSX packages. Lines: "sheets|<name>|...", "names|<name>|..." (sorted),
"parts|<entry>|..." (XLSX only), then "cell|<sheet>|<row>|<col>|<kind>:<value>"
for every non-empty cell (n: number with 17 significant digits, s: text)."""
import os
import re
import sys
import zipfile


def text(value):
    return value.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")


path = sys.argv[1]
with open(path, "rb") as f:
    is_zip = f.read(4) == b"PK\x03\x04"

if is_zip:
    import openpyxl
    book = openpyxl.load_workbook(path)
    print("sheets|" + "|".join(ws.title for ws in book.worksheets))
    names = sorted(d.name for d in book.defined_names.definedName)
    print("names|" + "|".join(names))
    print("parts|" + "|".join(sorted(zipfile.ZipFile(path).namelist())))
    for ws in book.worksheets:
        for row in ws.iter_rows():
            for cell in row:
                v = cell.value
                if v is None:
                    continue
                if isinstance(v, bool):
                    out = "b:%d" % v
                elif isinstance(v, (int, float)):
                    out = "n:%.17g" % v
                else:
                    # openpyxl leaves the package's _xHHHH_ escapes as they
                    # are; a spreadsheet program shows the characters.
                    out = "s:" + text(re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), str(v)))
                print("cell|%s|%d|%d|%s" % (ws.title, cell.row - 1, cell.column - 1, out))
else:
    import xlrd
    book = xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
    print("sheets|" + "|".join(book.sheet_names()))
    print("names|" + "|".join(sorted(n.name for n in book.name_obj_list)))
    for sheet in book.sheets():
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                t = cell.ctype
                if t in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                if t in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                    out = "n:%.17g" % cell.value
                elif t == xlrd.XL_CELL_TEXT:
                    out = "s:" + text(cell.value)
                elif t == xlrd.XL_CELL_BOOLEAN:
                    out = "b:%d" % cell.value
                else:
                    out = "e:%d" % cell.value
                print("cell|%s|%d|%d|%s" % (sheet.name, r, c, out))
