#!/usr/bin/python3
"""Makes the XLS fixtures of this folder: small workbooks written by xlwt (or
SheetJS, for BIFF5) whose records are then changed by hand into the shapes
met in real files that Excel and LibreOffice open. Run once; the output is
committed, so the tests need neither xlwt nor this script.

    /usr/bin/python3 tests/data/xls/make_fixtures.py"""
import io
import os
import struct

import olefile
import xlwt
from xlwt.CompoundDoc import XlsDoc

HERE = os.path.dirname(os.path.abspath(__file__))
SHEETJS_BIFF5 = os.path.join(HERE, "..", "fixtures", "workbooks", "sheetjs-biff5.xls")

BOF, EOF, BOUNDSHEET, CONTINUE = 0x0809, 0x000A, 0x0085, 0x003C
FORMULA, STRING, NUMBER, RK, LABELSST = 0x0006, 0x0207, 0x0203, 0x027E, 0x00FD
SST, EXTSST, XF, FORMAT, NAME, HEADER = 0x00FC, 0x00FF, 0x00E0, 0x041E, 0x0018, 0x0014
DIMENSIONS, WINDOW2, TABLE, FEATHEADR = 0x0200, 0x023E, 0x0236, 0x0867


def w(v):
    return struct.pack("<H", v)


def l(v):
    return struct.pack("<I", v)


def d(v):
    return struct.pack("<d", v)


def parse(stream):
    out, pos = [], 0
    while pos + 4 <= len(stream):
        rid, length = struct.unpack_from("<HH", stream, pos)
        out.append([rid, bytes(stream[pos + 4:pos + 4 + length])])
        pos += 4 + length
    return out


def substreams(records):
    """Index ranges [bof, eof] of the top-level substreams (charts nest)."""
    out, depth, start = [], 0, None
    for i, (rid, data) in enumerate(records):
        if rid in (0x0009, 0x0209, 0x0409, 0x0809):
            if depth == 0:
                start = i
            depth += 1
        elif rid == EOF:
            depth -= 1
            if depth == 0:
                out.append((start, i))
    return out


def serialize(records):
    """The stream, with each BOUNDSHEET pointing at its sheet's BOF."""
    offsets, pos = [], 0
    for rid, data in records:
        offsets.append(pos)
        pos += 4 + len(data)
    starts = [offsets[a] for a, _ in substreams(records)[1:]]
    sheet = 0
    for rec in records:
        if rec[0] == BOUNDSHEET:
            rec[1] = l(starts[sheet]) + rec[1][4:]
            sheet += 1
    return b"".join(w(rid) + w(len(data)) + data for rid, data in records)


def save(name, records, stream_name="Workbook"):
    out = io.BytesIO()
    XlsDoc().save(out, serialize(records))
    data = bytearray(out.getvalue())
    if stream_name != "Workbook":
        # xlwt names the stream "Workbook"; BIFF5 calls it "Book". The
        # directory entry: 64 bytes of name, then its size in bytes.
        at = data.find("Workbook\0".encode("utf-16-le"))
        entry = (stream_name + "\0").encode("utf-16-le")
        data[at:at + 64] = entry + bytes(64 - len(entry))
        data[at + 64:at + 66] = w(len(entry))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(bytes(data))


def xlwt_book(fill):
    book = xlwt.Workbook()
    fill(book)
    out = io.BytesIO()
    book.save(out)
    return parse(olefile.OleFileIO(io.BytesIO(out.getvalue())).openstream("Workbook").read())


def sheet_range(records, index):
    return substreams(records)[index + 1]


def find(records, rid, start=0, stop=None, where=lambda data: True):
    for i in range(start, stop if stop is not None else len(records)):
        if records[i][0] == rid and where(records[i][1]):
            return i
    raise LookupError(hex(rid))


def cell_at(records, row, col):
    return next(i for i, (rid, data) in enumerate(records)
        if rid in (NUMBER, RK, LABELSST, FORMULA, 0x0201) and struct.unpack_from("<HH", data) == (row, col))


def extern_sheet(recs):
    """The index of the globals' EXTERNSHEET record and its entries (SUPBOOK,
    first and last sheet)."""
    at = find(recs, 0x0017, 0, substreams(recs)[0][1])
    count = struct.unpack_from("<H", recs[at][1])[0]
    return at, [struct.unpack_from("<HHH", recs[at][1], 2 + 6 * k) for k in range(count)]


def put_formula(recs, row, col, tokens, result):
    """The cell at row, col becomes a FORMULA (in the cell's format) of those
    tokens and that 8-byte result; its index."""
    i = cell_at(recs, row, col)
    xf = struct.unpack_from("<H", recs[i][1], 4)[0]
    recs[i] = [FORMULA, w(row) + w(col) + w(xf) + result + w(0) + l(0) + w(len(tokens)) + tokens]
    return i


