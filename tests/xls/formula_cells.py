#!/usr/bin/python3
"""Prints the formula cells of an XLSX workbook as openpyxl reads them, one
line each: SHEET!REF<TAB>FORMULA<TAB>VALUE. FORMULA is the text without its
leading "="; VALUE is the cached value: numbers in 15 significant digits,
booleans TRUE/FALSE, text and error texts as they stand.

usage: formula_cells.py FILE.xlsx
"""
import sys

import openpyxl


def shown(v):
    if isinstance(v, bool):
        return "TRUE" if v else "FALSE"
    if isinstance(v, (int, float)):
        return format(v, ".15g")
    return "" if v is None else str(v)


def main(path):
    formulas = openpyxl.load_workbook(path)
    values = openpyxl.load_workbook(path, data_only=True)
    for ws in formulas.worksheets:
        for row in ws.iter_rows():
            for c in row:
                text = c.value
                if hasattr(text, "text"):  # an array formula
                    text = text.text
                if isinstance(text, str) and text.startswith("="):
                    value = values[ws.title][c.coordinate].value
                    print("%s!%s\t%s\t%s" % (ws.title, c.coordinate, text[1:], shown(value)))


main(sys.argv[1])
