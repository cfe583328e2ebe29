#!/usr/bin/env python3
"""Writes control-alternate.xlsx: a check box form control as Excel 2010 and
later write it, in alternate content: the Choice (for readers that know x14)
with the control's properties and its anchor in controlPr, an empty Fallback.

Sheet "Data" (A1 = 1): legacyDrawing rId1 (the VML drawing with the check
box's shape _x0000_s1025), then controls holding one mc:AlternateContent (mc
declared on it, as Excel does); the control's relationship rId2 leads to
ctrlProps/ctrlProp1.xml (a check box, checked).

Hand-written (xlsx_package.py beside it), so that every element is exactly as described.
Run: python3 make_control_alternate.py control-alternate.xlsx
"""
import sys

from xlsx_package import DECL, MAIN, REL, X14, XDR, one_sheet, write

MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
VML_NS = ('xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" '
          'xmlns:x="urn:schemas-microsoft-com:office:excel"')

vml = ('<xml %s><o:shapelayout v:ext="edit"><o:idmap v:ext="edit" data="1"/></o:shapelayout>'
       '<v:shapetype id="_x0000_t201" coordsize="21600,21600" o:spt="201" path="m,l,21600r21600,l21600,xe">'
       '<v:stroke joinstyle="miter"/><v:path shadowok="f" o:extrusionok="f" strokeok="f" fillok="f" '
       'o:connecttype="rect"/><o:lock v:ext="edit" shapetype="t"/></v:shapetype>'
       '<v:shape id="Check_x0020_Box_x0020_1" o:spid="_x0000_s1025" type="#_x0000_t201" '
       'style="position:absolute;margin-left:48pt;margin-top:15pt;width:96pt;height:30pt;z-index:1" '
       'filled="f" stroked="f" strokecolor="windowText" o:insetmode="auto"><v:path shadowok="t" '
       'strokeok="t" fillok="t"/><o:lock v:ext="edit" rotation="t"/><v:textbox style="mso-direction-alt:auto" '
       'o:singleclick="f"><div style="text-align:left"><font face="Calibri" size="220" color="#000000">'
       'Check Box 1</font></div></v:textbox><x:ClientData ObjectType="Checkbox"><x:SizeWithCells/>'
       '<x:Anchor>1, 0, 1, 0, 3, 0, 3, 0</x:Anchor><x:AutoFill>False</x:AutoFill><x:AutoLine>False</x:AutoLine>'
       '<x:TextVAlign>Center</x:TextVAlign><x:Checked>1</x:Checked><x:NoThreeD/></x:ClientData></v:shape></xml>'
       % VML_NS)

sheet = (
    DECL + f'<worksheet xmlns="{MAIN}" xmlns:r="{REL}" xmlns:xdr="{XDR}" xmlns:x14="{X14}">'
    '<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>'
    '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
    '<legacyDrawing r:id="rId1"/>'
    f'<controls><mc:AlternateContent xmlns:mc="{MC}">'
    '<mc:Choice Requires="x14"><control shapeId="1025" r:id="rId2" name="Check Box 1">'
    '<controlPr defaultSize="0" autoFill="0" autoLine="0" autoPict="0"><anchor moveWithCells="1">'
    '<from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></from>'
    '<to><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>3</xdr:row><xdr:rowOff>0</xdr:rowOff></to>'
    '</anchor></controlPr></control></mc:Choice><mc:Fallback/>'
    '</mc:AlternateContent></controls></worksheet>')
parts = one_sheet(sheet,
                  [("rId1", REL + "/vmlDrawing", "../drawings/vmlDrawing1.vml"),
                   ("rId2", REL + "/ctrlProp", "../ctrlProps/ctrlProp1.xml")],
                  defaults=[("vml", "application/vnd.openxmlformats-officedocument.vmlDrawing")],
                  overrides=[("/xl/ctrlProps/ctrlProp1.xml", "application/vnd.ms-excel.controlproperties+xml")],
                  others=[("xl/drawings/vmlDrawing1.vml", vml),
                          ("xl/ctrlProps/ctrlProp1.xml",
                           DECL + f'<formControlPr xmlns="{X14}" objectType="CheckBox" checked="Checked" '
                           'lockText="1" noThreeD="1"/>')])

write(sys.argv[1], parts)