def plain(book):
    s = book.add_sheet("Data")
    s.write(0, 0, "name")
    s.write(0, 1, 2.5)
    s.write(1, 0, "other")
    s.write(1, 1, xlwt.Formula("B1*2"), )
    s2 = book.add_sheet("After")
    for r in range(3):
        s2.write(r, 0, r + 1)
        s2.write(r, 1, "t%d" % r)


# An embedded line chart whose series carry markers: MarkerFormat ($1009)
# has the low byte of a BOF id, as do a few other chart records.
def chart_markers():
    recs = xlwt_book(plain)
    a, b = sheet_range(recs, 0)
    chart = [[BOF, w(0x0600) + w(0x0020) + w(0x10D3) + w(0x07CC) + l(0xC1) + l(6)],
             [0x1002, l(0) + l(0) + l(0x01DC0000) + l(0x012C0000)],  # CHART
             [0x1033, b""]]
    for series in range(2):
        chart += [[0x1003, w(1) + w(1) + w(6) + w(6) + w(1) + w(0)],  # SERIES
                  [0x1033, b""],
                  [0x1006, w(0xFFFF) + w(series) + w(series) + w(0)],  # DATAFORMAT
                  [0x1033, b""],
                  [0x1007, l(0x000080) + w(0) + w(0) + w(9) + w(0x4D)],  # LINEFORMAT
                  [0x1009, l(0x000080) + l(0x000080) + w(2) + w(9) + w(9) + w(0) + l(100)],  # MARKERFORMAT
                  [0x1034, b""], [0x1034, b""]]
    chart += [[0x1034, b""], [EOF, b""]]
    recs[b:b] = chart
    save("chart-markers.xls", recs)


# A worksheet holding an SST record of its own (after DIMENSIONS), with a
# CONTINUE; the sheet's cells come after it.
def sst_in_sheet():
    recs = xlwt_book(plain)
    a, b = sheet_range(recs, 0)
    at = find(recs, DIMENSIONS, a, b) + 1
    text = b"sheet-local strings"
    recs[at:at] = [[SST, l(2) + l(2) + w(len(text)) + b"\0" + text + w(5) + b"\0" + b"12345"],
                   [CONTINUE, b"\0continued"]]
    save("sst-in-sheet.xls", recs)


# A one-variable data table: input cell B1, inputs A4:A6, the formula B3
# (=B1*10) on top, the table's cells B4:B6 with their cached results.
def data_table():
    def fill(book):
        s = book.add_sheet("Table")
        s.write(0, 0, "input")
        s.write(0, 1, 2)
        s.write(2, 1, xlwt.Formula("B1*10"))
        for r, v in ((3, 1), (4, 2), (5, 3)):
            s.write(r, 0, v)
            s.write(r, 1, "x")  # a text cell: xlwt would join two numbers into one MULRK
    recs = xlwt_book(fill)
    for r, v in ((3, 10.0), (4, 20.0), (5, 30.0)):
        i = cell_at(recs, r, 1)
        xf = struct.unpack_from("<H", recs[i][1], 4)[0]
        tbl = b"\x02" + w(3) + w(1)  # ptgTbl: the table's first cell
        recs[i] = [FORMULA, w(r) + w(1) + w(xf) + d(v) + w(0) + l(0) + w(len(tbl)) + tbl]
        if r == 3:
            # rows 3..5, column 1; fAlwaysCalc; the column input cell B1
            recs.insert(i + 1, [TABLE, w(3) + w(5) + bytes([1, 1]) + bytes([0x01, 0]) + w(0) + w(1) + w(0) + w(0)])
    save("data-table.xls", recs)


# Names of functions that are not built into BIFF8: a newer function
# (_xlfn.IFNA) and a VBA one, each called through the user-function token.
def function_names():
    def fill(book):
        s = book.add_sheet("Calc")
        s.write(0, 0, 5)
        s.write(0, 1, 7)
        s.write(0, 2, "x")  # replaced by the formulas
    recs = xlwt_book(fill)
    g_end = substreams(recs)[0][1]
    # NAMEs after the BOUNDSHEETs; xlwt writes no EXTERNSHEET without references.
    at = max(i for i in range(g_end) if recs[i][0] == BOUNDSHEET) + 1
    names = []
    for text, options in ((b"_xlfn.IFNA", 0x000E | 0x0001), (b"MyUdf", 0x000E | (14 << 6))):
        names.append([NAME, w(options) + b"\0" + bytes([len(text)]) + w(0) + w(0) + w(0) + b"\0\0\0\0" + b"\0" + text])
    recs[at:at] = names
    formulas = [
        # IFNA(A1, 0): the name, A1, 0, the user-function call with 3 arguments
        (b"\x23" + l(1) + b"\x44" + w(0) + w(0xC000) + b"\x1e" + w(0) + b"\x42\x03" + w(0x00FF), 5.0),
        # MyUdf(B1)
        (b"\x23" + l(2) + b"\x44" + w(0) + w(0xC001) + b"\x42\x02" + w(0x00FF), 14.0),
    ]
    i = cell_at(recs, 0, 2)
    xf = struct.unpack_from("<H", recs[i][1], 4)[0]
    recs[i:i + 1] = [[FORMULA, w(0) + w(2 + k) + w(xf) + d(v) + w(0) + l(0) + w(len(t)) + t]
                     for k, (t, v) in enumerate(formulas)]
    save("function-names.xls", recs)


