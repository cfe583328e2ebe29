#!/usr/bin/python3
"""Writes number-formats.xlsx and number-formats-1904.xlsx with openpyxl:
numbers under built-in and custom number formats, as the readers' test of
formatted cell texts reads them.

number-formats.xlsx (1900 date system), sheet "Formats", column A:
  A1  0.0123       0.00%               (built-in 10)
  A2  -1234.5      #,##0.00            (built-in 4)
  A3  1.25         # ?/?               (built-in 12)
  A4  12345        0.00E+00            (built-in 11)
  A5  1.5          [h]:mm:ss           (built-in 46)
  A6  45306.75     dddd, mmmm d, yyyy
  A7  -5           "+"0;"-"0;"zero"
  A8  1234.5       [$€-407] #,##0.00
  A9  60           yyyy-mm-dd
  A10 45306.75     mm-dd-yy            (built-in 14)
  A11 45306.75     m/d/yy h:mm         (built-in 22)
  A12 "abc"        0;0;0;"T: "@
  A13 1.5          General
  A14 1234.5       #,##0_);(#,##0)     (built-in 37)
  A15 -1234.5      #,##0_);[Red](#,##0) (built-in 38)
  A16 1234.5       #,##0.00_);(#,##0.00) (built-in 39)
  A17 -1234.5      #,##0.00_);[Red](#,##0.00) (built-in 40)
  A18 45306.75     mmm-yy              (built-in 17)
  A19 12345.6      ##0.0E+0            (built-in 48)
number-formats-1904.xlsx (1904 date system), sheet "Formats", column A:
  A1  0            yyyy-mm-dd
  A2  43844.75     yyyy-mm-dd hh:mm
  A3  60           d mmm yyyy

Run: python3 make_number_formats.py FOLDER
"""
import os
import sys

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

BOOK_1900 = [
    (0.0123, "0.00%"), (-1234.5, "#,##0.00"), (1.25, "# ?/?"), (12345, "0.00E+00"), (1.5, "[h]:mm:ss"),
    (45306.75, "dddd, mmmm d, yyyy"), (-5, '"+"0;"-"0;"zero"'), (1234.5, "[$€-407] #,##0.00"),
    (60, "yyyy-mm-dd"), (45306.75, "mm-dd-yy"), (45306.75, "m/d/yy h:mm"), ("abc", '0;0;0;"T: "@'),
    (1.5, "General"), (1234.5, "#,##0_);(#,##0)"), (-1234.5, "#,##0_);[Red](#,##0)"),
    (1234.5, "#,##0.00_);(#,##0.00)"), (-1234.5, "#,##0.00_);[Red](#,##0.00)"), (45306.75, "mmm-yy"),
    (12345.6, "##0.0E+0"),
]
BOOK_1904 = [(0, "yyyy-mm-dd"), (43844.75, "yyyy-mm-dd hh:mm"), (60, "d mmm yyyy")]


def write(path, cells, date1904):
    wb = openpyxl.Workbook()
    if date1904:
        wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "Formats"
    for row, (value, code) in enumerate(cells, 1):
        ws.cell(row=row, column=1, value=value).number_format = code
    wb.save(path)


folder = sys.argv[1] if len(sys.argv) > 1 else "."
write(os.path.join(folder, "number-formats.xlsx"), BOOK_1900, False)
write(os.path.join(folder, "number-formats-1904.xlsx"), BOOK_1904, True)
