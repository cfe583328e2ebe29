#!/usr/bin/python3
"""Makes the XLS fixtures of this folder that take an added sheet in the
tests (tests/xls/ReaderTest.cpp): workbooks that load, in shapes whose copy
with one more sheet went wrong. Some are xlwt workbooks cut short, the others
are built record by record. Run once; the output is committed.

    /usr/bin/python3 tests/data/xls/make_added_sheet_fixtures.py"""
import os
import struct
import sys

import xlwt


HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_fixtures import BOF, BOUNDSHEET, CONTINUE, EOF, EXTSST, NUMBER, LABELSST, SST, XF, DIMENSIONS, WINDOW2  # noqa: E402
from make_fixtures import d, l, plain, w, xlwt_book  # noqa: E402
from make_fixtures import find, sheet_range  # noqa: E402

FONT, STYLE, CODEPAGE = 0x0031, 0x0293, 0x0042
CHART_BOF = w(0x0600) + w(0x0020) + w(0x10D3) + w(0x07CC) + l(0xC1) + l(6)


# xlwt's plain book with 300 more rows on "After", numbers and texts of
# their own: its stream, and the shared strings in its globals, outgrow 4 KB.
def filled(book):
    plain(book)
    after = book.get_sheet(1)
    for r in range(3, 303):
        after.write(r, 0, r + 1)
        after.write(r, 1, "text of row %d" % r)


def book():
    """The records of the filled xlwt book, without the zeros that pad its stream."""
    recs = xlwt_book(filled)
    while recs and recs[-1] == [0, b""]:
        recs.pop()
    return recs


def starts(records):
    """Index of each top-level BOF, of substreams cut short too."""
    out, depth = [], 0
    for i, (rid, _) in enumerate(records):
        if rid == BOF:
            if depth == 0:
                out.append(i)
            depth += 1
        elif rid == EOF:
            depth -= 1
    return out


def compound_file(stream):
    """A version 3 compound file holding the stream "Workbook" in regular
    sectors (it is 4 KB at least), its size the stream's own: xlwt's pads the
    stream with zeros and counts them in, so that a cut stream would not end
    where its records end. One FAT sector is enough for these files."""
    SEC, FREE, END, FATSECT = 512, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
    assert len(stream) >= 4096
    data_secs = (len(stream) + SEC - 1) // SEC
    assert data_secs + 2 <= 128
    dir_sec, fat_sec = data_secs, data_secs + 1
    fat = [FREE] * 128
    for i in range(data_secs):
        fat[i] = i + 1 if i + 1 < data_secs else END
    fat[dir_sec], fat[fat_sec] = END, FATSECT
    header = bytearray(SEC)
    header[0:8] = bytes.fromhex("D0CF11E0A1B11AE1")
    struct.pack_into("<HHHHH", header, 24, 0x3E, 3, 0xFFFE, 9, 6)
    struct.pack_into("<IIIIIIII", header, 44, 1, dir_sec, 0, 4096, END, 0, END, 0)
    struct.pack_into("<109I", header, 76, fat_sec, *([FREE] * 108))

    def entry(name, kind, child, start, size):
        e = bytearray(128)
        n = name.encode("utf-16-le")
        e[0:len(n)] = n
        struct.pack_into("<HBB", e, 64, len(n) + 2 if name else 0, kind, 1)
        struct.pack_into("<III", e, 68, FREE, FREE, child)
        struct.pack_into("<II", e, 116, start, size)
        return bytes(e)
    directory = (entry("Root Entry", 5, 1, END, 0) + entry("Workbook", 2, FREE, 0, len(stream)) +
                 entry("", 0, FREE, 0, 0) * 2)
    return b"".join([bytes(header), stream + bytes(data_secs * SEC - len(stream)), directory,
                     struct.pack("<128I", *fat)])


def save(name, records):
    """The records in a compound file; each BOUNDSHEET points at its sheet's
    BOF, those with no substream at the globals."""
    offsets, pos = [], 0
    for rid, data in records:
        offsets.append(pos)
        pos += 4 + len(data)
    sheets = [offsets[i] for i in starts(records)[1:]]
    entries = [rec for rec in records if rec[0] == BOUNDSHEET]
    for entry, at in zip(entries, sheets + [0] * len(entries)):
        entry[1] = l(at) + entry[1][4:]
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(compound_file(b"".join(w(rid) + w(len(data)) + data for rid, data in records)))


