#!/usr/bin/python3
"""Writes an XLSX file whose first sheet holds the formulas read from standard
input, one a line, in column A from row 1 on (openpyxl)."""
import sys

import openpyxl


def main(path):
    book = openpyxl.Workbook()
    sheet = book.active
    for row, line in enumerate(sys.stdin.read().splitlines(), start=1):
        sheet.cell(row=row, column=1, value="=" + line)
    book.save(path)


if __name__ == "__main__":
    main(sys.argv[1])