# References through EXTERNSHEET entries of a sheet that is gone and of
# another workbook known by its file name: xlwt refers to sheets "Gone" and
# "Ext" of its own; the entry of "Gone" then names no sheet (tabs $FFFF) and
# the one of "Ext" sheet 0 of a SUPBOOK for "prices.xls" with sheet "Prices"
# and the values last read from it.
def gone_and_other_book():
    def fill(book):
        s = book.add_sheet("Data")
        book.add_sheet("Gone").write(1, 0, 5)
        book.add_sheet("Ext").write(1, 1, 7)
        s.write(0, 0, 1)
        s.write(0, 1, xlwt.Formula("Gone!A2"))
        s.write(1, 1, xlwt.Formula("SUM(Gone!A1:B2)"))
        s.write(2, 1, xlwt.Formula("Ext!B2*2"))
        s.write(3, 1, xlwt.Formula("Ext!A1+Gone!A1"))
    recs = xlwt_book(fill)
    g_end = substreams(recs)[0][1]
    supbook = find(recs, 0x01AE, 0, g_end)
    _, entries = extern_sheet(recs)
    count = len(entries)
    path, sheet = b"\x01prices.xls", b"Prices"
    other = w(1) + w(len(path)) + b"\0" + path + w(len(sheet)) + b"\0" + sheet
    # The values last read from Prices: A1 "Item", B2 0.25 (XCT, then a CRN per row).
    cached = [[0x0059, w(2) + w(0)],
              [0x005A, bytes([0, 0]) + w(0) + b"\x02" + w(4) + b"\0" + b"Item"],
              [0x005A, bytes([1, 1]) + w(1) + b"\x01" + d(0.25)]]
    recs[supbook + 1:supbook + 1] = [[0x01AE, other]] + cached
    changed = []
    for book, first, last in entries:
        if first == 1:  # "Gone"
            changed.append((book, 0xFFFF, 0xFFFF))
        elif first == 2:  # "Ext"
            changed.append((1, 0, 0))
        else:
            changed.append((book, first, last))
    recs[find(recs, 0x0017)][1] = w(count) + b"".join(struct.pack("<HHH", *e) for e in changed)
    save("gone-and-other-book.xls", recs)


# Items of a DDE conversation beside another workbook's sheet: a SUPBOOK for
# the conversation "MTX|DATA" (application, 3, topic) with an EXTERNNAME per
# item and the values last read from it, then one for "prices.xls" with sheet
# "Prices", so that the conversation is the first of the links. xlwt refers
# to its own sheet "Ext", whose entry then names sheet 0 of prices.xls.
def dde_conversation():
    def fill(book):
        s = book.add_sheet("Data")
        book.add_sheet("Ext").write(1, 1, 7)
        for r in range(3):
            s.write(r, 0, "x")  # replaced by the DDE formulas
        s.write(0, 1, xlwt.Formula("Ext!B2*2"))
    recs = xlwt_book(fill)
    g_end = substreams(recs)[0][1]
    supbook = find(recs, 0x01AE, 0, g_end)
    _, entries = extern_sheet(recs)
    path = b"MTX\x03DATA"
    dde = w(0) + w(len(path)) + b"\0" + path

    def item(options, name, values):
        # Options (as LibreOffice writes a DDE item: clipboard format $3FF,
        # and $0002 for one updated whenever its value changes), the link's
        # storage (0 for DDE), the name, then the values last read: last
        # column, last row, one typed value each.
        return [0x0023, w(options) + l(0) + bytes([len(name), 0]) + name + bytes([0]) + w(0) + values]
    items = [item(0x7FE2, b"BRISA.SON", b"\x01" + d(12.5)),
             item(0x7FE0, b"STATUS", b"\x02" + w(4) + b"\0" + b"open")]
    path, sheet = b"\x01prices.xls", b"Prices"
    other = w(1) + w(len(path)) + b"\0" + path + w(len(sheet)) + b"\0" + sheet
    cached = [[0x0059, w(1) + w(0)], [0x005A, bytes([1, 1]) + w(1) + b"\x01" + d(0.25)]]
    recs[supbook + 1:supbook + 1] = [[0x01AE, dde]] + items + [[0x01AE, other]] + cached
    changed = [(2, 0, 0) if first == 1 else (book, first, last) for book, first, last in entries]
    changed.append((1, 0xFFFE, 0xFFFE))
    recs[find(recs, 0x0017)][1] = w(len(changed)) + b"".join(struct.pack("<HHH", *e) for e in changed)
    # A1 = MTX|DATA!BRISA.SON, A2 = MTX|DATA!BRISA.SON*2, A3 = MTX|DATA!STATUS
    # (a text result), each item through the new entry.
    xti = len(changed) - 1
    name = lambda index: b"\x59" + w(xti) + w(index) + w(0)
    formulas = [(name(1), d(12.5)), (name(1) + b"\x1e" + w(2) + b"\x05", d(25.0)),
                (name(2), b"\0\0\0\0\0\0\xff\xff")]
    for row, (tokens, result) in enumerate(formulas):
        i = put_formula(recs, row, 0, tokens, result)
        if row == 2:
            recs.insert(i + 1, [STRING, w(4) + b"\0" + b"open"])
    save("dde-conversation.xls", recs)


