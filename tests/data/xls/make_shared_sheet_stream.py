#!/usr/bin/python3
"""Makes shared-sheet-stream.xls: a BIFF8 workbook whose three sheet entries
("Sheet1", "Sheet2", "Sheet3") all give the stream position of its one
worksheet (A1:C2 the numbers 1 to 6). Readers that go to each entry's
position show that worksheet three times.

xlwt's workbook of one sheet, its sheet entry made three; no producer writes
entries that share a worksheet. Run once; the output is committed.

    /usr/bin/python3 tests/data/xls/make_shared_sheet_stream.py"""
import io
import os

from xlwt.CompoundDoc import XlsDoc

from make_fixtures import BOUNDSHEET, l, substreams, w, xlwt_book

HERE = os.path.dirname(os.path.abspath(__file__))


def fill(book):
    s = book.add_sheet("Sheet1")
    for r in range(2):
        for c in range(3):
            s.write(r, c, r * 3 + c + 1)


recs = xlwt_book(fill)
at = next(i for i, (rid, _) in enumerate(recs) if rid == BOUNDSHEET)
entry = recs[at][1]
recs[at:at + 1] = [[BOUNDSHEET, entry[:6] + bytes([len(name), 0]) + name]
                   for name in (b"Sheet1", b"Sheet2", b"Sheet3")]
position = sum(4 + len(data) for _, data in recs[:substreams(recs)[1][0]])
for rec in recs:
    if rec[0] == BOUNDSHEET:
        rec[1] = l(position) + rec[1][4:]
out = io.BytesIO()
XlsDoc().save(out, b"".join(w(rid) + w(len(data)) + data for rid, data in recs))
with open(os.path.join(HERE, "shared-sheet-stream.xls"), "wb") as f:
    f.write(out.getvalue())
