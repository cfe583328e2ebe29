# Prints a workbook's sheets as read by an outside reader (xlrd for .xls,
# openpyxl for .xlsx): "== <sheet>" and then one tab-separated line per row.
import sys


def text(v):
    if v is None:
        return ""
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    return str(v)


name = sys.argv[1]
if name.lower().endswith(".xls"):
    import xlrd
    book = xlrd.open_workbook(name)
    for sheet in book.sheets():
        print("== " + sheet.name)
        for r in range(sheet.nrows):
            print("\t".join(text(c.value) for c in sheet.row(r)))
else:
    import openpyxl
    book = openpyxl.load_workbook(name, read_only=True)
    for sheet in book.worksheets:
        print("== " + sheet.title)
        for row in sheet.iter_rows(values_only=True):
            print("\t".join(text(v) for v in row))
