#!/usr/bin/python3
"""Writes the small workbooks of tests/data/xlsx that have the shapes other
producers write and readers met in real files (run once; the files are
committed):

  python3 make_real_shapes.py tests/data/xlsx

localised-normal-style.xlsx  the Normal style under its German name
                             "Standard" (builtinId 0), a built-in "Gut" and a
                             custom style, as a German Excel writes them.
elementtree-prefixed.xlsx    every part written by Python's ElementTree, so
                             every element carries "ns0:" (relationships and
                             content types included).
style-index-past-end.xlsx    style indexes one past their lists: a cell's s,
                             an xf's fontId and xfId, a cell style's xfId.
formula-text-results.xlsx    formula cells whose text result is a shared
                             string (t="s") or an inline string (t="inlineStr"),
                             an array formula with such members.
pivot-cache-without-records.xlsx  a pivot cache saved without its records
                             (saveData="0", no records part).
external-links.xlsx          two external links as Excel writes them: a
                             workbook (sheet names, a book-wide and a sheet
                             name, cached cells of every value type, a sheet
                             whose refresh failed) and an OLE link; formulas
                             and a defined name refer to the first as [1].
dde-link.xlsx                a DDE link, one item without values and one
                             holding three (a DDE link part has no
                             relationships, so it stands alone: some readers
                             refuse a link part without them).
data-connection.xlsx         a data connection (xl/connections.xml) and the
                             query table on the sheet that uses it.
utf16-parts.xlsx             every part in UTF-16, declared so: little and big
                             endian, with and without a byte-order mark.
text-edges.xlsx              formula text results with blanks at their ends
                             and with a raw CR LF, an inline string with a raw
                             CR LF, a formula saved without its value, and a
                             Normal style (builtinId 0) in DejaVu Serif 14.
header-picture-and-notes.xlsx  a sheet whose header picture is the VML part
                             vmlDrawing2.vml (with its image), then a sheet
                             with a comment whose VML part is vmlDrawing1.vml.
missing-optional-parts.xlsx  relationships to a connections part and to the
                             core properties, neither of which is in the
                             archive.
lower-case-refs.xlsx         cell references in lower case ("a1", "aa2").
"""
import sys
import xml.etree.ElementTree as ET
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PR = "http://schemas.openxmlformats.org/package/2006/relationships"
CTNS = "http://schemas.openxmlformats.org/package/2006/content-types"
SML = "application/vnd.openxmlformats-officedocument.spreadsheetml."
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def write(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)


def content_types(overrides):
    body = "".join('<Override PartName="%s" ContentType="%s"/>' % o for o in overrides)
    return (DECL + '<Types xmlns="%s"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
            'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>%s</Types>' % (CTNS, body))


