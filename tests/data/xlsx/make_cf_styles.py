#!/usr/bin/env python3
"""Writes cf-styles.xlsx: conditional formats whose differential formats say
exactly what they change, as Excel writes them.

Sheet "Data", A1:A4 = 1..4, one rule per format on A1:A4:
  dxf 0: a font that turns bold, italic, strike-through and underline off
         (b/i/strike val="0", u val="none") and names no colour;
  dxf 1: a number format of its own (numFmtId 170, not among the cell formats');
  dxf 2: a lightUp pattern that names no colours;
  dxf 3: a red font, a centred alignment and a bottom border;
  dxf 4: an unlocked, hidden protection.
A data bar rule links by its extLst (x14:id) to its extended half in the
sheet's extLst (x14 declared on the ext elements, xm on the root).

Hand-written (xlsx_package.py beside it), so that every element is exactly as described.
Run: python3 make_cf_styles.py cf-styles.xlsx
"""
import sys

from xlsx_package import DECL, MAIN, PKG, REL, SML, X14, XM, write

BAR_ID = "{6C1A7A3E-2B0F-4C61-9D4E-3F2A1B0C9D8E}"

dxfs = [
    '<dxf><font><b val="0"/><i val="0"/><strike val="0"/><u val="none"/></font></dxf>',
    '<dxf><numFmt numFmtId="170" formatCode="0.000&quot; kg&quot;"/></dxf>',
    '<dxf><fill><patternFill patternType="lightUp"/></fill></dxf>',
    '<dxf><font><color rgb="FFFF0000"/></font><alignment horizontal="center"/>'
    '<border><bottom style="thin"><color auto="1"/></bottom></border></dxf>',
    '<dxf><protection locked="0" hidden="1"/></dxf>',
]

rules = "".join(
    f'<cfRule type="cellIs" dxfId="{i}" priority="{i + 1}" operator="greaterThan"><formula>{i}</formula></cfRule>'
    for i in range(len(dxfs)))

parts = {
    "[Content_Types].xml":
        DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        f'<Override PartName="/xl/workbook.xml" ContentType="{SML}sheet.main+xml"/>'
        f'<Override PartName="/xl/styles.xml" ContentType="{SML}styles+xml"/>'
        f'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{SML}worksheet+xml"/>'
        '</Types>',
    "_rels/.rels":
        DECL + f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>',
    "xl/workbook.xml":
        DECL + f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels":
        DECL + f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
        f'<Relationship Id="rId2" Type="{REL}/styles" Target="styles.xml"/></Relationships>',
    "xl/styles.xml":
        DECL + f'<styleSheet xmlns="{MAIN}">'
        '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
        '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
        '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
        '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
        '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
        '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
        f'<dxfs count="{len(dxfs)}">' + "".join(dxfs) + '</dxfs></styleSheet>',
    "xl/worksheets/sheet1.xml":
        DECL + f'<worksheet xmlns="{MAIN}" xmlns:r="{REL}" xmlns:xm="{XM}"><sheetData>'
        + "".join(f'<row r="{r}"><c r="A{r}"><v>{r}</v></c></row>' for r in range(1, 5))
        + '</sheetData>'
        f'<conditionalFormatting sqref="A1:A4">{rules}</conditionalFormatting>'
        '<conditionalFormatting sqref="A1:A4"><cfRule type="dataBar" priority="6"><dataBar>'
        '<cfvo type="min"/><cfvo type="max"/><color rgb="FF638EC6"/></dataBar>'
        f'<extLst><ext uri="{{B025F937-C7B1-47D3-B67F-A62EFF666E3E}}" xmlns:x14="{X14}"><x14:id>{BAR_ID}</x14:id></ext></extLst>'
        '</cfRule></conditionalFormatting>'
        '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
        f'<extLst><ext uri="{{78C0D931-6437-407d-A8EE-F0AAD7539E65}}" xmlns:x14="{X14}"><x14:conditionalFormattings>'
        f'<x14:conditionalFormatting><x14:cfRule type="dataBar" id="{BAR_ID}"><x14:dataBar minLength="0" maxLength="100" gradient="0">'
        '<x14:cfvo type="autoMin"/><x14:cfvo type="autoMax"/><x14:negativeFillColor rgb="FFFF0000"/>'
        '<x14:axisColor rgb="FF000000"/></x14:dataBar></x14:cfRule><xm:sqref>A1:A4</xm:sqref>'
        '</x14:conditionalFormatting></x14:conditionalFormattings></ext></extLst></worksheet>',
}

write(sys.argv[1], parts)
