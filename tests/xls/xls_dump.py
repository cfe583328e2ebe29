#!/usr/bin/python3
"""Prints what xlrd reads of an XLS file, one fact per line:
  datemode N
  sheet S NAME NROWS NCOLS VISIBILITY
  cell S R C TYPE VALUE            (VALUE as Python's repr)
  style S R C FONT BOLD HEIGHT HALIGN WRAP BORDER PATTERN FORMAT
  merged S R1 R2 C1 C2             (xlrd's half-open bounds)
  width S C WIDTH HIDDEN
With --cells-only only the datemode, sheet and cell lines are printed."""
import sys

import xlrd


def main(path, cells_only):
    book = xlrd.open_workbook(path, formatting_info=not cells_only, on_demand=False)
    print("datemode", book.datemode)
    for s, sheet in enumerate(book.sheets()):
        print("sheet", s, sheet.name, sheet.nrows, sheet.ncols, sheet.visibility)
        for r in range(sheet.nrows):
            for c, cell in enumerate(sheet.row(r)):
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                print("cell", s, r, c, cell.ctype, repr(cell.value))
                if cells_only:
                    continue
                xf = book.xf_list[cell.xf_index]
                font = book.font_list[xf.font_index]
                fmt = book.format_map.get(xf.format_key)
                print("style", s, r, c, font.name, int(font.bold), font.height, xf.alignment.hor_align,
                      xf.alignment.text_wrapped, xf.border.left_line_style, xf.background.fill_pattern,
                      fmt.format_str if fmt else "")
        if cells_only:
            continue
        for m in sheet.merged_cells:
            print("merged", s, *m)
        for c in sorted(sheet.colinfo_map):
            info = sheet.colinfo_map[c]
            print("width", s, c, info.width, info.hidden)


if __name__ == "__main__":
    main(sys.argv[1], "--cells-only" in sys.argv[2:])
