#!/usr/bin/python3
"""Writes a workbook with many sheets, to measure what the sheet count alone
costs when a workbook is loaded and saved (bench/ManySheetsBench.cpp).

    make_many_sheets.py xlsx|xls COUNT OUT [--cell] [--shared-part]

Every sheet is empty, or with --cell holds the number 1 in A1. An XLSX gets one
worksheet part per sheet, or with --shared-part every sheet's relationship
names the same part (a small file that names very many sheets). An XLS is a
BIFF8 workbook stream with one BOUNDSHEET record and one worksheet substream per
sheet, in a version 3 compound file written here (no library writes one)."""
import struct
import sys
import zipfile

NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_PR = "http://schemas.openxmlformats.org/package/2006/relationships"
NS_CT = "http://schemas.openxmlformats.org/package/2006/content-types"
REL_WS = NS_R + "/worksheet"
CT_WS = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"
CT_WB = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"


def sheet_xml(cell):
    data = '<row r="1"><c r="A1"><v>1</v></c></row>' if cell else ""
    return '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (NS, data)


def write_xlsx(count, out, cell, shared):
    parts = 1 if shared else count
    ct = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Types xmlns="%s">' % NS_CT,
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>',
          '<Default Extension="xml" ContentType="application/xml"/>',
          '<Override PartName="/xl/workbook.xml" ContentType="%s"/>' % CT_WB]
    ct += ['<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="%s"/>' % (i + 1, CT_WS) for i in range(parts)]
    ct.append("</Types>")
    wb = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<workbook xmlns="%s" xmlns:r="%s"><sheets>' % (NS, NS_R)]
    wb += ['<sheet name="Sheet%d" sheetId="%d" r:id="rId%d"/>' % (i + 1, i + 1, i + 1) for i in range(count)]
    wb.append("</sheets></workbook>")
    rels = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="%s">' % NS_PR]
    rels += ['<Relationship Id="rId%d" Type="%s" Target="worksheets/sheet%d.xml"/>' % (i + 1, REL_WS, 1 if shared else i + 1)
             for i in range(count)]
    rels.append("</Relationships>")
    root_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="%s">'
                 '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % (NS_PR, NS_R))
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", "".join(ct))
        z.writestr("_rels/.rels", root_rels)
        z.writestr("xl/workbook.xml", "".join(wb))
        z.writestr("xl/_rels/workbook.xml.rels", "".join(rels))
        body = sheet_xml(cell)
        for i in range(parts):
            z.writestr("xl/worksheets/sheet%d.xml" % (i + 1), body)


def rec(rid, data=b""):
    return struct.pack("<HH", rid, len(data)) + data


def bof(kind):
    return rec(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 6))


def font(name="Arial"):
    return rec(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) +
               struct.pack("<BB", len(name), 0) + name.encode("latin-1"))


def xf(style):
    kind = 0xFFF5 if style else 0x0001
    return rec(0x00E0, struct.pack("<HHHBBBBIIH", 0, 0, kind, 0x20, 0, 0, 0 if style else 0xF8, 0, 0, 0x20C0))


def biff_stream(count, cell):
    head = bof(0x0005) + rec(0x0042, struct.pack("<H", 1200))
    head += rec(0x003D, struct.pack("<HHHHHHHHH", 0, 0, 0x4000, 0x2000, 0x38, 0, 0, 1, 0x258))
    head += b"".join(font() for _ in range(4))
    head += b"".join(xf(i < 15) for i in range(16))
    head += rec(0x0293, struct.pack("<HBB", 0x8000, 0, 0xFF))
    names = [("Sheet%d" % (i + 1)).encode("latin-1") for i in range(count)]
    bound_len = sum(4 + 8 + len(n) for n in names)
    tail = rec(0x000A)
    sheets = []
    for i in range(count):
        s = bof(0x0010)
        if cell:
            s += rec(0x0200, struct.pack("<IIHHH", 0, 1, 0, 1, 0))
            s += rec(0x0203, struct.pack("<HHHd", 0, 0, 15, 1.0))
        else:
            s += rec(0x0200, struct.pack("<IIHHH", 0, 0, 0, 0, 0))
        s += rec(0x023E, struct.pack("<HHHHHHHHH", 0x06B6, 0, 0, 0x40, 0, 0, 0, 0, 0))
        s += rec(0x000A)
        sheets.append(s)
    pos = len(head) + bound_len + len(tail)
    bound = []
    for name, s in zip(names, sheets):
        bound.append(rec(0x0085, struct.pack("<IBBBB", pos, 0, 0, len(name), 0) + name))
        pos += len(s)
    return head + b"".join(bound) + tail + b"".join(sheets)


