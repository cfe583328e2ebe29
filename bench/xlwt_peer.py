#!/usr/bin/python3
"""The writer benchmark's peer: the same rows built in an xlwt workbook and
saved. Prints build seconds, save seconds and the peak RSS in KiB."""
import resource
import sys
import time

import xlwt

ROWS_PER_SHEET = 65536
COLS = 10


def number(row, k):
    if k == 0:
        return row + 1
    if k == 1:
        return row % 100
    if k == 2:
        return (row % 1000000) / 100
    if k == 3:
        return (row % 50000) / 10000
    return (row + 1) / 7.0


def main(rows, path):
    pool = ["Customer %d GmbH" % (i * 7919 % 100003) for i in range(1000)]
    start = time.perf_counter()
    book = xlwt.Workbook()
    sheet = None
    for r in range(rows):
        if r % ROWS_PER_SHEET == 0:
            sheet = book.add_sheet("Data%d" % (r // ROWS_PER_SHEET + 1))
        row = sheet.row(r % ROWS_PER_SHEET)
        for k in range(5):
            row.set_cell_number(k, number(r, k))
        for k in range(5):
            row.set_cell_text(5 + k, pool[(r * 5 + k) % 1000])
    built = time.perf_counter()
    book.save(path)
    saved = time.perf_counter()
    print("%.3f %.3f %d" % (built - start, saved - built, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))


if __name__ == "__main__":
    main(int(sys.argv[1]), sys.argv[2])
