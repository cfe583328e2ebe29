#!/usr/bin/python3
"""Prints what openpyxl reads from a workbook, one fact per line, so a test can
compare it with the workbook it wrote."""
import sys

import openpyxl


def color(c):
    if c is None:
        return "-"
    if c.type == "rgb":
        return "rgb:" + str(c.rgb)
    if c.type == "theme":
        return "theme:%d" % c.theme
    if c.type == "indexed":
        return "indexed:%d" % c.indexed
    return c.type


def main():
    wb = openpyxl.load_workbook(sys.argv[1])
    for ws in wb.worksheets:
        print("sheet %s state=%s dims=%s" % (ws.title, ws.sheet_state, ws.dimensions))
        for rng in sorted(str(r) for r in ws.merged_cells.ranges):
            print("merged " + rng)
        for row in ws.iter_rows():
            for c in row:
                if c.value is None and c.style_id == 0:
                    continue
                v = c.value
                text = repr(v) if not isinstance(v, str) or len(v) < 80 else "str(len=%d,%r...)" % (len(v), v[:20])
                f = c.font
                print("%s %s %s" % (c.coordinate, c.data_type, text))
                if c.style_id != 0:
                    print("  style numfmt=%s bold=%s italic=%s font=%s sz=%s color=%s fill=%s:%s border=%s halign=%s wrap=%s"
                          % (c.number_format, f.b, f.i, f.name, f.sz, color(f.color), c.fill.fill_type,
                             color(c.fill.fgColor), c.border.left.style, c.alignment.horizontal,
                             c.alignment.wrap_text))
                if c.hyperlink is not None:
                    print("  link target=%s location=%s" % (c.hyperlink.target, c.hyperlink.location))
        for key, dim in sorted(ws.row_dimensions.items()):
            if dim.ht is not None or dim.hidden:
                print("row %d ht=%s hidden=%s" % (key, dim.ht, dim.hidden))
        for key, dim in sorted(ws.column_dimensions.items()):
            if dim.customWidth:
                print("col %s width=%s" % (key, dim.width))


main()
