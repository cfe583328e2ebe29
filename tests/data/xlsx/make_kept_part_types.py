#!/usr/bin/env python3
"""Writes kept-part-types.xlsx: a workbook whose parts the reader keeps as
read carry content types the writer has no default for, each given the way
Excel gives it.

Sheet "Data" (A1 = 1) has a drawing (Override) with one picture; the drawing
relates to image1.jpg, image2.gif and image3.svg, typed by Defaults "JPG"
(upper case, as some producers write it), "gif" and "svg". The sheet also
relates to an OLE object oleObject1.bin typed by the Default "bin", an
embedded workbook Book1.xlsx typed by the Default "xlsx", and a custom
property customProperty1.bin typed by an Override. The package relates to
custom document properties docProps/custom.xml, typed by an Override.

Hand-written (xlsx_package.py beside it), so that every entry is exactly as described.
Run: python3 make_kept_part_types.py kept-part-types.xlsx
"""
import sys

from xlsx_package import DECL, MAIN, REL, SML, XDR, rels, write

A = "http://schemas.openxmlformats.org/drawingml/2006/main"


parts = {
    "[Content_Types].xml":
        DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Default Extension="JPG" ContentType="image/jpeg"/>'
        '<Default Extension="gif" ContentType="image/gif"/>'
        '<Default Extension="svg" ContentType="image/svg+xml"/>'
        '<Default Extension="bin" ContentType="application/vnd.openxmlformats-officedocument.oleObject"/>'
        '<Default Extension="xlsx" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"/>'
        f'<Override PartName="/xl/workbook.xml" ContentType="{SML}sheet.main+xml"/>'
        f'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{SML}worksheet+xml"/>'
        '<Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>'
        f'<Override PartName="/xl/customProperty1.bin" ContentType="{SML}customProperty"/>'
        '<Override PartName="/docProps/custom.xml" ContentType="application/vnd.openxmlformats-officedocument.custom-properties+xml"/>'
        '</Types>',
    "_rels/.rels": rels(("rId1", REL + "/officeDocument", "xl/workbook.xml"),
                        ("rId2", REL + "/custom-properties", "docProps/custom.xml")),
    "docProps/custom.xml":
        DECL + '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" '
        'xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">'
        '<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="Owner"><vt:lpwstr>Ann</vt:lpwstr></property>'
        '</Properties>',
    "xl/workbook.xml":
        DECL + f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels": rels(("rId1", REL + "/worksheet", "worksheets/sheet1.xml")),
    "xl/worksheets/sheet1.xml":
        DECL + f'<worksheet xmlns="{MAIN}" xmlns:r="{REL}"><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>'
        '<drawing r:id="rId1"/></worksheet>',
    "xl/worksheets/_rels/sheet1.xml.rels":
        rels(("rId1", REL + "/drawing", "../drawings/drawing1.xml"),
             ("rId2", REL + "/oleObject", "../embeddings/oleObject1.bin"),
             ("rId3", REL + "/package", "../embeddings/Book1.xlsx"),
             ("rId4", "http://schemas.microsoft.com/office/2006/relationships/customProperty", "../customProperty1.bin")),
    "xl/drawings/drawing1.xml":
        DECL + f'<xdr:wsDr xmlns:xdr="{XDR}" xmlns:a="{A}" xmlns:r="{REL}"><xdr:oneCellAnchor>'
        '<xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>'
        '<xdr:ext cx="952500" cy="952500"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="Picture 1"/><xdr:cNvPicPr/></xdr:nvPicPr>'
        '<xdr:blipFill><a:blip r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>'
        '<xdr:spPr><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>',
    "xl/drawings/_rels/drawing1.xml.rels":
        rels(("rId1", REL + "/image", "../media/image1.jpg"), ("rId2", REL + "/image", "../media/image2.gif"),
             ("rId3", REL + "/image", "../media/image3.svg")),
    "xl/media/image1.jpg": b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9",
    "xl/media/image2.gif": b"GIF89a\x01\x00\x01\x00\x00\x00\x00;",
    "xl/media/image3.svg": '<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>',
    "xl/embeddings/oleObject1.bin": b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(24),
    "xl/embeddings/Book1.xlsx": b"PK\x05\x06" + bytes(18),
    "xl/customProperty1.bin": "Ann".encode("utf-16-le"),
}

write(sys.argv[1], parts)
