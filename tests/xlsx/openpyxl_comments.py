# Lists what openpyxl reads of a workbook's comments and tables, one line
# each, sorted: "comment SHEET!CELL|AUTHOR|TEXT" and "table SHEET|NAME|REF".
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
lines = []
for sheet in book.worksheets:
    for row in sheet.iter_rows():
        for cell in row:
            if cell.comment is not None:
                text = cell.comment.text.replace("\n", "\\n")
                lines.append("comment %s!%s|%s|%s" % (sheet.title, cell.coordinate, cell.comment.author, text))
    for name in sheet.tables:
        table = sheet.tables[name]
        lines.append("table %s|%s|%s|%s" % (sheet.title, name, table.ref, ",".join(c.name for c in table.tableColumns)))
for line in sorted(lines):
    print(line)