def supbook(path, sheets):
    """A SUPBOOK of another workbook: its sheet count, its encoded path and
    its sheet names, 8-bit."""
    return [0x01AE, w(len(sheets)) + w(len(path)) + b"\0" + path
            + b"".join(w(len(s)) + b"\0" + s for s in sheets)]


def crn(row, first, values):
    """A CRN record: the values last read from cells first.. of a row (a float
    or, for bytes, a text each)."""
    out = bytes([first + len(values) - 1, first]) + w(row)
    for v in values:
        out += b"\x02" + w(len(v)) + b"\0" + v if isinstance(v, bytes) else b"\x01" + d(v)
    return [0x005A, out]


def link_book(fill, books):
    """xlwt's workbook of fill (a formula of it refers to another of its
    sheets, so that xlwt writes its SUPBOOK and EXTERNSHEET) with the records
    of books (a list of record lists, each starting with its SUPBOOK) after
    xlwt's SUPBOOK: they are SUPBOOKs 1, 2 and so on."""
    recs = xlwt_book(fill)
    at = find(recs, 0x01AE, 0, substreams(recs)[0][1])
    recs[at + 1:at + 1] = [r for book in books for r in book]
    return recs


def add_entries(recs, extra):
    """Appends EXTERNSHEET entries (book, first, last); the first one's index."""
    at, entries = extern_sheet(recs)
    recs[at][1] = w(len(entries) + len(extra)) + b"".join(struct.pack("<HHH", *e) for e in entries + extra)
    return len(entries)


# Another workbook's names: XRefCalcData.xls has a name Markup_Cost of its
# own (MarkupSheet!$B$1, 0.23) and one each of its sheets MarkupSheet
# (MarkupSheet!$B$2, 0.2) and Costs (Costs!$D$1, 0.25), and COSTS =
# Costs!$A$1:$B$3, a table of parts and their costs. The values last read
# from those cells follow the names (XCT, CRN). Data!B1 =
# VLOOKUP(A1,[XRefCalcData.xls]!COSTS,2,FALSE) with A1 "P2" (12.3), B2:B4
# each Markup_Cost*100 (23, 20, 25). xlwt writes the entries for C1 =
# Ext!B2*2.
def other_book_names():
    def fill(book):
        s = book.add_sheet("Data")
        book.add_sheet("Ext").write(1, 1, 7)
        s.write(0, 0, "P2")
        for r in range(4):
            s.write(r, 1, "x")  # replaced by the formulas
        s.write(0, 2, xlwt.Formula("Ext!B2*2"))

    def name(text, sheet, formula):
        # Options, the sheet (1-based; 0: the workbook's), reserved, the
        # name, then its formula: the size, one 3-D token of the other
        # workbook's sheets (first and last by their place), its cells.
        return [0x0023, w(0) + w(sheet) + w(0) + bytes([len(text), 0]) + text + w(len(formula)) + formula]

    ref = lambda tab, row, col: b"\x3a" + w(tab) + w(tab) + w(row) + w(col)
    area = lambda tab, r1, r2, c1, c2: b"\x3b" + w(tab) + w(tab) + w(r1) + w(r2) + w(c1) + w(c2)
    other = [supbook(b"\x01XRefCalcData.xls", [b"MarkupSheet", b"Costs"]),
             name(b"Markup_Cost", 0, ref(0, 0, 1)),
             name(b"Markup_Cost", 1, ref(0, 1, 1)),
             name(b"Markup_Cost", 2, ref(1, 0, 3)),
             name(b"COSTS", 0, area(1, 0, 2, 0, 1)),
             [0x0059, w(2) + w(0)], crn(0, 1, [0.23]), crn(1, 1, [0.2]),
             [0x0059, w(4) + w(1)], crn(0, 0, [b"P1", 10.5]), crn(0, 3, [0.25]), crn(1, 0, [b"P2", 12.3]),
             crn(2, 0, [b"P3", 7.0])]
    recs = link_book(fill, [other])
    xti = add_entries(recs, [(1, 0xFFFE, 0xFFFE)])
    name_x = lambda index, cls=0x59: bytes([cls]) + w(xti) + w(index) + w(0)
    vlookup = (b"\x44" + w(0) + w(0xC000) + name_x(4, 0x39) + b"\x1e" + w(2) + b"\x1d\x00"
               + b"\x42\x04" + w(102))
    put_formula(recs, 0, 1, vlookup, d(12.3))
    for row, (index, value) in enumerate(((1, 23.0), (2, 20.0), (3, 25.0)), 1):
        put_formula(recs, row, 1, name_x(index) + b"\x1e" + w(100) + b"\x05", d(value))
    save("other-book-names.xls", recs)


