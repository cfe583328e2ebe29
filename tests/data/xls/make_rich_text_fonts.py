#!/usr/bin/python3
"""Makes rich-text-run-fonts.xls: a BIFF8 workbook (xlwt's own) whose sheet
"Data" holds in A1 the shared string "plain bold red" with two formatting
runs: "bold" in a bold Arial and "red" in a red italic Courier New of 14
points. No cell format uses either font: only the runs do. A2 holds a plain
text in the workbook's default format.

Run once; the output is committed, so the tests need neither xlwt nor this
script.

    /usr/bin/python3 tests/data/xls/make_rich_text_fonts.py"""
import io
import os

import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))

book = xlwt.Workbook()
sheet = book.add_sheet("Data")
bold = xlwt.Font()
bold.name = "Arial"
bold.bold = True
red = xlwt.Font()
red.name = "Courier New"
red.italic = True
red.height = 14 * 20
red.colour_index = 2
sheet.write_rich_text(0, 0, ["plain ", ("bold", bold), " ", ("red", red)])
sheet.write(1, 0, "no runs")
out = io.BytesIO()
book.save(out)
with open(os.path.join(HERE, "rich-text-run-fonts.xls"), "wb") as f:
    f.write(out.getvalue())