def rels(items):
    body = "".join('<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % i for i in items)
    return DECL + '<Relationships xmlns="%s">%s</Relationships>' % (PR, body)


def add_styles_and_strings(types, wbrels, parts, styles, sst, styles_id, sst_id):
    """The styles and shared-strings parts of a package, where given."""
    if styles is not None:
        types.append(("/xl/styles.xml", SML + "styles+xml"))
        wbrels.append((styles_id, R, "styles", "styles.xml"))
        parts.append(("xl/styles.xml", DECL + '<styleSheet xmlns="%s">%s</styleSheet>' % (MAIN, styles)))
    if sst is not None:
        types.append(("/xl/sharedStrings.xml", SML + "sharedStrings+xml"))
        wbrels.append((sst_id, R, "sharedStrings", "sharedStrings.xml"))
        items = "".join("<si><t>%s</t></si>" % t for t in sst)
        parts.append(("xl/sharedStrings.xml", DECL + '<sst xmlns="%s" count="%d" uniqueCount="%d">%s</sst>'
                      % (MAIN, len(sst), len(sst), items)))


def package(sheet, styles=None, sst=None, workbook_extra="", extra_parts=(), extra_rels=(), extra_types=()):
    types = [("/xl/workbook.xml", SML + "sheet.main+xml"), ("/xl/worksheets/sheet1.xml", SML + "worksheet+xml")]
    wbrels = [("rId1", R, "worksheet", "worksheets/sheet1.xml")]
    parts = []
    add_styles_and_strings(types, wbrels, parts, styles, sst, "rId2", "rId3")
    types += list(extra_types)
    wbrels += list(extra_rels)
    wb = (DECL + '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Tabelle1" sheetId="1" r:id="rId1"/></sheets>'
          '%s</workbook>' % (MAIN, R, workbook_extra))
    return ([("[Content_Types].xml", content_types(types)),
             ("_rels/.rels", rels([("rId1", R, "officeDocument", "xl/workbook.xml")])),
             ("xl/workbook.xml", wb),
             ("xl/_rels/workbook.xml.rels", rels(wbrels)),
             ("xl/worksheets/sheet1.xml", DECL + '<worksheet xmlns="%s" xmlns:r="%s"><sheetData>%s</sheetData>'
              '</worksheet>' % (MAIN, R, sheet))] + parts + list(extra_parts))


FONT = '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
FILLS = ('<fills count="2"><fill><patternFill patternType="none"/></fill>'
         '<fill><patternFill patternType="gray125"/></fill></fills>')
BORDER = '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
XF = '<xf numFmtId="0" fontId="0" fillId="0" borderId="0"%s/>'


def localised_normal_style(folder):
    styles = (FONT + FILLS + BORDER +
              '<cellStyleXfs count="3">' + XF % "" * 3 + '</cellStyleXfs>'
              '<cellXfs count="2">' + XF % ' xfId="0"' + XF % ' xfId="2"' + '</cellXfs>'
              '<cellStyles count="3"><cellStyle name="Gut" xfId="1" builtinId="26"/>'
              '<cellStyle name="Mein Stil" xfId="2"/><cellStyle name="Standard" xfId="0" builtinId="0"/></cellStyles>')
    sheet = '<row r="1"><c r="A1"><v>1</v></c><c r="B1" s="1"><v>2</v></c></row>'
    write(folder + "/localised-normal-style.xlsx", package(sheet, styles))


def elementtree_prefixed(folder):
    def et(root):
        return ET.tostring(root, encoding="UTF-8", xml_declaration=True)

    def el(ns, tag, parent=None, attrs=None, **more):
        name = "{%s}%s" % (ns, tag)
        attrs = dict(attrs or {}, **more)
        return ET.Element(name, attrs) if parent is None else ET.SubElement(parent, name, attrs)

    types = el(CTNS, "Types")
    el(CTNS, "Default", types, Extension="rels", ContentType="application/vnd.openxmlformats-package.relationships+xml")
    el(CTNS, "Default", types, Extension="xml", ContentType="application/xml")
    el(CTNS, "Override", types, PartName="/xl/workbook.xml", ContentType=SML + "sheet.main+xml")
    el(CTNS, "Override", types, PartName="/xl/worksheets/sheet1.xml", ContentType=SML + "worksheet+xml")

    def relationships(items):
        root = el(PR, "Relationships")
        for rid, kind, target in items:
            el(PR, "Relationship", root, Id=rid, Type=R + "/" + kind, Target=target)
        return root

    wb = el(MAIN, "workbook")
    sheets = el(MAIN, "sheets", wb)
    el(MAIN, "sheet", sheets, {"name": "Data", "sheetId": "1", "{%s}id" % R: "rId1"})
    ws = el(MAIN, "worksheet")
    data = el(MAIN, "sheetData", ws)
    row = el(MAIN, "row", data, r="1")
    c = el(MAIN, "c", row, r="A1")
    el(MAIN, "v", c).text = "42"
    c = el(MAIN, "c", row, r="B1", t="inlineStr")
    el(MAIN, "t", el(MAIN, "is", c)).text = "prefixed"
    write(folder + "/elementtree-prefixed.xlsx",
          [("[Content_Types].xml", et(types)),
           ("_rels/.rels", et(relationships([("rId1", "officeDocument", "xl/workbook.xml")]))),
           ("xl/workbook.xml", et(wb)),
           ("xl/_rels/workbook.xml.rels", et(relationships([("rId1", "worksheet", "worksheets/sheet1.xml")]))),
           ("xl/worksheets/sheet1.xml", et(ws))])


def style_index_past_end(folder):
    # One font, one style format and one cell format in the file; every
    # index below points one past its list.
    styles = ('<fonts count="1"><font><b/><sz val="11"/><name val="Arial"/></font></fonts>' + FILLS + BORDER +
              '<cellStyleXfs count="1">' + XF % "" + '</cellStyleXfs>'
              '<cellXfs count="1"><xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="1"/></cellXfs>'
              '<cellStyles count="1"><cellStyle name="Normal" xfId="1" builtinId="0"/></cellStyles>')
    sheet = '<row r="1"><c r="A1" s="1"><v>1</v></c><c r="B1"><v>2</v></c></row>'
    write(folder + "/style-index-past-end.xlsx", package(sheet, styles))


def formula_text_results(folder):
    sheet = ('<row r="1"><c r="A1" t="s"><v>0</v></c>'
             '<c r="B1" t="s"><f>A1</f><v>0</v></c>'
             '<c r="C1" t="inlineStr"><f>A1&amp;"!"</f><is><t>from table!</t></is></c>'
             '<c r="D1" t="str"><f>"x"</f><v>x</v></c></row>'
             '<row r="2"><c r="A2" t="s"><f t="array" ref="A2:A3">A1:A2</f><v>0</v></c></row>'
             '<row r="3"><c r="A3" t="s"><v>1</v></c></row>')
    write(folder + "/formula-text-results.xlsx", package(sheet, sst=["from table", "second"]))


def pivot_cache_without_records(folder):
    definition = (DECL + '<pivotCacheDefinition xmlns="%s" xmlns:r="%s" saveData="0" refreshOnLoad="1" '
                  'recordCount="0"><cacheSource type="worksheet"><worksheetSource ref="A1:B3" sheet="Tabelle1"/>'
                  '</cacheSource><cacheFields count="2"><cacheField name="Name" numFmtId="0"><sharedItems/>'
                  '</cacheField><cacheField name="Value" numFmtId="0"><sharedItems containsSemiMixedTypes="0" '
                  'containsString="0" containsNumber="1" containsInteger="1" minValue="1" maxValue="2"/>'
                  '</cacheField></cacheFields></pivotCacheDefinition>' % (MAIN, R))
    sheet = ('<row r="1"><c r="A1" t="inlineStr"><is><t>Name</t></is></c><c r="B1" t="inlineStr"><is><t>Value</t>'
             '</is></c></row><row r="2"><c r="A2" t="inlineStr"><is><t>a</t></is></c><c r="B2"><v>1</v></c></row>'
             '<row r="3"><c r="A3" t="inlineStr"><is><t>b</t></is></c><c r="B3"><v>2</v></c></row>')
    write(folder + "/pivot-cache-without-records.xlsx",
          package(sheet, workbook_extra='<pivotCaches><pivotCache cacheId="5" r:id="rId9"/></pivotCaches>',
                  extra_parts=[("xl/pivotCache/pivotCacheDefinition1.xml", definition)],
                  extra_rels=[("rId9", R, "pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml")],
                  extra_types=[("/xl/pivotCache/pivotCacheDefinition1.xml", SML + "pivotCacheDefinition+xml")]))


def external_rels(items):
    body = "".join('<Relationship Id="%s" Type="%s/externalLinkPath" Target="%s" TargetMode="External"/>'
                   % (i, R, t) for i, t in items)
    return DECL + '<Relationships xmlns="%s">%s</Relationships>' % (PR, body)


def external_links(folder):
    book = ('<externalLink xmlns="%s" xmlns:r="%s"><externalBook r:id="rId1">'
            '<sheetNames><sheetName val="Prices"/><sheetName val="Stock &amp; Co"/></sheetNames>'
            '<definedNames><definedName name="Rate" refersTo="=Prices!$B$2"/>'
            '<definedName name="Local" refersTo="=\'Stock &amp; Co\'!$A$1" sheetId="1"/></definedNames>'
            '<sheetDataSet><sheetData sheetId="0"><row r="2"><cell r="A2" t="str"><v>Bolt</v></cell>'
            '<cell r="B2"><v>0.1</v></cell></row><row r="4"><cell r="A4" t="b"><v>1</v></cell>'
            '<cell r="B4" t="e"><v>#DIV/0!</v></cell><cell r="C4" t="e"><v>#SPILL!</v></cell><cell r="D4"/>'
            '<cell r="E4" vm="1"><v>1.0000000000000002</v></cell></row></sheetData>'
            '<sheetData sheetId="1" refreshError="1"/></sheetDataSet></externalBook></externalLink>' % (MAIN, R))
    dde = ('<externalLink xmlns="%s" xmlns:r="%s"><ddeLink ddeService="Excel" ddeTopic="C:\\Data\\feed.xls">'
           '<ddeItems><ddeItem name="0" advise="1"/><ddeItem name="R1C1:R1C3"><values cols="3">'
           '<value><val>7.5</val></value><value t="str"><val>abc</val></value><value t="nil"/></values>'
           '</ddeItem></ddeItems></ddeLink></externalLink>' % (MAIN, R))
    ole = ('<externalLink xmlns="%s" xmlns:r="%s"><oleLink r:id="rId1" progId="Excel.Sheet.12"><oleItems>'
           '<oleItem name="Sheet1!R1C1:R2C2" advise="1" preferPic="1"/><oleItem name="\'" icon="1"/></oleItems>'
           '</oleLink></externalLink>' % (MAIN, R))
    sheet = ('<row r="1"><c r="A1"><f>[1]Prices!B2*2</f><v>0.2</v></c><c r="B1" t="str"><f>[1]Prices!A2</f>'
             '<v>Bolt</v></c><c r="C1"><f>SUM([1]Prices!B2:B3)</f><v>0.1</v></c></row>')
    link_package(folder + "/external-links.xlsx", sheet, [(book, "prices.xlsx"), (ole, "file:///C:/Docs/chart%20data.xlsx")],
                 '<definedNames><definedName name="OuterRate">[1]Prices!$B$2</definedName></definedNames>'
                 '<calcPr calcId="191029" iterateDelta="0.0001"/>')
    link_package(folder + "/dde-link.xlsx", '<row r="1"><c r="A1"><v>7.5</v></c></row>', [(dde, None)], "")


def link_package(path, sheet, links, after):
    parts, rels_, types = [], [], []
    for n, (part, target) in enumerate(links, 1):
        name = "externalLinks/externalLink%d.xml" % n
        parts.append(("xl/" + name, DECL + part))
        if target:
            parts.append(("xl/externalLinks/_rels/externalLink%d.xml.rels" % n, external_rels([("rId1", target)])))
        rels_.append(("rId%d" % (n + 4), R, "externalLink", name))
        types.append(("/xl/" + name, SML + "externalLink+xml"))
    refs = "".join('<externalReference r:id="rId%d"/>' % (n + 4) for n in range(1, len(links) + 1))
    write(path, package(sheet, workbook_extra='<externalReferences>%s</externalReferences>%s' % (refs, after),
                        extra_parts=parts, extra_rels=rels_, extra_types=types))


def data_connection(folder):
    connections = ('<connections xmlns="%s"><connection id="1" keepAlive="1" name="Orders" type="1" '
                   'refreshedVersion="6" background="1" saveData="1"><dbPr connection="DSN=Sales;UID=report;" '
                   'command="SELECT ID, TOTAL FROM ORDERS" commandType="2"/></connection></connections>' % MAIN)
    query = ('<queryTable xmlns="%s" name="Orders" connectionId="1" autoFormatId="16" applyNumberFormats="0" '
             'applyBorderFormats="0" applyFontFormats="0" applyPatternFormats="0" applyAlignmentFormats="0" '
             'applyWidthHeightFormats="0"><queryTableRefresh nextId="3"><queryTableFields count="2">'
             '<queryTableField id="1" name="ID"/><queryTableField id="2" name="TOTAL"/></queryTableFields>'
             '</queryTableRefresh></queryTable>' % MAIN)
    sheet = ('<row r="1"><c r="A1" t="inlineStr"><is><t>ID</t></is></c><c r="B1" t="inlineStr"><is><t>TOTAL</t></is>'
             '</c></row><row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>9.5</v></c></row>')
    write(folder + "/data-connection.xlsx",
          package(sheet, workbook_extra='<definedNames><definedName name="ExternalData_1" localSheetId="0" '
                  'hidden="1">Tabelle1!$A$1:$B$2</definedName></definedNames>',
                  extra_parts=[("xl/connections.xml", DECL + connections),
                               ("xl/queryTables/queryTable1.xml", DECL + query),
                               ("xl/worksheets/_rels/sheet1.xml.rels",
                                rels([("rId1", R, "queryTable", "../queryTables/queryTable1.xml")]))],
                  extra_rels=[("rId4", R, "connections", "connections.xml")],
                  extra_types=[("/xl/connections.xml", SML + "connections+xml"),
                               ("/xl/queryTables/queryTable1.xml", SML + "queryTable+xml")]))


def sheets_package(sheets, styles=None, sst=None, root_extra=(), extra_parts=(), extra_rels=(), extra_types=(),
                   defaults=()):
    """A workbook of several sheets: (name, sheet xml body after sheetData's
    rows, rows, sheet relationships)."""
    types = [("/xl/workbook.xml", SML + "sheet.main+xml")]
    wbrels, parts, entries = [], [], []
    for n, (name, rows, tail, sheet_rels) in enumerate(sheets, 1):
        types.append(("/xl/worksheets/sheet%d.xml" % n, SML + "worksheet+xml"))
        wbrels.append(("rId%d" % n, R, "worksheet", "worksheets/sheet%d.xml" % n))
        entries.append('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (name, n, n))
        parts.append(("xl/worksheets/sheet%d.xml" % n, DECL + '<worksheet xmlns="%s" xmlns:r="%s"><sheetData>%s'
                      '</sheetData>%s</worksheet>' % (MAIN, R, rows, tail)))
        if sheet_rels:
            parts.append(("xl/worksheets/_rels/sheet%d.xml.rels" % n, rels(sheet_rels)))
    add_styles_and_strings(types, wbrels, parts, styles, sst, "rId90", "rId91")
    types += list(extra_types)
    wbrels += list(extra_rels)
    ct = content_types(types)
    for ext, kind in defaults:
        ct = ct.replace("<Override", '<Default Extension="%s" ContentType="%s"/><Override' % (ext, kind), 1)
    wb = (DECL + '<workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets></workbook>' % (MAIN, R, "".join(entries)))
    return ([("[Content_Types].xml", ct),
             ("_rels/.rels", rels([("rId1", R, "officeDocument", "xl/workbook.xml")] + list(root_extra))),
             ("xl/workbook.xml", wb),
             ("xl/_rels/workbook.xml.rels", rels(wbrels))] + parts + list(extra_parts))


def utf16_parts(folder):
    rows = ('<row r="1"><c r="A1" t="inlineStr"><is><t>Grüße in UTF-16</t></is></c><c r="B1"><v>42</v></c>'
            '<c r="C1" t="s"><v>0</v></c></row><row r="2"><c r="A2" s="1"><v>0.5</v></c></row>')
    styles = (FONT + FILLS + BORDER + '<cellStyleXfs count="1">' + XF % "" + '</cellStyleXfs>'
              '<cellXfs count="2">' + XF % ' xfId="0"' + '<xf numFmtId="10" fontId="0" fillId="0" borderId="0" '
              'xfId="0" applyNumberFormat="1"/></cellXfs>'
              '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>')
    parts = sheets_package([("Übersicht", rows, "", None)], styles, sst=["geteilt ø"])
    # Each part in one of the four forms, in turn.
    forms = [(b"\xff\xfe", "utf-16-le"), (b"\xfe\xff", "utf-16-be"), (b"", "utf-16-le"), (b"", "utf-16-be")]
    out = []
    for n, (name, text) in enumerate(parts):
        bom, codec = forms[n % len(forms)]
        text = text.replace('encoding="UTF-8"', 'encoding="UTF-16"')
        out.append((name, bom + text.encode(codec)))
    write(folder + "/utf16-parts.xlsx", out)


def text_edges(folder):
    rows = ('<row r="1"><c r="A1" t="str"><f>"  padded  "</f><v>  padded  </v></c>'
            '<c r="B1" t="str"><f>"x "</f><v>x </v></c></row>'
            '<row r="2"><c r="A2" t="inlineStr"><is><t>line1\r\nline2</t></is></c>'
            '<c r="B2" t="str"><f>A2</f><v>left\r\nright</v></c></row>'
            '<row r="3"><c r="A3"><f>6*7</f></c><c r="B3"><f>A3+1</f></c></row>')
    styles = ('<fonts count="1"><font><sz val="14"/><name val="DejaVu Serif"/></font></fonts>' + FILLS + BORDER +
              '<cellStyleXfs count="1">' + XF % "" + '</cellStyleXfs>'
              '<cellXfs count="1">' + XF % ' xfId="0"' + '</cellXfs>'
              '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>')
    write(folder + "/text-edges.xlsx", sheets_package([("Texte", rows, "", None)], styles))


PNG_1X1 = (b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90wS"
           b"\xde\x00\x00\x00\x0cIDATx\x9cc\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00"
           b"\x00IEND\xaeB`\x82")
VML_NS = ('xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" '
          'xmlns:x="urn:schemas-microsoft-com:office:excel"')


def header_picture_and_notes(folder):
    header_vml = ('<xml %s><o:shapelayout v:ext="edit"><o:idmap v:ext="edit" data="2"/></o:shapelayout>'
                  '<v:shapetype id="_x0000_t75" coordsize="21600,21600" o:spt="75" o:preferrelative="t" '
                  'path="m@4@5l@4@11@9@11@9@5xe" filled="f" stroked="f"><v:stroke joinstyle="miter"/>'
                  '<v:path o:extrusionok="f" gradientshapeok="t" o:connecttype="rect"/>'
                  '<o:lock v:ext="edit" aspectratio="t"/></v:shapetype>'
                  '<v:shape id="CH" o:spid="_x0000_s2049" type="#_x0000_t75" style="position:absolute;'
                  'margin-left:0;margin-top:0;width:12pt;height:12pt;z-index:1"><v:imagedata o:relid="rId1" '
                  'o:title="logo"/><o:lock v:ext="edit" rotation="t"/></v:shape></xml>' % VML_NS)
    note_vml = ('<xml %s><o:shapelayout v:ext="edit"><o:idmap v:ext="edit" data="1"/></o:shapelayout>'
                '<v:shapetype id="_x0000_t202" coordsize="21600,21600" o:spt="202" path="m,l,21600r21600,l21600,xe">'
                '<v:stroke joinstyle="miter"/><v:path gradientshapeok="t" o:connecttype="rect"/></v:shapetype>'
                '<v:shape id="_x0000_s1025" type="#_x0000_t202" style="position:absolute;margin-left:59.25pt;'
                'margin-top:1.5pt;width:108pt;height:59.25pt;z-index:1;visibility:hidden" fillcolor="#ffffe1" '
                'o:insetmode="auto"><v:fill color2="#ffffe1"/><v:shadow on="t" color="black" obscured="t"/>'
                '<v:path o:connecttype="none"/><v:textbox style="mso-direction-alt:auto"><div style="text-align:left">'
                '</div></v:textbox><x:ClientData ObjectType="Note"><x:MoveWithCells/><x:SizeWithCells/>'
                '<x:Anchor>1, 15, 0, 2, 3, 15, 3, 16</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>0</x:Row>'
                '<x:Column>0</x:Column></x:ClientData></v:shape></xml>' % VML_NS)
    comments = ('<comments xmlns="%s"><authors><author>Ann</author></authors><commentList>'
                '<comment ref="A1" authorId="0"><text><r><t>A note</t></r></text></comment></commentList>'
                '</comments>' % MAIN)
    image_rel = [("rId1", R, "image", "../media/image1.png")]
    sheets = [("Kopf", '<row r="1"><c r="A1"><v>1</v></c></row>',
               '<headerFooter><oddHeader>&amp;C&amp;G</oddHeader></headerFooter><legacyDrawingHF r:id="rId1"/>',
               [("rId1", R, "vmlDrawing", "../drawings/vmlDrawing2.vml")]),
              ("Notizen", '<row r="1"><c r="A1" t="inlineStr"><is><t>noted</t></is></c></row>',
               '<legacyDrawing r:id="rId2"/>',
               [("rId1", R, "comments", "../comments1.xml"), ("rId2", R, "vmlDrawing", "../drawings/vmlDrawing1.vml")])]
    write(folder + "/header-picture-and-notes.xlsx",
          sheets_package(sheets,
                         extra_parts=[("xl/drawings/vmlDrawing2.vml", header_vml),
                                      ("xl/drawings/_rels/vmlDrawing2.vml.rels", rels(image_rel)),
                                      ("xl/media/image1.png", PNG_1X1),
                                      ("xl/drawings/vmlDrawing1.vml", note_vml),
                                      ("xl/comments1.xml", DECL + comments)],
                         extra_types=[("/xl/comments1.xml", SML + "comments+xml")],
                         defaults=[("vml", "application/vnd.openxmlformats-officedocument.vmlDrawing"),
                                   ("png", "image/png")]))


def missing_optional_parts(folder):
    rows = '<row r="1"><c r="A1" t="inlineStr"><is><t>kept</t></is></c><c r="B1"><v>3</v></c></row>'
    core = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"
    write(folder + "/missing-optional-parts.xlsx",
          sheets_package([("Daten", rows, "", None)],
                         root_extra=[("rId2", core.rsplit("/", 1)[0], "core-properties", "docProps/core.xml")],
                         extra_rels=[("rId5", R, "connections", "connections.xml")],
                         extra_types=[("/xl/connections.xml", SML + "connections+xml"),
                                      ("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml")]))


def lower_case_refs(folder):
    rows = ('<row r="1"><c r="a1"><v>7</v></c><c r="b1" t="inlineStr"><is><t>low</t></is></c></row>'
            '<row r="2"><c r="aa2"><v>8</v></c><c r="Ab2"><v>9</v></c></row>')
    write(folder + "/lower-case-refs.xlsx", sheets_package([("Klein", rows, "", None)]))


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    localised_normal_style(out)
    elementtree_prefixed(out)
    style_index_past_end(out)
    formula_text_results(out)
    pivot_cache_without_records(out)
    external_links(out)
    data_connection(out)
    utf16_parts(out)
    text_edges(out)
    header_picture_and_notes(out)
    missing_optional_parts(out)
    lower_case_refs(out)