def one_link_formula(book):
    """Sheet "Data" whose A1 the formula through a link replaces; its B1 =
    Ext!B2*2 makes xlwt write the SUPBOOK and EXTERNSHEET."""
    s = book.add_sheet("Data")
    book.add_sheet("Ext").write(1, 1, 7)
    s.write(0, 0, "x")
    s.write(0, 1, xlwt.Formula("Ext!B2*2"))


# A workbook linked by its URL: a SUPBOOK whose path is the URL (code 1, code
# 5, the URL's length, the URL) with sheet "Sheet1" and its cached A2 1948;
# Data!A1 = [rates.xls]Sheet1!$A$2.
def url_link():
    url = b"http://example.com/data/rates.xls"
    recs = link_book(one_link_formula, [[supbook(b"\x01\x05" + bytes([len(url)]) + url, [b"Sheet1"]),
                                         [0x0059, w(1) + w(0)], crn(1, 0, [1948.0])]])
    xti = add_entries(recs, [(1, 0, 0)])
    put_formula(recs, 0, 0, b"\x5a" + w(xti) + w(1) + w(0), d(1948.0))
    save("url-link.xls", recs)


# A link to the sheet that holds the formula: a SUPBOOK whose path is one NUL
# character (no sheets) with its EXTERNSHEET entry, before one of prices.xls
# (sheet "Prices", its cached B2 0.25); Data!A1 = [prices.xls]Prices!B2*2.
def same_sheet_link():
    recs = link_book(one_link_formula, [[supbook(b"\0", [])],
                                        [supbook(b"\x01prices.xls", [b"Prices"]), [0x0059, w(1) + w(0)],
                                         crn(1, 1, [0.25])]])
    xti = add_entries(recs, [(1, 0xFFFE, 0xFFFE), (2, 0, 0)])
    put_formula(recs, 0, 0, b"\x5a" + w(xti + 1) + w(1) + w(0xC001) + b"\x1e" + w(2) + b"\x05", d(0.5))
    save("same-sheet-link.xls", recs)


# Another workbook's sheet names as some files give them: a SUPBOOK for
# prices.xls whose second sheet name holds a NUL, control characters and a
# byte of no text (no formula refers to that sheet), with a cached text
# holding a vertical tab in Prices!A1 and 0.25 in Prices!B2; Data!A1 =
# [prices.xls]Prices!B2*2.
def garbled_sheet_names():
    recs = link_book(one_link_formula, [[supbook(b"\x01prices.xls", [b"Prices", b"Old\0sheet\x01\x1f\xff"]),
                                         [0x0059, w(2) + w(0)], crn(0, 0, [b"a\x0bb"]), crn(1, 1, [0.25])]])
    xti = add_entries(recs, [(1, 0, 0)])
    put_formula(recs, 0, 0, b"\x5a" + w(xti) + w(1) + w(0xC001) + b"\x1e" + w(2) + b"\x05", d(0.5))
    save("garbled-sheet-names.xls", recs)