def boundsheet(name, kind=0):
    text = name.encode("utf-16-le")
    return [BOUNDSHEET, l(0) + bytes([0, kind, len(name), 1]) + text]


# The records of a small line chart, its EOF left out.
def chart_body():
    body = [[0x1002, l(0) + l(0) + l(0x01DC0000) + l(0x012C0000)],  # CHART
            [0x1033, b""],
            [0x1003, w(1) + w(1) + w(3) + w(3) + w(1) + w(0)],  # SERIES
            [0x1033, b""],
            [0x1006, w(0xFFFF) + w(0) + w(0) + w(0)],  # DATAFORMAT
            [0x1033, b""],
            [0x1007, l(0x000080) + w(0) + w(0) + w(9) + w(0x4D)],  # LINEFORMAT
            [0x1034, b""], [0x1034, b""], [0x1034, b""]]
    return [[BOF, CHART_BOF]] + body


# An embedded chart at the end of the last sheet, the stream ending inside
# it: neither the chart nor its sheet has an EOF.
def chart_cut_embedded():
    recs = book()
    assert recs[-1][0] == EOF
    recs[-1:] = chart_body()
    save("chart-cut-embedded.xls", recs)


# A chart sheet after the worksheets, the stream ending inside it.
def chart_cut_sheet():
    recs = book()
    last = max(i for i, (rid, _) in enumerate(recs) if rid == BOUNDSHEET)
    recs.insert(last + 1, boundsheet("Chart", 2))
    recs += chart_body()
    save("chart-cut-sheet.xls", recs)


# Globals built by hand: one font, the given XFs (the first a style XF),
# the Normal style, the sheets' entries and an SST of one string.
def globals_(xfs, sheets):
    recs = [[BOF, w(0x0600) + w(0x0005) + w(0x10D3) + w(0x07CC) + l(0xC1) + l(6)],
            [CODEPAGE, w(1200)],
            [FONT, w(200) + w(0) + w(0x7FFF) + w(400) + w(0) + bytes(4) + bytes([5, 0]) + b"Arial"]]
    for kind, number_format in xfs:
        recs.append([XF, w(0) + w(number_format) + w(kind) + bytes([0x20, 0, 0, 0]) + l(0) + l(0) + w(0x20C0)])
    recs.append([STYLE, w(0x8000) + bytes([0, 0xFF])])
    recs += [boundsheet(name) for name in sheets]
    recs.append([SST, l(1) + l(1) + w(4) + b"\0" + b"kept"])
    recs.append([EOF, b""])
    return recs


def sheet(cells):
    """A worksheet of cells (row, col, xf, value: a number, or a text for the
    SST's string)."""
    rows = max(r for r, _, _, _ in cells) + 1
    cols = max(c for _, c, _, _ in cells) + 1
    recs = [[BOF, w(0x0600) + w(0x0010) + w(0x10D3) + w(0x07CC) + l(0xC1) + l(6)],
            [DIMENSIONS, l(0) + l(rows) + w(0) + w(cols) + w(0)]]
    for r, c, xf, value in cells:
        if isinstance(value, str):
            recs.append([LABELSST, w(r) + w(c) + w(xf) + l(0)])
        else:
            recs.append([NUMBER, w(r) + w(c) + w(xf) + d(value)])
    recs += [[WINDOW2, w(0x06B6) + w(0) + w(0) + w(0x40) + w(0) + w(0) + w(0) + w(0) + w(0)], [EOF, b""]]
    return recs


# A BIFF8 workbook of three XFs: the style XF 0 and two cell XFs, the second
# with the number format 0.00.
def few_xfs():
    recs = globals_([(0xFFF5, 0), (0x0001, 0), (0x0001, 2)], ["Data"])
    recs += sheet([(0, 0, 1, 2.5), (0, 1, 2, 7.0), (1, 0, 1, "kept")] + [(r, 0, 1, r) for r in range(2, 300)])
    save("few-xfs.xls", recs)