def cfb(stream):
    """A version 3 compound file holding one stream "Workbook" in regular sectors."""
    SEC = 512
    FREE, END, FATSECT, DIFSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC
    if len(stream) < 4096:  # below the mini-stream cutoff: pad after the last EOF
        stream = stream + b"\0" * (4096 - len(stream))
    data_secs = (len(stream) + SEC - 1) // SEC
    fat_secs = difat_secs = 0
    while True:
        total = data_secs + 1 + fat_secs + difat_secs
        need_fat = (total + 127) // 128
        need_difat = max(0, (need_fat - 109 + 126) // 127)
        if need_fat == fat_secs and need_difat == difat_secs:
            break
        fat_secs, difat_secs = need_fat, need_difat
    dir_sec = data_secs
    fat_start = dir_sec + 1
    difat_start = fat_start + fat_secs
    fat = [FREE] * (fat_secs * 128)
    for i in range(data_secs):
        fat[i] = i + 1 if i + 1 < data_secs else END
    fat[dir_sec] = END
    for i in range(fat_secs):
        fat[fat_start + i] = FATSECT
    for i in range(difat_secs):
        fat[difat_start + i] = DIFSECT
    fat_ids = list(range(fat_start, fat_start + fat_secs))
    header = bytearray(SEC)
    header[0:8] = bytes.fromhex("D0CF11E0A1B11AE1")
    struct.pack_into("<HHHHH", header, 24, 0x3E, 3, 0xFFFE, 9, 6)
    struct.pack_into("<IIIIIIII", header, 44, fat_secs, dir_sec, 0, 4096, END, 0,
                     difat_start if difat_secs else END, difat_secs)
    first = fat_ids[:109] + [FREE] * (109 - len(fat_ids[:109]))
    struct.pack_into("<109I", header, 76, *first)

    def entry(name, kind, color, left, right, child, start, size):
        e = bytearray(128)
        n = name.encode("utf-16-le")
        e[0:len(n)] = n
        struct.pack_into("<HBB", e, 64, len(n) + 2, kind, color)
        struct.pack_into("<III", e, 68, left, right, child)
        struct.pack_into("<II", e, 116, start, size)
        return bytes(e)
    directory = (entry("Root Entry", 5, 1, FREE, FREE, 1, END, 0) +
                 entry("Workbook", 2, 1, FREE, FREE, FREE, 0, len(stream)) +
                 entry("", 0, 0, FREE, FREE, FREE, 0, 0) * 2)
    out = [bytes(header), stream + b"\0" * (data_secs * SEC - len(stream)), directory,
           struct.pack("<%dI" % len(fat), *fat)]
    rest = fat_ids[109:]
    for d in range(difat_secs):
        chunk = rest[d * 127:(d + 1) * 127]
        chunk += [FREE] * (127 - len(chunk))
        nxt = difat_start + d + 1 if d + 1 < difat_secs else END
        out.append(struct.pack("<128I", *(chunk + [nxt])))
    return b"".join(out)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    flags = [a for a in sys.argv[1:] if a.startswith("--")]
    if len(args) != 3 or args[0] not in ("xlsx", "xls") or set(flags) - {"--cell", "--shared-part"}:
        sys.exit(__doc__)
    kind, count, out = args[0], int(args[1]), args[2]
    if kind == "xlsx":
        write_xlsx(count, out, "--cell" in flags, "--shared-part" in flags)
    else:
        with open(out, "wb") as f:
            f.write(cfb(biff_stream(count, "--cell" in flags)))


if __name__ == "__main__":
    main()