# Names an XLS sheet allows that read as cells of a larger sheet: "On2"
# (column ON) of the workbook, "TAX2009" (column TAX) of sheet "Data", each
# used by a formula. xlwt writes the EXTERNSHEET entry of "Data" for C3.
def cell_like_names():
    def fill(book):
        s = book.add_sheet("Data")
        s.write(0, 1, 21)
        s.write(1, 1, 4)
        s.write(0, 2, "x")  # replaced by the formulas
        s.write(1, 2, "x")
        s.write(2, 2, xlwt.Formula("Data!B1"))
    recs = xlwt_book(fill)
    externsheet, entries = extern_sheet(recs)
    xti = next(k for k, (book, first, last) in enumerate(entries) if first == 0)
    names = []
    # Options, key, name length, formula size, reserved, sheet (1-based; 0:
    # the workbook's), four text lengths, the name, then $B$1 and $B$2 of
    # "Data" through its entry.
    for text, sheet, row in ((b"On2", 0, 0), (b"TAX2009", 1, 1)):
        ref = b"\x3a" + w(xti) + w(row) + w(1)
        names.append([NAME, w(0) + b"\0" + bytes([len(text)]) + w(len(ref)) + w(0) + w(sheet) + b"\0\0\0\0"
                      + b"\0" + text + ref])
    recs[externsheet + 1:externsheet + 1] = names
    # C1 = On2*2, C2 = TAX2009+1
    put_formula(recs, 0, 2, b"\x23" + l(1) + b"\x1e" + w(2) + b"\x05", d(42.0))
    put_formula(recs, 1, 2, b"\x23" + l(2) + b"\x1e" + w(1) + b"\x03", d(5.0))
    save("cell-like-names.xls", recs)


# Names whose formula is an array constant: its values follow the tokens in
# the NAME record (before the texts of a name that has them), and the same
# for a shared formula's SHRFMLA.
def named_arrays():
    def fill(book):
        s = book.add_sheet("Calc")
        s.write(0, 0, "x")  # replaced by the formulas
        s.write(0, 2, "x")
        s.write(1, 2, "x")
    recs = xlwt_book(fill)
    g_end = substreams(recs)[0][1]
    at = max(i for i in range(g_end) if recs[i][0] == BOUNDSHEET) + 1
    array = b"\x60" + bytes(7)  # ptgArray; its values come after the tokens
    # n_array = {1,2,3}: three columns, one row
    values = bytes([2]) + w(0) + b"".join(b"\x01" + d(v) for v in (1.0, 2.0, 3.0))
    text = b"n_array"
    names = [[NAME, w(0) + b"\0" + bytes([len(text)]) + w(len(array)) + w(0) + w(0) + b"\0\0\0\0"
              + b"\0" + text + array + values]]
    # n_described = {"ab";TRUE} with a description after the values
    values = bytes([0]) + w(1) + b"\x02" + w(2) + b"\0ab" + b"\x04" + bytes([1]) + bytes(7)
    text, note = b"n_described", "Two constants"
    names.append([NAME, w(0) + b"\0" + bytes([len(text)]) + w(len(array)) + w(0) + w(0)
                  + bytes([0, len(note), 0, 0]) + b"\0" + text + array + values + b"\x01" + note.encode("utf-16-le")])
    recs[at:at] = names
    # A1 = INDEX(n_array,1)
    index = b"\x23" + l(1) + b"\x1e" + w(1) + b"\x42\x02" + w(29)
    put_formula(recs, 0, 0, index, d(1.0))
    # C1:C2 = SUM({4,5})+A1, shared: each cell points at C1, the SHRFMLA after C1
    # holds the tokens and the array's values.
    shared = array + b"\x42\x01" + w(4) + b"\x2c" + w(0) + w(0xC0FE) + b"\x03"
    values = bytes([1]) + w(0) + b"\x01" + d(4.0) + b"\x01" + d(5.0)
    exp = b"\x01" + w(0) + w(2)
    for row, result in ((0, 10.0), (1, 9.0)):
        i = cell_at(recs, row, 2)
        xf = struct.unpack_from("<H", recs[i][1], 4)[0]
        recs[i] = [FORMULA, w(row) + w(2) + w(xf) + d(result) + w(0x0008) + l(0) + w(len(exp)) + exp]
        if row == 0:
            recs.insert(i + 1, [0x04BC, w(0) + w(1) + bytes([2, 2]) + b"\0\x02" + w(len(shared)) + shared + values])
    save("named-arrays.xls", recs)


# Records Excel and LibreOffice accept although they are shorter or odder
# than the format describes them.
def odd(name, change):
    recs = xlwt_book(plain)
    change(recs)
    save(name, recs)


def header_two_bytes(recs):
    i = find(recs, HEADER)
    recs[i][1] = w(0)


def feat_header_short(recs):
    a, b = sheet_range(recs, 0)
    # The common head, isf 2 (protection), reserved, cbHdrData 0: no data.
    recs.insert(b, [FEATHEADR, w(FEATHEADR) + w(0) + bytes(8) + w(2) + b"\1" + l(0)])


