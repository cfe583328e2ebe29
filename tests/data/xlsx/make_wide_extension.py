#!/usr/bin/env python3
"""Writes wide-extension.xlsx: a workbook of one sheet whose extension list
holds one entry of 10,000,000 empty sibling elements (<a/>), 40 megabytes of
XML that deflate packs into a few tens of kilobytes. Kept whole as read, the
entry would cost gigabytes.

Hand-written with zipfile: no producer writes such an entry.
Run: python3 make_wide_extension.py wide-extension.xlsx
"""
import sys
import zipfile

from xlsx_package import DECL, MAIN, one_sheet

ELEMENTS = 10_000_000
CHUNK = 100_000

parts = one_sheet(None, ())
del parts["xl/worksheets/_rels/sheet1.xml.rels"]
del parts["xl/worksheets/sheet1.xml"]

with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name, data in parts.items():
        z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data, zipfile.ZIP_DEFLATED)
    info = zipfile.ZipInfo("xl/worksheets/sheet1.xml", (2024, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    with z.open(info, "w") as part:
        part.write((DECL + f'<worksheet xmlns="{MAIN}"><sheetData><row r="1"><c r="A1"><v>1</v></c></row>'
                    '</sheetData><extLst><ext uri="{W}">').encode())
        block = b"<a/>" * CHUNK
        for _ in range(ELEMENTS // CHUNK):
            part.write(block)
        part.write(b"</ext></extLst></worksheet>")
