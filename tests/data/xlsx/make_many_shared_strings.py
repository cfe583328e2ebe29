#!/usr/bin/env python3
"""Writes many-shared-strings.xlsx: a workbook of one sheet whose
shared-strings part holds 10,000,000 empty strings (<si><t/></si>), which
deflate packs into a few hundred kilobytes; the sheet's one cell uses the
first. Read whole, the strings would cost hundreds of megabytes.

Hand-written with zipfile: no producer writes millions of strings no cell uses.
Run: python3 make_many_shared_strings.py many-shared-strings.xlsx
"""
import sys

from xlsx_package import DECL, MAIN, REL, SML, one_sheet, rels, write_repeated

STRINGS = 10_000_000

parts = one_sheet(
    DECL + f'<worksheet xmlns="{MAIN}"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>'
    '</worksheet>', (), overrides=(("/xl/sharedStrings.xml", SML + "sharedStrings+xml"),))
parts["xl/_rels/workbook.xml.rels"] = rels(("rId1", REL + "/worksheet", "worksheets/sheet1.xml"),
                                           ("rId2", REL + "/sharedStrings", "sharedStrings.xml"))
del parts["xl/worksheets/_rels/sheet1.xml.rels"]

write_repeated(sys.argv[1], parts, "xl/sharedStrings.xml",
               (DECL + f'<sst xmlns="{MAIN}" count="1" uniqueCount="{STRINGS}">').encode(), b"<si><t/></si>", STRINGS,
               b"</sst>")
