#!/usr/bin/env python3
"""Writes many-shared-strings.xlsx: a workbook of one sheet whose
shared-strings part holds 10,000,000 empty strings (<si><t/></si>), which
deflate packs into a few hundred kilobytes; the sheet's one cell uses the
first. Read whole, the strings would cost hundreds of megabytes.

Hand-written with zipfile: no producer writes millions of strings no cell uses.
Run: python3 make_many_shared_strings.py many-shared-strings.xlsx
"""
import sys
import zipfile

from xlsx_package import DECL, MAIN, REL, SML, one_sheet, rels

STRINGS = 10_000_000
CHUNK = 100_000

parts = one_sheet(
    DECL + f'<worksheet xmlns="{MAIN}"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>'
    '</worksheet>', (), overrides=(("/xl/sharedStrings.xml", SML + "sharedStrings+xml"),))
parts["xl/_rels/workbook.xml.rels"] = rels(("rId1", REL + "/worksheet", "worksheets/sheet1.xml"),
                                           ("rId2", REL + "/sharedStrings", "sharedStrings.xml"))
del parts["xl/worksheets/_rels/sheet1.xml.rels"]

with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name, data in parts.items():
        z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data, zipfile.ZIP_DEFLATED)
    info = zipfile.ZipInfo("xl/sharedStrings.xml", (2024, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    with z.open(info, "w") as part:
        part.write((DECL + f'<sst xmlns="{MAIN}" count="1" uniqueCount="{STRINGS}">').encode())
        block = b"<si><t/></si>" * CHUNK
        for _ in range(STRINGS // CHUNK):
            part.write(block)
        part.write(b"</sst>")
