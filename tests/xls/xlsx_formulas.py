#!/usr/bin/python3
"""Prints the formula of every formula cell of an XLSX file as openpyxl reads
it, one cell a line: SHEET<TAB>CELL<TAB>FORMULA (without the "=", line breaks
as \\n)."""
import sys

import openpyxl


def main(path):
    book = openpyxl.load_workbook(path)
    for sheet in book.worksheets:
        for row in sheet.iter_rows():
            for cell in row:
                if cell.data_type == "f" and isinstance(cell.value, str):
                    text = cell.value[1:] if cell.value.startswith("=") else cell.value
                    print("%s\t%s\t%s" % (sheet.title, cell.coordinate, text.replace("\n", "\\n")))


if __name__ == "__main__":
    main(sys.argv[1])
