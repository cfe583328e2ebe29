#!/usr/bin/env python3
"""Writes wide-extension.xlsx: a workbook of one sheet whose extension list
holds one entry of 10,000,000 empty sibling elements (<a/>), 40 megabytes of
XML that deflate packs into a few tens of kilobytes. Kept whole as read, the
entry would cost gigabytes.

Hand-written with zipfile: no producer writes such an entry.
Run: python3 make_wide_extension.py wide-extension.xlsx
"""
import sys

from xlsx_package import DECL, MAIN, one_sheet, write_repeated

ELEMENTS = 10_000_000

parts = one_sheet(None, ())
del parts["xl/worksheets/_rels/sheet1.xml.rels"]
del parts["xl/worksheets/sheet1.xml"]

write_repeated(sys.argv[1], parts, "xl/worksheets/sheet1.xml",
               (DECL + f'<worksheet xmlns="{MAIN}"><sheetData><row r="1"><c r="A1"><v>1</v></c></row>'
                '</sheetData><extLst><ext uri="{W}">').encode(), b"<a/>", ELEMENTS, b"</ext></extLst></worksheet>")