def format_short(recs):
    xfs = [i for i, (rid, _) in enumerate(recs) if rid == XF]
    fmt = find(recs, FORMAT)
    # An empty format (no option byte) and one whose characters stop early.
    recs[fmt:fmt] = [[FORMAT, w(200) + w(0)], [FORMAT, w(201) + w(10) + b"\0" + b"0.0"]]
    for xf_index, fmt_id in ((xfs[-2], 200), (xfs[-1], 201)):
        data = bytearray(recs[xf_index][1])
        data[2:4] = w(fmt_id)
        recs[xf_index][1] = bytes(data)


def string_result_continued(recs):
    i = cell_at(recs, 1, 1)
    data = bytearray(recs[i][1])
    data[6:14] = b"\0\0\0\0\0\0\xff\xff"  # a text result
    recs[i][1] = bytes(data)
    # "abcdef" + "ghij" (wide) across a CONTINUE with its own option byte.
    recs[i + 1:i + 1] = [[STRING, w(10) + b"\0" + b"abcdef"], [CONTINUE, b"\1" + "ghij".encode("utf-16-le")]]


def xf_format_65535(recs):
    xfs = [i for i, (rid, _) in enumerate(recs) if rid == XF]
    data = bytearray(recs[xfs[-1]][1])
    data[2:4] = w(0xFFFF)
    recs[xfs[-1]][1] = bytes(data)


def sst_count_too_high(recs):
    i = find(recs, SST)
    data = bytearray(recs[i][1])
    total, unique = struct.unpack_from("<II", data)
    data[0:8] = l(total + 3) + l(unique + 3)
    recs[i][1] = bytes(data)


# A BIFF5 sheet with the 10-byte WINDOW2 of that version, after a cell
# comment (NOTE), as Excel 5 and 95 order them.
def biff5_window2():
    recs = parse(olefile.OleFileIO(SHEETJS_BIFF5).openstream("Book").read())
    a, b = sheet_range(recs, 0)
    note = b"a note"
    recs[b:b] = [[0x001C, w(0) + w(0) + w(len(note)) + note], [WINDOW2, w(0x06B6) + w(0) + w(0) + l(0)]]
    save("biff5-window2.xls", recs, "Book")


# A BIFF5 sheet with an empty LABEL (B2): a character count of 0 and no
# characters, 8 bytes.
def biff5_label_empty():
    recs = parse(olefile.OleFileIO(SHEETJS_BIFF5).openstream("Book").read())
    i = next(i for i, (rid, data) in enumerate(recs) if rid == 0x0204 and struct.unpack_from("<HH", data) == (1, 1))
    recs[i][1] = recs[i][1][:6] + w(0)
    save("biff5-label-empty.xls", recs, "Book")