# Two sheet entries of one name in other letters; only the first has a substream.
def duplicate_sheet_name():
    recs = globals_([(0xFFF5, 0)] * 15 + [(0x0001, 0)], ["\u00dcbersicht", "\u00fcBERSICHT"])
    recs += sheet([(r, 0, 15, r) for r in range(300)])
    save("duplicate-sheet-name.xls", recs)


# xlwt's globals cut before their EOF: the stream ends after the SST, with
# the sheets named but none of them there.
def globals_cut():
    recs = book()
    end = next(i for i, (rid, _) in enumerate(recs) if rid == EOF)
    assert recs[end - 1][0] in (SST, 0x00FF)
    del recs[end:]
    save("globals-cut.xls", recs)


def frt(rid):
    """The header that records of Excel 2007 and later begin with."""
    return w(rid) + w(0) + bytes(8)


def xf_checksum(xf_records):
    """The checksum of the XF records' data that XFCRC holds (a CRC of
    polynomial 0xAF, started at 0)."""
    cache = []
    for index in range(256):
        value = index << 24
        for _ in range(8):
            value = ((value << 1) ^ 0xAF if value & 0x80000000 else value << 1) & 0xFFFFFFFF
        cache.append(value)
    crc = 0
    for data in xf_records:
        for byte in data:
            crc = ((crc << 8) & 0xFFFFFFFF) ^ cache[(crc >> 24) ^ byte]
    return crc


def wide(text):
    return w(len(text)) + text.encode("utf-16-le")


# The filled xlwt book with the records Excel 2007 and later add to an XLS:
# cell A3 of "Data" (yellow in the palette, XF 18) has the colour 12AB34 in
# its XFEXT, after the XFCRC of the XFs; a DXF; the Normal style's STYLEEXT;
# the table styles; a custom view (USERBVIEW, its active sheet "After", the
# second tab; each sheet's settings of it between USERSVIEWBEGIN, which names
# the sheet's tab, and USERSVIEWEND); the read-only recommendation of
# FILESHARING; MTRSETTINGS, FORCEFULLCALCULATION, BOOKEXT, THEME (the
# built-in one, by its version) and COMPAT12.
def newer_excel_records(name="newer-excel-records.xls", move=lambda recs: None):
    def fill(book):
        filled(book)
        book.get_sheet(0).write(2, 0, "green", xlwt.easyxf("pattern: pattern solid, fore_colour yellow"))
    recs = xlwt_book(fill)
    while recs and recs[-1] == [0, b""]:
        recs.pop()
    guid = bytes(range(0x10, 0x20))
    for tab in (2, 1):
        a, b = sheet_range(recs, tab - 1)
        window = find(recs, WINDOW2, a, b)
        recs[window + 1:window + 1] = [
            [0x01AA, guid + w(tab) + w(0) + l(100) + l(64) + l(3) + l(0) + bytes(16) + d(0) + d(0) + l(0)],
            [0x001D, bytes([3]) + w(0) + w(tab) + w(0) + w(1) + w(0) + w(0) + bytes([tab, tab])],  # SELECTION
            [0x01AB, w(1)],  # USERSVIEWEND
        ]
    a, b = sheet_range(recs, 0)
    xfs = [data for rid, data in recs if rid == XF]
    assert struct.unpack_from("<H", recs[find(recs, LABELSST, a, b, lambda x: x[:4] == w(2) + w(0))][1], 4)[0] == 18
    last_xf = max(i for i, (rid, _) in enumerate(recs) if rid == XF)
    fg_colour = w(4) + w(12) + w(2) + w(0) + bytes([0x12, 0xAB, 0x34, 0xFF])
    recs[last_xf + 1:last_xf + 1] = [
        [0x087C, frt(0x087C) + w(0) + w(len(xfs)) + l(xf_checksum(xfs))],  # XFCRC
        [0x087D, frt(0x087D) + w(0) + w(18) + w(0) + w(1) + fg_colour],  # XFEXT
        [0x088D, frt(0x088D) + w(0) + w(0) + w(0)],  # DXF
    ]
    style = find(recs, STYLE)
    assert recs[style][1] == w(0x8000) + bytes([0, 0xFF])
    recs[style + 1:style + 1] = [
        [0x0892, frt(0x0892) + bytes([1, 0, 0, 0xFF]) + wide("Normal") + w(0) + w(0)],  # STYLEEXT
        [0x088E, frt(0x088E) + l(144) + w(17) + w(17) + "TableStyleMedium9PivotStyleLight16".encode("utf-16-le")],
        [0x01A9, l(0) + w(2) + w(0) + guid + l(0) + l(0) + l(20000) + l(10000) + w(600) + w(0x0038) + w(0) + w(0) +
         w(4) + b"\0" + b"Mine"],  # USERBVIEW
    ]
    write_access = find(recs, 0x005C)
    recs.insert(write_access + 1, [0x005B, w(1) + w(0) + w(7) + b"\0" + b"Strovix"])  # FILESHARING
    last_sheet = max(i for i, (rid, _) in enumerate(recs) if rid == BOUNDSHEET)
    recs[last_sheet + 1:last_sheet + 1] = [
        [0x089A, frt(0x089A) + l(0) + l(0) + l(0)],  # MTRSETTINGS
        [0x08A3, frt(0x08A3) + l(1)],  # FORCEFULLCALCULATION
    ]
    end = find(recs, EOF)
    recs[end:end] = [
        [0x0863, frt(0x0863) + l(20) + l(0x3E)],  # BOOKEXT
        [0x0896, frt(0x0896) + l(124226)],  # THEME
        [0x088C, frt(0x088C) + l(1)],  # COMPAT12
    ]
    move(recs)
    save(name, recs)


