#!/usr/bin/env python3
"""Writes x14-extensions.xlsx: the smallest workbook whose sheet keeps a data
validation and a conditional format only in its extension list, as Excel
writes a drop-down list that takes its items from another sheet.

Sheet "Data": A1:B3 filled; its extLst, which declares the x14 prefix
itself, holds
  - an x14 list validation on B2:B10 taking its items from Lists!$A$1:$A$3
    (x14 taken from extLst, xm declared on x14:dataValidations);
  - an x14 conditional format on A2:A10 comparing with Lists!$A$1, with its
    own dxf (main-namespace elements inside), whose xm prefix is declared
    only on the worksheet's root element and x14 only on extLst;
  - an x14 sparkline group over A2:A3 with both prefixes declared on the ext
    element.
Sheet "Lists": the items a, b, c in A1:A3.

Hand-written with zipfile: openpyxl does not write x14 content.
Run: python3 make_x14_extensions.py x14-extensions.xlsx
"""
import sys

from xlsx_package import DECL, MAIN, PKG, REL, SML, X14, XM, content_types, write

parts = {
    "[Content_Types].xml": content_types(overrides=[("/xl/worksheets/sheet2.xml", SML + "worksheet+xml")]),
    "_rels/.rels":
        DECL + f'<Relationships xmlns="{PKG}">'
        f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>',
    "xl/workbook.xml":
        DECL + f'<workbook xmlns="{MAIN}" xmlns:r="{REL}">'
        '<sheets><sheet name="Data" sheetId="1" r:id="rId1"/><sheet name="Lists" sheetId="2" r:id="rId2"/></sheets>'
        '</workbook>',
    "xl/_rels/workbook.xml.rels":
        DECL + f'<Relationships xmlns="{PKG}">'
        f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
        f'<Relationship Id="rId2" Type="{REL}/worksheet" Target="worksheets/sheet2.xml"/></Relationships>',
    "xl/worksheets/sheet1.xml":
        DECL +
        f'<worksheet xmlns="{MAIN}" xmlns:r="{REL}" xmlns:xm="{XM}">'
        '<dimension ref="A1:B3"/><sheetData>'
        '<row r="1"><c r="A1" t="inlineStr"><is><t>Item</t></is></c><c r="B1" t="inlineStr"><is><t>Choice</t></is></c></row>'
        '<row r="2"><c r="A2" t="inlineStr"><is><t>a</t></is></c><c r="B2" t="inlineStr"><is><t>b</t></is></c></row>'
        '<row r="3"><c r="A3" t="inlineStr"><is><t>x</t></is></c><c r="B3" t="inlineStr"><is><t>c</t></is></c></row>'
        '</sheetData>'
        '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
        f'<extLst xmlns:x14="{X14}">'
        '<ext uri="{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}">'
        f'<x14:dataValidations count="1" xmlns:xm="{XM}">'
        '<x14:dataValidation type="list" allowBlank="1" showInputMessage="1" showErrorMessage="1">'
        '<x14:formula1><xm:f>Lists!$A$1:$A$3</xm:f></x14:formula1><xm:sqref>B2:B10</xm:sqref>'
        '</x14:dataValidation></x14:dataValidations></ext>'
        '<ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}">'
        '<x14:conditionalFormattings><x14:conditionalFormatting>'
        '<x14:cfRule type="expression" priority="1" id="{2A1C5E4B-0C5F-4E0B-9C59-7D8B1C2F3A40}">'
        '<xm:f>A2=Lists!$A$1</xm:f><x14:dxf><font><b/><color rgb="FFFF0000"/></font></x14:dxf></x14:cfRule>'
        '<xm:sqref>A2:A10</xm:sqref></x14:conditionalFormatting></x14:conditionalFormattings></ext>'
        f'<ext uri="{{05C60535-1F16-4fd2-B633-F4F36F0B64E0}}" xmlns:x14="{X14}" xmlns:xm="{XM}">'
        '<x14:sparklineGroups><x14:sparklineGroup displayEmptyCellsAs="gap"><x14:colorSeries rgb="FF376092"/>'
        '<x14:sparklines><x14:sparkline><xm:f>Data!A2:A3</xm:f><xm:sqref>C2</xm:sqref></x14:sparkline>'
        '</x14:sparklines></x14:sparklineGroup></x14:sparklineGroups></ext>'
        '</extLst></worksheet>',
    "xl/worksheets/sheet2.xml":
        DECL + f'<worksheet xmlns="{MAIN}"><sheetData>'
        + "".join(f'<row r="{i}"><c r="A{i}" t="inlineStr"><is><t>{v}</t></is></c></row>' for i, v in ((1, "a"), (2, "b"), (3, "c")))
        + '</sheetData></worksheet>',
}

write(sys.argv[1], parts)
