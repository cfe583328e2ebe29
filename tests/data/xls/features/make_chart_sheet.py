#!/usr/bin/python3
"""Makes chartsheet-features.xls from libreoffice-features.xls: the worksheet
"ChartSheet", which holds only an embedded line chart, becomes a true chart
sheet. Its directory entry gets the chart type and its worksheet substream is
replaced by the chart's own substream (BOF of type $0020 to its EOF), moved
out of the worksheet. The other sheets, the drawing group and the chart's
references to "Data" stay as they were. Defined names "TailCell" (global) and
"TailLocal" (local to "Tail", scope 4) refer to Tail!$A$1 through a second
EXTERNSHEET entry; both the entry's sheet position (3) and the scope count the
chart sheet. Run once; the output is committed.

    /usr/bin/python3 tests/data/xls/features/make_chart_sheet.py"""
import io
import os
import sys

import olefile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from make_fixtures import BOF, BOUNDSHEET, NAME, parse, save, substreams, w  # noqa: E402

EXTERNSHEET = 0x0017

SOURCE = os.path.join(HERE, "libreoffice-features.xls")
TARGET = "features/chartsheet-features.xls"


def sheet_name(data):
    count, wide = data[6], data[7] & 1
    text = data[8:8 + count * (2 if wide else 1)]
    return text.decode("utf-16-le" if wide else "latin-1")


def main():
    with open(SOURCE, "rb") as f:
        records = parse(olefile.OleFileIO(io.BytesIO(f.read())).openstream("Workbook").read())
    entries = [i for i, (rid, _) in enumerate(records) if rid == BOUNDSHEET]
    names = [sheet_name(records[i][1]) for i in entries]
    sheet = names.index("ChartSheet")
    a, b = substreams(records)[sheet + 1]
    # The embedded chart: the BOF of type $0020 inside the worksheet, to its EOF.
    chart_start = next(i for i in range(a + 1, b) if records[i][0] == BOF and records[i][1][2:4] == b"\x20\x00")
    chart_end = next(e for s, e in substreams(records[chart_start:b + 1]) if s == 0) + chart_start
    chart = records[chart_start:chart_end + 1]
    records[a:b + 1] = chart
    entry = records[entries[sheet]]
    entry[1] = entry[1][:5] + b"\x02" + entry[1][6:]
    # TailCell = Tail!$A$1: ptgRef3d through EXTERNSHEET entry 1 (self book, sheet 3 to 3).
    xti = next(i for i, (rid, _) in enumerate(records) if rid == EXTERNSHEET)
    count = records[xti][1][0] | records[xti][1][1] << 8
    records[xti][1] = w(count + 1) + records[xti][1][2:] + w(0) + w(3) + w(3)
    # TailLocal, local to "Tail": its scope is the 1-based directory position 4.
    formula = b"\x3a" + w(count) + w(0) + w(0)
    last_name = max(i for i, (rid, _) in enumerate(records) if rid == NAME)
    for name, scope in ((b"TailLocal", 4), (b"TailCell", 0)):
        record = (w(0) + b"\x00" + bytes([len(name)]) + w(len(formula)) + w(0) + w(scope) + b"\x00" * 4 + b"\x00" +
                  name + formula)
        records.insert(last_name + 1, [NAME, record])
    save(TARGET, records)


if __name__ == "__main__":
    main()
