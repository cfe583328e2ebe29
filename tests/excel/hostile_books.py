#!/usr/bin/env python3
"""Writes into a folder the hostile workbooks an export may be asked to append
to: each a few kilobytes to a megabyte of file that unpacks into millions of
elements, runs, fonts or hundreds of megabytes of bytes. Every part is
streamed through one writer, never whole in memory.

  vml.xlsx        a VML drawing of 3,000,000 elements
  deep.xlsx       a VML drawing nested 1,000,000 levels deep
  pivot.xlsx      a pivot cache definition of 3,000,000 elements
  link.xlsx       an external link of 500,000 rows of cached cells
  runs.xlsx       one shared string of 1,000,000 rich-text runs
  rich.xlsx       50,000 shared strings of three runs each (no hostile one:
                  a report's)
  fonts.xlsx      a style sheet of 1,000,000 fonts
  wide.xlsx       an extension entry of 1,900,000 elements in a file of a
                  megabyte (an incompressible kept part), under the count
                  of kept elements such a file allows
  declared.xlsx   a drawing of three images whose ZIP headers declare 2 GB
                  each, holding a few bytes
  zeros.xlsx      a drawing of one image of 300 MiB of zeros
  sheet.xlsx      a sheet whose ZIP headers declare 4294967280 bytes

Run: python3 hostile_books.py FOLDER
"""
import os
import random
import struct
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "xlsx"))
from xlsx_package import DECL, MAIN, REL, SML, XDR, content_types, rels  # noqa: E402

DATE = (2024, 1, 1, 0, 0, 0)
CHUNK = 100_000


def book(sheet='<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>', sheet_rels=(),
         book_xml="", book_rels=(), defaults=(), overrides=()):
    """The parts of a workbook of one sheet "Data" whose worksheet element
    holds sheet (with the relationship namespace declared), and whose workbook
    element holds book_xml after its sheets."""
    parts = {
        "[Content_Types].xml": content_types(defaults, overrides),
        "_rels/.rels": rels(("rId1", REL + "/officeDocument", "xl/workbook.xml")),
        "xl/workbook.xml": DECL + f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets>'
                                  f'<sheet name="Data" sheetId="1" r:id="rId1"/></sheets>{book_xml}</workbook>',
        "xl/_rels/workbook.xml.rels": rels(("rId1", REL + "/worksheet", "worksheets/sheet1.xml"), *book_rels),
        "xl/worksheets/sheet1.xml": DECL + f'<worksheet xmlns="{MAIN}" xmlns:r="{REL}">{sheet}</worksheet>',
    }
    if sheet_rels:
        parts["xl/worksheets/_rels/sheet1.xml.rels"] = rels(*sheet_rels)
    return parts


