#!/usr/bin/env python3
"""Writes into a folder workbooks in shapes Excel itself writes, at Excel's
own limits or past a common habit, that an export may be asked to append to:

  borders.xlsx   a style sheet of 64,000 borders
  fonts.xlsx     a style sheet of 64,000 fonts
  styles.xlsx    a style sheet of 64,000 cell formats and 64,000 cell
                 style formats, NAMED of them (64,000 unless given) named
                 cell styles
  notes.xlsx     30,000 cell notes: the comments part and its legacy VML
                 drawing
  image.xlsx     one 34 MB BMP image that deflates into a few kilobytes

Run: python3 excel_shaped_books.py FOLDER [NAMED]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "xlsx"))
from hostile_books import book, drawing_book, once, write  # noqa: E402
from xlsx_package import DECL, MAIN, REL, SML  # noqa: E402

LIMIT = 64_000
NOTES = 30_000
STYLES = {"book_rels": (("rId2", REL + "/styles", "styles.xml"),),
          "overrides": (("/xl/styles.xml", SML + "styles+xml"),)}
STYLE_HEAD = (DECL + f'<styleSheet xmlns="{MAIN}" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"'
              ' xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" mc:Ignorable="x14ac">')
FONT = ('<font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>')
FILLS = '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
BORDER = ('<border><left style="thin"><color indexed="64"/></left><right style="thin"><color indexed="64"/></right>'
          '<top style="thin"><color indexed="64"/></top><bottom style="thin"><color indexed="64"/></bottom>'
          '<diagonal/></border>')
XF = '<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
STYLE_XF = '<xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>'


def style_sheet(fonts=1, borders=1, xfs=1):
    """The pieces of a style sheet of that many fonts, borders and cell
    formats, each as Excel writes its first."""
    return [(STYLE_HEAD + f'<fonts count="{fonts}" x14ac:knownFonts="1">', 1), (FONT, fonts),
            (f'</fonts>{FILLS}<borders count="{borders}">', 1), (BORDER, borders),
            (f'</borders><cellStyleXfs count="1">{STYLE_XF}</cellStyleXfs><cellXfs count="{xfs}">', 1), (XF, xfs),
            ('</cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
             '<dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium2"'
             ' defaultPivotStyle="PivotStyleLight16"/></styleSheet>', 1)]


def named_styles(named):
    """A style sheet of LIMIT cell formats and LIMIT cell style formats, as
    many as Excel holds, named of the latter named cell styles."""
    def styles():
        yield '<cellStyles count="%d"><cellStyle name="Normal" xfId="0" builtinId="0"/>' % named
        for i in range(1, named):
            yield f'<cellStyle name="Style {i}" xfId="{i}"/>'
        yield "</cellStyles>"
    return [(STYLE_HEAD + f'<fonts count="1" x14ac:knownFonts="1">{FONT}</fonts>{FILLS}'
             f'<borders count="1">{BORDER}</borders><cellStyleXfs count="{LIMIT}">', 1), (STYLE_XF, LIMIT),
            (f'</cellStyleXfs><cellXfs count="{LIMIT}">', 1),
            ((f'<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="{i}"/>' for i in range(LIMIT)), None),
            ("</cellXfs>", 1), (styles(), None),
            ('<dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium2"'
             ' defaultPivotStyle="PivotStyleLight16"/></styleSheet>', 1)]


def column(index):
    name = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        name = chr(65 + rest) + name
    return name


def notes():
    """The parts of a sheet of NOTES notes, one a cell of 100 rows by 300
    columns, as Excel writes them: the comments part and its VML drawing."""
    cells = [(r, c) for r in range(100) for c in range(NOTES // 100)]
    parts = book('<sheetData/><legacyDrawing r:id="rId2"/>',
                 (("rId1", REL + "/comments", "../comments1.xml"),
                  ("rId2", REL + "/vmlDrawing", "../drawings/vmlDrawing1.vml")),
                 defaults=(("vml", "application/vnd.openxmlformats-officedocument.vmlDrawing"),),
                 overrides=(("/xl/comments1.xml", SML + "comments+xml"),))
    comments = (f'<comment ref="{column(c)}{r + 1}" authorId="0" shapeId="0"><text><r><rPr><b/><sz val="9"/>'
                '<color indexed="81"/><rFont val="Tahoma"/><family val="2"/></rPr><t>Author:</t></r><r><rPr><sz val="9"/>'
                f'<color indexed="81"/><rFont val="Tahoma"/><family val="2"/></rPr><t xml:space="preserve">\nNote {r}, {c}'
                '</t></r></text></comment>' for r, c in cells)
    shapes = (f'<v:shape id="_x0000_s{1025 + i}" type="#_x0000_t202" style=\'position:absolute;margin-left:59.25pt;'
              f'margin-top:1.5pt;width:108pt;height:59.25pt;z-index:{i + 1};visibility:hidden\' fillcolor="#ffffe1"'
              ' o:insetmode="auto"><v:fill color2="#ffffe1"/><v:shadow on="t" color="black" obscured="t"/>'
              '<v:path o:connecttype="none"/><v:textbox style=\'mso-direction-alt:auto\'><div style=\'text-align:left\'>'
              '</div></v:textbox><x:ClientData ObjectType="Note"><x:MoveWithCells/><x:SizeWithCells/>'
              f'<x:Anchor>{c + 1}, 15, {r}, 2, {c + 3}, 15, {r + 4}, 4</x:Anchor><x:AutoFill>False</x:AutoFill>'
              f'<x:Row>{r}</x:Row><x:Column>{c}</x:Column></x:ClientData></v:shape>'
              for i, (r, c) in enumerate(cells))
    vml_head = ('<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office"'
                ' xmlns:x="urn:schemas-microsoft-com:office:excel"><o:shapelayout v:ext="edit"><o:idmap v:ext="edit"'
                ' data="1"/></o:shapelayout><v:shapetype id="_x0000_t202" coordsize="21600,21600" o:spt="202"'
                ' path="m,l,21600r21600,l21600,xe"><v:stroke joinstyle="miter"/><v:path gradientshapeok="t"'
                ' o:connecttype="rect"/></v:shapetype>')
    return parts, [
        ("xl/comments1.xml", [(DECL + f'<comments xmlns="{MAIN}"><authors><author>Author</author></authors>'
                                      "<commentList>", 1), (comments, None), ("</commentList></comments>", 1)]),
        ("xl/drawings/vmlDrawing1.vml", [(vml_head, 1), (shapes, None), ("</xml>", 1)])]


def bmp(width, height):
    """The pieces of a 24-bit BMP of one colour, width by height."""
    row = width * 3
    size = 54 + row * height
    header = (b"BM" + size.to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little") + (40).to_bytes(4, "little")
              + width.to_bytes(4, "little") + height.to_bytes(4, "little") + (1).to_bytes(2, "little")
              + (24).to_bytes(2, "little") + bytes(4) + (row * height).to_bytes(4, "little") + bytes(16))
    return [(header, 1), (b"\xff\xc0\x80" * width, height)]


def main(folder, named):
    os.makedirs(folder, exist_ok=True)
    out = lambda name: os.path.join(folder, name)  # noqa: E731
    write(out("borders.xlsx"), book(**STYLES), [("xl/styles.xml", style_sheet(borders=LIMIT))])
    write(out("fonts.xlsx"), book(**STYLES), [("xl/styles.xml", style_sheet(fonts=LIMIT))])
    write(out("styles.xlsx"), book(**STYLES), [("xl/styles.xml", named_styles(named))])
    parts, repeated = notes()
    write(out("notes.xlsx"), parts, repeated)
    image = drawing_book(("image1.bmp",))
    image["[Content_Types].xml"] = image["[Content_Types].xml"].replace(
        'Extension="png" ContentType="image/png"', 'Extension="bmp" ContentType="image/bmp"')
    image["xl/drawings/_rels/drawing1.xml.rels"] = image["xl/drawings/_rels/drawing1.xml.rels"].replace(
        "image1.png", "image1.bmp")
    write(out("image.xlsx"), image, [("xl/media/image1.bmp", bmp(4000, 2900))])


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else LIMIT)