# The same book as some producers write it: XFCRC, XFEXT and the custom view
# (USERBVIEW) after the shared strings (the SST with its CONTINUE records, and
# an EXTSST, which xlwt leaves out) instead of among the style records.
def records_after_strings(recs):
    moved = [recs.pop(find(recs, rid)) for rid in (0x087C, 0x087D, 0x01A9)]
    after = find(recs, SST) + 1
    while recs[after][0] == CONTINUE:
        after += 1
    recs[after:after] = [[EXTSST, w(8)]] + moved


# records-after-strings.xls as a program that writes the sheet list anew
# leaves it: the TABID lists the sheets as 1 and 2, the custom view still
# names its active sheet by an id of before (5), which the TABID lacks.
def view_tab_not_listed(recs):
    records_after_strings(recs)
    assert recs[find(recs, 0x013D)][1] == w(1) + w(2)
    view = find(recs, 0x01A9)
    recs[view][1] = recs[view][1][:4] + w(5) + recs[view][1][6:]


# A custom view whose active sheet is the chart sheet "Chart" after the two
# worksheets (tab 3), its settings for the chart sheet at the end of its
# substream.
def custom_view_chart_sheet():
    recs = book()
    guid = bytes(range(0x20, 0x30))
    recs.insert(find(recs, 0x0160), [0x01A9, l(0) + w(3) + w(0) + guid + l(0) + l(0) + l(20000) + l(10000) +
                                      w(600) + w(0x0038) + w(0) + w(0) + w(5) + b"\0" + b"Chart"])  # USERBVIEW
    last = max(i for i, (rid, _) in enumerate(recs) if rid == BOUNDSHEET)
    recs.insert(last + 1, boundsheet("Chart", 2))
    recs[find(recs, 0x013D)][1] = w(1) + w(2) + w(3)  # TABID
    recs += chart_body() + [[0x01AA, guid + l(3) + l(100) + bytes(36)], [0x01AB, w(1)], [EOF, b""]]
    save("custom-view-chart-sheet.xls", recs)


if __name__ == "__main__":
    chart_cut_embedded()
    chart_cut_sheet()
    few_xfs()
    duplicate_sheet_name()
    globals_cut()
    newer_excel_records()
    newer_excel_records("records-after-strings.xls", records_after_strings)
    newer_excel_records("custom-view-tab-not-listed.xls", view_tab_not_listed)
    custom_view_chart_sheet()
