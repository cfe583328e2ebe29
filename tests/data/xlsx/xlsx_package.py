"""What the fixture scripts beside it share: the namespaces of a workbook
package, its relationships parts, and writing the parts as a ZIP archive with
fixed dates, so that a script run again writes the same bytes."""
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
X14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"
XM = "http://schemas.microsoft.com/office/excel/2006/main"
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
SML = "application/vnd.openxmlformats-officedocument.spreadsheetml."


def rels(*items):
    """A relationships part of (Id, Type, Target) triples."""
    return DECL + f'<Relationships xmlns="{PKG}">' + "".join(
        f'<Relationship Id="{i}" Type="{t}" Target="{g}"/>' for i, t, g in items) + "</Relationships>"


def content_types(defaults=(), overrides=()):
    """A content-types part: the Defaults of rels and xml, then the
    (Extension, ContentType) pairs given, the Overrides of the workbook and
    its first sheet, then the (PartName, ContentType) pairs given."""
    types = ('<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             + "".join(f'<Default Extension="{e}" ContentType="{t}"/>' for e, t in defaults)
             + f'<Override PartName="/xl/workbook.xml" ContentType="{SML}sheet.main+xml"/>'
             f'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{SML}worksheet+xml"/>'
             + "".join(f'<Override PartName="{n}" ContentType="{t}"/>' for n, t in overrides))
    return DECL + f'<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">{types}</Types>'


def one_sheet(sheet, sheet_rels, defaults=(), overrides=(), others=()):
    """The parts of a workbook of one sheet "Data" (xl/worksheets/sheet1.xml,
    the text given, with its relationships, (Id, Type, Target) triples): the
    content types with the Defaults of rels and xml, then the (Extension,
    ContentType) pairs given, the Overrides of the workbook and the sheet,
    then the (PartName, ContentType) pairs given; the other parts, (name, data)
    pairs, last."""
    return {
        "[Content_Types].xml": content_types(defaults, overrides),
        "_rels/.rels": rels(("rId1", REL + "/officeDocument", "xl/workbook.xml")),
        "xl/workbook.xml":
            DECL + f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/>'
            '</sheets></workbook>',
        "xl/_rels/workbook.xml.rels": rels(("rId1", REL + "/worksheet", "worksheets/sheet1.xml")),
        "xl/worksheets/sheet1.xml": sheet,
        "xl/worksheets/_rels/sheet1.xml.rels": rels(*sheet_rels),
        **dict(others),
    }


def write(path, parts):
    """The parts (name -> text or bytes) as a package, in the dict's order."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data, zipfile.ZIP_DEFLATED)


def write_repeated(path, parts, name, head, item, count, tail):
    """The parts (name -> text) as a package compressed hardest, then the part
    name: head, item count times and tail (bytes), streamed into the archive,
    never whole in memory."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for n, data in parts.items():
            z.writestr(zipfile.ZipInfo(n, (2024, 1, 1, 0, 0, 0)), data, zipfile.ZIP_DEFLATED)
        info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        with z.open(info, "w") as part:
            part.write(head)
            chunk = 100_000
            block = item * chunk
            for _ in range(count // chunk):
                part.write(block)
            part.write(item * (count % chunk))
            part.write(tail)
