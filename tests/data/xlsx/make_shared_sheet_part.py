#!/usr/bin/env python3
"""Writes shared-sheet-part.xlsx: a small workbook whose 3,000 sheet entries
("Sheet1" ..) all lead to one worksheet part of 100 rows by 10 numbers,
through a relationship each. Read as 3,000 sheets it would unpack to about
3,000 times the part.

Hand-written with zipfile: no producer writes sheets that share a part.
Run: python3 make_shared_sheet_part.py shared-sheet-part.xlsx
"""
import sys

from xlsx_package import DECL, MAIN, PKG, REL, content_types, write

SHEETS = 3000

rows = "".join(
    f'<row r="{r}">' + "".join(f'<c r="{chr(65 + c)}{r}"><v>{r * 10 + c}</v></c>' for c in range(10)) + "</row>"
    for r in range(1, 101))
parts = {
    "[Content_Types].xml": content_types(),
    "_rels/.rels":
        DECL + f'<Relationships xmlns="{PKG}">'
        f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>',
    "xl/workbook.xml":
        DECL + f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets>'
        + "".join(f'<sheet name="Sheet{i}" sheetId="{i}" r:id="rId{i}"/>' for i in range(1, SHEETS + 1))
        + '</sheets></workbook>',
    "xl/_rels/workbook.xml.rels":
        DECL + f'<Relationships xmlns="{PKG}">'
        + "".join(f'<Relationship Id="rId{i}" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
                  for i in range(1, SHEETS + 1))
        + '</Relationships>',
    "xl/worksheets/sheet1.xml":
        DECL + f'<worksheet xmlns="{MAIN}">'
        f'<dimension ref="A1:J100"/><sheetData>{rows}</sheetData></worksheet>',
}

write(sys.argv[1], parts)