# Formula text results as long as a STRING record holds in 16-bit characters
# (4,110) and one more; and one with an emoji across the place where a record
# of 16-bit characters fills up (xlrd counts an emoji as one character where
# the record counts two, so it can not read that file). Each STRING goes on
# in a CONTINUE that starts with its own option byte, as Excel writes them.
def string_results(name, results):
    def fill(book):
        s = book.add_sheet("Data")
        s.write(0, 0, "long results")
        for r in range(len(results)):
            s.write(r + 1, 0, xlwt.Formula('"x"'))
    recs = xlwt_book(fill)
    for r, text in enumerate(results):
        i = cell_at(recs, r + 1, 0)
        data = bytearray(recs[i][1])
        data[6:14] = b"\0\0\0\0\0\0\xff\xff"  # a text result
        recs[i][1] = bytes(data)
        units = text.encode("utf-16-le")
        # The first part: 1,000 characters, the rest in the CONTINUE.
        recs[i + 1:i + 1] = [[STRING, w(len(units) // 2) + b"\1" + units[:2000]], [CONTINUE, b"\1" + units[2000:]]]
    save(name, recs)


# Valid workbooks other readers open that are odd in one way each.
def biff8_named_book(recs):
    save("biff8-stream-book.xls", recs, "Book")


def raw_biff8_stream(recs):
    with open(os.path.join(HERE, "raw-biff8-stream.xls"), "wb") as f:
        f.write(serialize(recs))


def no_fonts(recs):
    # The cell formats still name fonts 0 and up.
    recs[:] = [r for r in recs if r[0] != 0x0031]
    save("no-fonts.xls", recs)


def label_empty_short(recs):
    i = cell_at(recs, 1, 0)
    xf = struct.unpack_from("<H", recs[i][1], 4)[0]
    # An empty LABEL: the character count 0 and no option byte.
    recs[i] = [0x0204, w(1) + w(0) + w(xf) + w(0)]
    save("label-empty-short.xls", recs)


def sst_empty_continue(recs):
    i = find(recs, SST)
    data = recs[i][1]
    # The first string stays in the SST, the others go on after an empty
    # CONTINUE in a CONTINUE of their own.
    pos = 8
    first_len = struct.unpack_from("<H", data, pos)[0]
    assert data[pos + 2] == 0
    cut = pos + 3 + first_len
    recs[i:i + 1] = [[SST, data[:cut]], [CONTINUE, b""], [CONTINUE, data[cut:]]]
    save("sst-empty-continue.xls", recs)


# Strings that go on after a CONTINUE holding nothing but its option byte:
# "other" is cut after "ot", the rest after such a CONTINUE; the header of
# "t0" ends a record, and its characters, 16-bit, follow another one (whose
# option byte says 8-bit: the last one before the characters counts).
def sst_continue_option_only(recs):
    i = find(recs, SST)
    data = recs[i][1]
    pos = 8
    strings = []
    for _ in range(struct.unpack_from("<I", data, 4)[0]):
        count = struct.unpack_from("<H", data, pos)[0]
        assert data[pos + 2] == 0
        strings.append(data[pos + 3:pos + 3 + count])
        pos += 3 + count
    assert strings[1:3] == [b"other", b"t0"]
    header = lambda text, option=0: w(len(text)) + bytes([option])
    rest = b"".join(header(t) + t for t in strings[3:])
    recs[i:i + 1] = [[SST, data[:8] + header(strings[0]) + strings[0] + header(b"other") + b"ot"],
                     [CONTINUE, b"\0"],
                     [CONTINUE, b"\0her" + header(b"t0")],
                     [CONTINUE, b"\0"],
                     [CONTINUE, b"\1" + "t0".encode("utf-16-le") + rest]]
    save("sst-continue-option-only.xls", recs)


# A BIFF8 stream named "Book" with empty records of id 0 among the globals
# and a sheet's records, as some producers write them.
def biff8_book_empty_records(recs):
    a, b = sheet_range(recs, 0)
    recs.insert(find(recs, DIMENSIONS, a, b) + 1, [0x0000, b""])
    recs.insert(find(recs, BOUNDSHEET), [0x0000, b""])
    save("biff8-book-empty-records.xls", recs, "Book")


# A worksheet substream on its own in the "Workbook" stream: no globals, so
# no shared strings (the texts are LABEL records) and no cell formats for the
# XF indexes the cells name.
def bare_worksheet():
    def fill(book):
        s = book.add_sheet("Data")
        s.write(0, 0, "name")
        s.write(0, 1, 2.5)
        s.write(1, 0, "Gr\u00fc\u00dfe")
        s.write(1, 1, xlwt.Formula("B1*2"))
        s.write(2, 0, True)
        s.write(2, 1, 12345678)
    recs = xlwt_book(fill)
    strings, pos = [], 8
    data = recs[find(recs, SST)][1]
    for _ in range(struct.unpack_from("<I", data, 4)[0]):
        count, option = struct.unpack_from("<HB", data, pos)
        width = 2 if option & 1 else 1
        strings.append(data[pos:pos + 3 + count * width])
        pos += 3 + count * width
    a, b = sheet_range(recs, 0)
    sheet = recs[a:b + 1]
    for rec in sheet:
        if rec[0] == LABELSST:
            index = struct.unpack_from("<I", rec[1], 6)[0]
            rec[:] = [0x0204, rec[1][:6] + strings[index]]
    save("bare-worksheet.xls", sheet)


def odd_shape(change):
    recs = xlwt_book(plain)
    change(recs)


if __name__ == "__main__":
    chart_markers()
    sst_in_sheet()
    data_table()
    function_names()
    named_arrays()
    gone_and_other_book()
    dde_conversation()
    cell_like_names()
    other_book_names()
    url_link()
    same_sheet_link()
    garbled_sheet_names()
    odd("header-two-bytes.xls", header_two_bytes)
    odd("feat-header-short.xls", feat_header_short)
    odd("format-short.xls", format_short)
    odd("string-result-continued.xls", string_result_continued)
    odd("xf-format-65535.xls", xf_format_65535)
    odd("sst-count-too-high.xls", sst_count_too_high)
    biff5_window2()
    biff5_label_empty()
    string_results("string-results-long.xls", ["\u0436" * 4110, "\u0436" * 4111])
    string_results("string-result-emoji.xls", ["a" * 4109 + "\U0001F600" + "b" * 300])
    odd_shape(biff8_named_book)
    odd_shape(raw_biff8_stream)
    odd_shape(no_fonts)
    odd_shape(label_empty_short)
    odd_shape(sst_empty_continue)
    odd_shape(sst_continue_option_only)
    odd_shape(biff8_book_empty_records)
    bare_worksheet()