def write(path, parts, repeated=()):
    """The parts (name -> text or bytes), then each (name, pieces) of repeated:
    each (piece, count) of pieces, the piece count times (count None: the
    texts piece gives, in turn), streamed."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, data in parts.items():
            z.writestr(zipfile.ZipInfo(name, DATE), data, zipfile.ZIP_DEFLATED)
        for name, pieces in repeated:
            info = zipfile.ZipInfo(name, DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            with z.open(info, "w") as part:
                for piece, count in pieces:
                    if count is None:  # pieces of their own, from a generator
                        for text in piece:
                            part.write(text.encode())
                        continue
                    piece = piece.encode() if isinstance(piece, str) else piece
                    per = max(CHUNK // max(len(piece), 1), 1)
                    block = piece * per
                    for _ in range(count // per):
                        part.write(block)
                    part.write(piece * (count % per))


def once(head, item, count, tail):
    """The pieces of a part: head, item count times, tail."""
    return [(head, 1), (item, count), (tail, 1)]


def declare_size(path, names, size):
    """Sets the uncompressed size both headers of each named entry declare."""
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        end = data.rfind(b"PK\x05\x06")
        count, _, offset = struct.unpack_from("<HII", data, end + 10)
        for _ in range(count):
            name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, offset + 28)
            name = data[offset + 46:offset + 46 + name_len].decode()
            if name in names:
                struct.pack_into("<I", data, offset + 24, size)
                local = struct.unpack_from("<I", data, offset + 42)[0]
                struct.pack_into("<I", data, local + 22, size)
            offset += 46 + name_len + extra_len + comment_len
        f.seek(0)
        f.write(data)


def drawing_book(images):
    """A sheet whose drawing refers to the images (name -> bytes)."""
    parts = book('<sheetData/><drawing r:id="rId1"/>',
                 (("rId1", REL + "/drawing", "../drawings/drawing1.xml"),),
                 defaults=(("png", "image/png"),),
                 overrides=(("/xl/drawings/drawing1.xml", "application/vnd.openxmlformats-officedocument.drawing+xml"),))
    parts["xl/drawings/drawing1.xml"] = DECL + f'<xdr:wsDr xmlns:xdr="{XDR}"/>'
    parts["xl/drawings/_rels/drawing1.xml.rels"] = rels(
        *((f"rId{i + 1}", REL + "/image", "../media/" + name) for i, name in enumerate(images)))
    return parts


def main(folder):
    os.makedirs(folder, exist_ok=True)
    out = lambda name: os.path.join(folder, name)  # noqa: E731

    vml = book('<sheetData/><legacyDrawing r:id="rId1"/>', (("rId1", REL + "/vmlDrawing", "../drawings/vmlDrawing1.vml"),),
               defaults=(("vml", "application/vnd.openxmlformats-officedocument.vmlDrawing"),))
    write(out("vml.xlsx"), vml,
          [("xl/drawings/vmlDrawing1.vml", once('<xml xmlns:v="urn:schemas-microsoft-com:vml">', "<v:a/>", 3_000_000,
                                                "</xml>"))])

    write(out("deep.xlsx"), vml,
          [("xl/drawings/vmlDrawing1.vml", [('<xml xmlns:v="urn:schemas-microsoft-com:vml">', 1), ("<v:a>", 1_000_000),
                                            ("</v:a>", 1_000_000), ("</xml>", 1)])])

    write(out("pivot.xlsx"),
          book(book_xml='<pivotCaches><pivotCache cacheId="1" r:id="rId2"/></pivotCaches>',
               book_rels=(("rId2", REL + "/pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml"),),
               overrides=(("/xl/pivotCache/pivotCacheDefinition1.xml", SML + "pivotCacheDefinition+xml"),)),
          [("xl/pivotCache/pivotCacheDefinition1.xml",
            once(DECL + f'<pivotCacheDefinition xmlns="{MAIN}"><cacheFields>', "<a/>", 3_000_000,
                 "</cacheFields></pivotCacheDefinition>"))])

    write(out("link.xlsx"),
          book(book_xml='<externalReferences><externalReference r:id="rId2"/></externalReferences>',
               book_rels=(("rId2", REL + "/externalLink", "externalLinks/externalLink1.xml"),),
               overrides=(("/xl/externalLinks/externalLink1.xml", SML + "externalLink+xml"),)),
          [("xl/externalLinks/externalLink1.xml",
            once(DECL + f'<externalLink xmlns="{MAIN}"><externalBook><sheetNames><sheetName val="S"/></sheetNames>'
                 '<sheetDataSet><sheetData sheetId="0">',
                 '<row r="1"><cell r="A1"><v>1</v></cell></row>', 500_000,
                 "</sheetData></sheetDataSet></externalBook></externalLink>"))])

    write(out("runs.xlsx"),
          book('<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>',
               book_rels=(("rId2", REL + "/sharedStrings", "sharedStrings.xml"),),
               overrides=(("/xl/sharedStrings.xml", SML + "sharedStrings+xml"),)),
          [("xl/sharedStrings.xml", once(DECL + f'<sst xmlns="{MAIN}" count="1" uniqueCount="1"><si>',
                                         "<r><rPr><b/></rPr><t>x</t></r>", 1_000_000, "</si></sst>"))])

    # What a report writes: many strings of a few runs each. Their runs are
    # many more than one string's, but never all held at once.
    rich = (f"<si><r><rPr><b/></rPr><t>Item {i}</t></r><r><t> costs </t></r><r><rPr><i/></rPr><t>{i * 7 % 1000}</t></r>"
            "</si>" for i in range(50_000))
    write(out("rich.xlsx"),
          book('<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>',
               book_rels=(("rId2", REL + "/sharedStrings", "sharedStrings.xml"),),
               overrides=(("/xl/sharedStrings.xml", SML + "sharedStrings+xml"),)),
          [("xl/sharedStrings.xml", [(DECL + f'<sst xmlns="{MAIN}">', 1), (rich, None), ("</sst>", 1)])])

    write(out("fonts.xlsx"),
          book(book_rels=(("rId2", REL + "/styles", "styles.xml"),),
               overrides=(("/xl/styles.xml", SML + "styles+xml"),)),
          [("xl/styles.xml", once(DECL + f'<styleSheet xmlns="{MAIN}"><fonts>', "<font><b/></font>", 1_000_000,
                                  '</fonts><cellXfs count="1"><xf/></cellXfs></styleSheet>'))])

    # A megabyte the deflate can not pack, kept as a part nobody reads.
    noise = random.Random(1).randbytes(1 << 20)
    wide = book(sheet_rels=(("rId1", REL + "/image", "../media/noise.png"),), defaults=(("png", "image/png"),))
    del wide["xl/worksheets/sheet1.xml"]
    wide["xl/media/noise.png"] = noise
    write(out("wide.xlsx"), wide,
          [("xl/worksheets/sheet1.xml",
            once(DECL + f'<worksheet xmlns="{MAIN}" xmlns:r="{REL}"><sheetData/><extLst><ext uri="{{W}}">', "<a/>",
                 1_900_000, "</ext></extLst></worksheet>"))])
    del wide

    images = ("image1.png", "image2.png", "image3.png")
    declared = drawing_book(images)
    for name in images:
        declared["xl/media/" + name] = b"\x89PNG\r\n\x1a\n" + name.encode()
    write(out("declared.xlsx"), declared)
    declare_size(out("declared.xlsx"), {"xl/media/" + name for name in images}, 0x80000000)

    write(out("sheet.xlsx"), book())
    declare_size(out("sheet.xlsx"), {"xl/worksheets/sheet1.xml"}, 0xFFFFFFF0)

    write(out("zeros.xlsx"), drawing_book(("image1.png",)), [("xl/media/image1.png", [(b"\0" * 4096, 300 * 256)])])


if __name__ == "__main__":
    main(sys.argv[1])
