#!/usr/bin/env python3
"""Writes protection-hashes.xlsx: a workbook protected as later Excel versions
protect it, with its passwords kept only as salted, iterated SHA-512 hashes.

  - fileSharing: read-only recommended, with the password to modify "Modify";
  - workbookProtection: structure locked with the password "Book", revisions
    locked with "Revisions" (workbook... and revisions... hashes), besides a
    legacy workbookPassword hash and its character set;
  - sheet "Data": sheetProtection with the password "Sheet" (sheet, objects
    and scenarios protected, cell formats allowed), and a protected range
    B2:C3 "Editable" with the password "Range";
  - sheet "Open": not protected;
  - chartsheet "Chart": content and objects protected with the password
    "Chart" (its drawing holds a column chart of Data!A1).

Hand-written with zipfile, in the forms the workbook's writer uses for the
other attributes (Booleans as 1 and 0), so that a copy's protection elements
compare attribute by attribute.
Run: python3 make_protection_hashes.py protection-hashes.xlsx
"""
import base64
import hashlib
import struct
import sys

from xlsx_package import DECL, MAIN, PKG, REL, SML, content_types, write

SPIN = 100000


def hashed(password, salt):
    """algorithmName, hashValue, saltValue and spinCount of a password."""
    h = hashlib.sha512(salt + password.encode("utf-16-le")).digest()
    for i in range(SPIN):
        h = hashlib.sha512(h + struct.pack("<I", i)).digest()
    return "SHA-512", base64.b64encode(h).decode(), base64.b64encode(salt).decode(), str(SPIN)


def attrs(prefix, password, salt):
    names = ("AlgorithmName", "HashValue", "SaltValue", "SpinCount")
    values = hashed(password, salt)
    if not prefix:
        names = tuple(n[0].lower() + n[1:] for n in names)
    return "".join(f' {prefix}{n}="{v}"' for n, v in zip(names, values))


book = attrs("workbook", "Book", bytes(range(16)))
revisions = attrs("revisions", "Revisions", bytes(range(16, 32)))
sheet = attrs("", "Sheet", bytes(range(32, 48)))
rng = attrs("", "Range", bytes(range(48, 64)))
modify = attrs("", "Modify", bytes(range(80, 96)))
chart = attrs("", "Chart", bytes(range(64, 80)))
DRAW = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
C = "http://schemas.openxmlformats.org/drawingml/2006/chart"

parts = {
    "[Content_Types].xml": content_types(overrides=[
        ("/xl/worksheets/sheet2.xml", SML + "worksheet+xml"),
        ("/xl/chartsheets/sheet1.xml", SML + "chartsheet+xml"),
        ("/xl/drawings/drawing1.xml", "application/vnd.openxmlformats-officedocument.drawing+xml"),
        ("/xl/charts/chart1.xml", "application/vnd.openxmlformats-officedocument.drawingml.chart+xml")]),
    "_rels/.rels":
        DECL + f'<Relationships xmlns="{PKG}">'
        f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>',
    "xl/workbook.xml":
        DECL + f'<workbook xmlns="{MAIN}" xmlns:r="{REL}">'
        f'<fileSharing readOnlyRecommended="1" userName="Owner"{modify}/>'
        f'<workbookProtection workbookPassword="CC3D" workbookPasswordCharacterSet="UTF-16LE"'
        f' lockStructure="1" lockRevision="1"{revisions}{book}/>'
        '<sheets><sheet name="Data" sheetId="1" r:id="rId1"/><sheet name="Open" sheetId="2" r:id="rId2"/><sheet name="Chart" sheetId="3" r:id="rId3"/></sheets>'
        '</workbook>',
    "xl/_rels/workbook.xml.rels":
        DECL + f'<Relationships xmlns="{PKG}">'
        f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
        f'<Relationship Id="rId2" Type="{REL}/worksheet" Target="worksheets/sheet2.xml"/>'
        f'<Relationship Id="rId3" Type="{REL}/chartsheet" Target="chartsheets/sheet1.xml"/></Relationships>',
    "xl/worksheets/sheet1.xml":
        DECL + f'<worksheet xmlns="{MAIN}" xmlns:r="{REL}">'
        '<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>'
        f'<sheetProtection{sheet} sheet="1" objects="1" scenarios="1" formatCells="0"/>'
        f'<protectedRanges><protectedRange{rng} sqref="B2:C3" name="Editable"/></protectedRanges>'
        '</worksheet>',
    "xl/worksheets/sheet2.xml":
        DECL + f'<worksheet xmlns="{MAIN}">'
        '<sheetData><row r="1"><c r="A1"><v>2</v></c></row></sheetData></worksheet>',
    "xl/chartsheets/sheet1.xml":
        DECL + f'<chartsheet xmlns="{MAIN}" xmlns:r="{REL}">'
        '<sheetPr/><sheetViews><sheetView workbookViewId="0"/></sheetViews>'
        f'<sheetProtection{chart} content="1" objects="1"/><drawing r:id="rId1"/></chartsheet>',
    "xl/chartsheets/_rels/sheet1.xml.rels":
        DECL + f'<Relationships xmlns="{PKG}">'
        f'<Relationship Id="rId1" Type="{REL}/drawing" Target="../drawings/drawing1.xml"/></Relationships>',
    "xl/drawings/drawing1.xml":
        DECL + f'<xdr:wsDr xmlns:xdr="{DRAW}" xmlns:a="{A}">'
        '<xdr:absoluteAnchor><xdr:pos x="0" y="0"/><xdr:ext cx="8000000" cy="5000000"/>'
        '<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="2" name="Chart 1"/><xdr:cNvGraphicFramePr/>'
        '</xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm>'
        f'<a:graphic><a:graphicData uri="{C}"><c:chart xmlns:c="{C}" xmlns:r="{REL}" r:id="rId1"/></a:graphicData>'
        '</a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>',
    "xl/drawings/_rels/drawing1.xml.rels":
        DECL + f'<Relationships xmlns="{PKG}">'
        f'<Relationship Id="rId1" Type="{REL}/chart" Target="../charts/chart1.xml"/></Relationships>',
    "xl/charts/chart1.xml":
        DECL + f'<c:chartSpace xmlns:c="{C}" xmlns:a="{A}">'
        '<c:chart><c:plotArea><c:layout/><c:barChart><c:barDir val="col"/><c:grouping val="clustered"/>'
        '<c:ser><c:idx val="0"/><c:order val="0"/><c:val><c:numRef><c:f>Data!$A$1</c:f></c:numRef></c:val></c:ser>'
        '<c:axId val="1"/><c:axId val="2"/></c:barChart>'
        '<c:catAx><c:axId val="1"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:axPos val="b"/>'
        '<c:crossAx val="2"/></c:catAx>'
        '<c:valAx><c:axId val="2"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:axPos val="l"/>'
        '<c:crossAx val="1"/></c:valAx></c:plotArea></c:chart></c:chartSpace>',
}

write(sys.argv[1], parts)
