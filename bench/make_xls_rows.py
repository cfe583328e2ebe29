"""Writes an XLS workbook of N data rows with xlwt, 65,000 rows per sheet
(a sheet holds at most 65,536): a header row, then an id, an amount, a name
and a date per row. Usage: make_xls_rows.py FILE N"""
import datetime
import sys

import xlwt

path, rows = sys.argv[1], int(sys.argv[2])
per_sheet = 65000
book = xlwt.Workbook()
date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
start = datetime.date(2020, 1, 1).toordinal() - datetime.date(1899, 12, 30).toordinal()
done = 0
while done < rows:
    sheet = book.add_sheet("Data%d" % (done // per_sheet + 1))
    for c, title in enumerate(("ID", "AMOUNT", "NAME", "WHEN")):
        sheet.write(0, c, title)
    count = min(per_sheet, rows - done)
    for r in range(count):
        i = done + r
        row = sheet.row(r + 1)
        row.set_cell_number(0, i)
        row.set_cell_number(1, i * 0.25)
        row.set_cell_text(2, "name %d" % i)
        row.set_cell_number(3, start + i % 3650, date_style)
    sheet.flush_row_data()
    done += count
book.save(path)
