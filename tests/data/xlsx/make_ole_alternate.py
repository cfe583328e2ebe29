#!/usr/bin/env python3
"""Writes ole-alternate.xlsx: an embedded OLE object as Excel 2010 and later
write it, in two alternate forms: the Choice (for readers that know x14) with
the object's anchor and its preview picture in objectPr, the Fallback plain.

Sheet "Data" (A1 = 1): oleObjects holding one mc:AlternateContent (mc and
x14 declared on the worksheet root); the object's relationship rId1 leads to
embeddings/oleObject1.bin, objectPr's rId2 to media/image1.emf.

Hand-written (xlsx_package.py beside it), so that every element is exactly as described.
Run: python3 make_ole_alternate.py ole-alternate.xlsx
"""
import sys

from xlsx_package import DECL, MAIN, REL, XDR, one_sheet, write

MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
X14AC = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"


sheet = (
    DECL + f'<worksheet xmlns="{MAIN}" xmlns:r="{REL}" xmlns:mc="{MC}" mc:Ignorable="x14ac" xmlns:x14ac="{X14AC}" '
    f'xmlns:xdr="{XDR}" xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main">'
    '<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>'
    '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
    '<oleObjects><mc:AlternateContent>'
    '<mc:Choice Requires="x14"><oleObject progId="Document" shapeId="1025" r:id="rId1">'
    '<objectPr defaultSize="0" autoPict="0" r:id="rId2"><anchor moveWithCells="1">'
    '<from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></from>'
    '<to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>6</xdr:row><xdr:rowOff>0</xdr:rowOff></to>'
    '</anchor></objectPr></oleObject></mc:Choice>'
    '<mc:Fallback><oleObject progId="Document" shapeId="1025" r:id="rId1"/></mc:Fallback>'
    '</mc:AlternateContent></oleObjects></worksheet>')
parts = one_sheet(sheet,
                  [("rId1", REL + "/oleObject", "../embeddings/oleObject1.bin"),
                   ("rId2", REL + "/image", "../media/image1.emf")],
                  defaults=[("bin", "application/vnd.openxmlformats-officedocument.oleObject"),
                            ("emf", "image/x-emf")],
                  others=[("xl/embeddings/oleObject1.bin", b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(24)),
                          ("xl/media/image1.emf", b"\x01\x00\x00\x00" + bytes(40))])

write(sys.argv[1], parts)
