#!/usr/bin/python3
"""Regenerates NumberFormatCases.inc: the texts two outside spreadsheet
programs show for a value under a number-format code.

Every case becomes a cell of an XLSX file written by openpyxl (one file for
the 1900 date system, one for 1904). Gnumeric's ssconvert and LibreOffice
headless export both files as CSV with the cells' formatted texts, and the
table takes the text they agree on. Where they disagree the case must carry
an entry in EXCEL: the text Excel shows, with the reason; a disagreement
without one, or an entry where they agree, stops the script, so the table
never takes a text from our own renderer.

Usage: tests/core/make_number_format_cases.py   (writes the .inc beside it)
"""
import csv
import os
import subprocess
import sys
import tempfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

HERE = os.path.dirname(os.path.abspath(__file__))
SOFFICE = os.path.join(HERE, "..", "support", "soffice_pooled.sh")

# Monday 15 January 2024, 18:00.
D = 45306.75

# (value, format code) in the 1900 date system; a str value is a text cell.
CASES = [
    # General
    (1234.5, "General"), (-0.25, "General"), (0, "General"), (0.30000000000000004, "General"),
    (123456789, "General"), (0.0001, "General"), ("text", "General"), (1234.5, 'General" kg"'),
    # digit placeholders and decimals
    (2.5, "0"), (-2.5, "0"), (-0.4, "0"), (3.14159, "0.00"), (0.5, "#.##"), (0, "#"), (123, "00000"),
    (1.5, "0.0#"), (1.256, "0.0#"), (1.5, "0.0??"), (12, "???"), (123456789, "000-00-0000"),
    (5551234567, "(###) ###-####"), (0.5, "0.00;-0.00"), (-0.004, "0.00"),
    (9.995, "0.00"), (1.005, "0.00"), (99999.5, "#,##0"), (1e15, "#,##0"), (0.123, "0.000"),
    (123456789012, "General"), (1e-7, "General"), (-1234.5, "General;[Red]-General"),
    (-1234.5, "$#,##0.00_);($#,##0.00)"), (5, '0\\ "€"'),
    (45.62, ".0"), (1234.5, ".00"), (-45.62, ".0"), (0.25, ".0"), (12345.678, ".0#"),
    # thousands separator and scaling commas
    (1234567.891, "#,##0"), (-1234.5, "#,##0.00"), (1234567, "0.0,"), (1234567890, "#,##0,,"),
    (1234567890, '0.0,,"M"'), (0, "#,###"), (1234, "0,000.00"),
    # percent
    (0.256, "0%"), (0.0123, "0.00%"), (-0.5, "0%"), (0.456, ".0%"),
    # scientific
    (12345, "0.00E+00"), (0.000123, "0.00E+00"), (12345, "##0.0E+0"), (12345, "0.0E-0"),
    (0.00012, "0.0E-0"), (0, "0.00E+00"), (-12345, "0.00E+00"), (1234567, "##0.00E+00"),
    (9.9999, "0.00E+00"), (0.0001234, "##0.0E+0"),
    # fractions
    (1.25, "# ?/?"), (0.3, "?/8"), (3.14159, "# ??/??"), (2, "# ?/?"), (-1.75, "# ?/?"),
    (0.333, "?/?"), (5.5, "?/?"), (1.3, "# ?/4"), (0.05, "# ?/?"), (0.6, "# ??/100"),
    # literal text, escapes, padding and fill
    (1234.5, '"$"#,##0.00'), (5, '0" units"'), (5, "\\$0"), (5, "0\\%"), (-5, "0;(0)"),
    (5, '"+"0;"-"0;"zero"'), (-5, '"+"0;"-"0;"zero"'), (0, '"+"0;"-"0;"zero"'),
    (1234, "_(#,##0_);(#,##0)"), (-1234, "_(#,##0_);(#,##0)"), (1234, "_-* #,##0_-"),
    (0, '_-* #,##0_-;-* #,##0_-;_-* "-"_-;_-@_-'), (12, "**0"),
    # sections, the text section and "@"
    (-1.5, '0.00;[Red]-0.00;"zero"'), (0, '0.00;[Red]-0.00;"zero"'), (0, "0;-0;;@"),
    ("abc", '0;0;0;"T: "@'), ("abc", "0.00"), ("abc", "@"), ("abc", '"<"@">"'), (5, "@"),
    (-2.5, "0.0;@"), (-2, "#,##0;@"), (2.5, "0.0;@"), ("abc", "0.0;@"),
    # conditions
    (50, '[<100]"small";"big"'), (150, '[<100]"small";"big"'), (50, "[<100]0.0;[>=1000]#,##0;0"),
    (1500, "[<100]0.0;[>=1000]#,##0;0"), (500, "[<100]0.0;[>=1000]#,##0;0"), (-5, "[<100]0;0"),
    (100, "[=100]\"hundred\";0"),
    (1234567, '[>=1000000]0.0,,"M";[>=1000]0.0,"K";0'), (12345, '[>=1000000]0.0,,"M";[>=1000]0.0,"K";0'),
    (123, '[>=1000000]0.0,,"M";[>=1000]0.0,"K";0'), (150, "[Red][<=100]0;[Blue][>100]0"),
    # colours
    (5, "[Red]0.00"), (-5, "[Blue]0;[Color10]-0"),
    # dates
    (D, "yyyy-mm-dd"), (D, "d/m/yy"), (D, "dddd, mmmm d, yyyy"), (D, "ddd dd mmm yy"), (D, "mmmmm"),
    (D, "yy"), (D, "yyyy/m/d"), (D, "m/d/yyyy h:mm"), (D, "d-mmm-yy"), (D, "mmmm-yy"),
    (1, "yyyy-mm-dd"), (59, "yyyy-mm-dd"), (60, "yyyy-mm-dd"), (61, "yyyy-mm-dd"), (0, "yyyy-mm-dd"),
    (60, "dddd"), (61, "dddd"), (2958465, "yyyy-mm-dd"),
    # times
    (D, "h:mm AM/PM"), (D, "hh:mm:ss"), (D, "h:mm:ss A/P"), (D, "h:mm a/p"), (45306.5, "h AM/PM"),
    (45306, "h AM/PM"), (0.5 + 12.34 / 86400, "hh:mm:ss.00"), (0.5 + 12.34 / 86400, "mm:ss.0"),
    (D + 59.6 / 86400, "hh:mm:ss"), (D + 5 / 1440, "h:m"), (D + 5 / 1440, "yy-m"),
    (D + 5 / 1440 + 7 / 86400, "m:ss"), (D + 5 / 1440, "mm:ss"), (D + 5 / 1440, "hh:mm"),
    (1.5, "[h]:mm:ss"), (0.0625, "[mm]:ss"), (0.0625, "[ss]"), (2.75, "[h]:mm"),
    (D + 5 / 1440, "d/m/yy h:mm;@"), (45306.25, "hh:mm:ss AM/PM"), (45306 + 0.5 / 86400 + 0.25, "h:mm:ss.000"),
    (45306 + 86399.7 / 86400, "yyyy-mm-dd hh:mm:ss"), (D + 7 / 86400, "[s]"), (D + 7 / 86400, "s"),
    # locale tags and currency texts
    (D, "[$-409]mmmm d, yyyy"), (1234.5, "[$€-407] #,##0.00"), (1234.5, "[$$-409]#,##0.00"),
    (D, "[$-409]h:mm AM/PM"),
]

# The same in the 1904 date system: serial 0 is 1 January 1904.
CASES_1904 = [
    (0, "yyyy-mm-dd"), (D - 1462, "yyyy-mm-dd hh:mm"), (60, "d mmm yyyy"), (1.5, "[h]:mm"),
]

# Where Gnumeric and LibreOffice disagree: Excel's text and why.
EXCEL = {
    (0.3, "?/8"): ("2/8", "a fraction without an integer part is the numerator over the denominator; "
                          "Gnumeric pads it as if an integer part were there"),
    (3.14159, "# ??/??"): ("3 14/99", "the nearest fraction with at most two denominator digits; "
                                      "Gnumeric stops at the continued-fraction convergents (1/7)"),
    (2, "# ?/?"): ("2    ", "an integer keeps the width of the missing fraction as spaces"),
    (0.05, "# ?/?"): ("0    ", "a fraction that rounds to 0 shows the integer 0 and the fraction's width"),
    (1234, "_-* #,##0_-"): (" 1,234 ", "the fill character repeats to the column's width; "
                                       "without a column it is dropped, as LibreOffice's export does"),
    (1, "yyyy-mm-dd"): ("1900-01-01", "1900 counts as a leap year: serial 1 is 1 January 1900 "
                                      "(LibreOffice counts from 30 December 1899)"),
    (59, "yyyy-mm-dd"): ("1900-02-28", "serial 59 is 28 February 1900 in Excel (LibreOffice: 27 February)"),
    (60, "yyyy-mm-dd"): ("1900-02-29", "serial 60 is Excel's 29 February 1900, which Gnumeric leaves empty "
                                       "and LibreOffice shows as 28 February"),
    (0, "yyyy-mm-dd"): ("1900-01-00", "Excel shows serial 0 as day 0 of January 1900"),
    (60, "dddd"): ("Wednesday", "Excel's 29 February 1900 falls between Tuesday 28 and Thursday 1 March"),
    (123456789, "General"): ("123456789", "General shows up to 11 characters in full; Gnumeric shortens "
                                          "to the width it guesses for the column"),
    (123456789012, "General"): ("1.23457E+11", "General writes numbers of 12 or more digits in scientific "
                                               "notation, in the 11 characters of a standard column"),
    (1e-7, "General"): ("1E-07", "General writes numbers below 0.0001 in scientific notation"),
    (9.995, "0.00"): ("10.00", "the 15 significant digits are rounded half away from zero; Gnumeric rounds "
                               "the binary value just below 9.995"),
    (1.005, "0.00"): ("1.01", "the 15 significant digits are rounded half away from zero; Gnumeric rounds "
                              "the binary value just below 1.005"),
    (0, "#"): ("", "a zero under \"#\" alone shows no digit (the usual way to hide zeros)"),
    (0, "#,###"): ("", "a zero under \"#\" alone shows no digit (the usual way to hide zeros)"),
    (1.25, "# ?/?"): ("1 1/4", "\"?\" pads a short numerator or denominator to its own width only"),
    (-1.75, "# ?/?"): ("-1 3/4", "\"?\" pads a short numerator or denominator to its own width only"),
    (0.333, "?/?"): ("1/3", "\"?\" pads a short numerator or denominator to its own width only"),
    (5.5, "?/?"): ("11/2", "\"?\" pads a short numerator or denominator to its own width only"),
    (1.3, "# ?/4"): ("1 1/4", "\"?\" pads a short numerator or denominator to its own width only"),
    (0.6, "# ??/100"): (" 60/100", "an integer part of 0 under \"#\" is left out, the space after it stays"),
    (0, '_-* #,##0_-;-* #,##0_-;_-* "-"_-;_-@_-'): (" - ", "the fill character is dropped without a column"),
    (12, "**0"): ("12", "the fill character is dropped without a column"),
    (D, "h:mm:ss A/P"): ("6:00:00 P", "A/P shows A or P as the code writes it"),
    (45.62, ".0"): ("45.6", "the integer digits show before the point without a placeholder for them; "
                            "Gnumeric drops them"),
    (1234.5, ".00"): ("1234.50", "the integer digits show before the point without a placeholder for them; "
                                 "Gnumeric drops them"),
    (-45.62, ".0"): ("-45.6", "the integer digits show before the point without a placeholder for them; "
                              "Gnumeric drops them"),
    (12345.678, ".0#"): ("12345.68", "the integer digits show before the point without a placeholder for them; "
                                     "Gnumeric drops them"),
    (0.456, ".0%"): ("45.6%", "the integer digits show before the point without a placeholder for them; "
                              "Gnumeric drops them"),
    (D + 59.6 / 86400, "hh:mm:ss"): ("18:01:00", "seconds are rounded to the shown precision, not cut"),
}


def write_book(path, cases, date1904):
    wb = openpyxl.Workbook()
    if date1904:
        wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    for row, (value, code) in enumerate(cases, 1):
        cell = ws.cell(row=row, column=1, value=value)
        cell.number_format = code
    wb.save(path)


def read_csv(path, count):
    with open(path, newline="", encoding="utf-8") as f:
        # Gnumeric writes the minus sign as U+2212 in a UTF-8 locale.
        rows = [r[0].replace("\u2212", "-") if r else "" for r in csv.reader(f)]
    rows += [""] * (count - len(rows))
    return rows[:count]


def render(cases, date1904, work):
    stem = "cases1904" if date1904 else "cases"
    book = os.path.join(work, stem + ".xlsx")
    write_book(book, cases, date1904)
    gnumeric = os.path.join(work, stem + "-gnumeric.csv")
    subprocess.run(["ssconvert", "-T", "Gnumeric_stf:stf_assistant", "-O",
                    "format=preserve separator=, quoting-mode=always", book, gnumeric],
                   check=True, stderr=subprocess.DEVNULL)
    # Field separator, quote, UTF-8, first line, -, English (USA), quote texts,
    # -, "save cell contents as shown".
    subprocess.run(["sh", SOFFICE, "--headless", "--convert-to",
                    "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,true,false,true",
                    "--outdir", work, book], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    libreoffice = os.path.join(work, stem + ".csv")
    return read_csv(gnumeric, len(cases)), read_csv(libreoffice, len(cases))


def c_string(text):
    out = '"'
    for i, ch in enumerate(text):
        # "\?" after "?" keeps "??/" from reading as a trigraph.
        if ch in '"\\' or (ch == "?" and i > 0 and text[i - 1] == "?"):
            out += "\\" + ch
        elif ord(ch) < 0x20:
            out += "\\x%02x" % ord(ch)
        else:
            out += ch
    return out + '"'


def table(cases, date1904, work, problems):
    gnumeric, libreoffice = render(cases, date1904, work)
    lines = []
    for (value, code), gn, lo in zip(cases, gnumeric, libreoffice):
        key = (value, code) if not date1904 else None
        comment = ""
        if gn == lo:
            expected = gn
            if key in EXCEL:
                problems.append("agreed, but an Excel text is given: %r %r -> %r" % (value, code, gn))
        elif key in EXCEL:
            expected, why = EXCEL[key]
            comment = "  // Excel's text: %s (Gnumeric %s, LibreOffice %s)" % (why, c_string(gn), c_string(lo))
        else:
            problems.append("disagree: %r %r: Gnumeric %r, LibreOffice %r" % (value, code, gn, lo))
            continue
        if isinstance(value, str):
            v = "0, %s" % c_string(value)
        else:
            v = "%r, nullptr" % float(value)
        lines.append("    {%s, %s, %s, %s},%s" % (v, "true" if date1904 else "false", c_string(code),
                                                 c_string(expected), comment))
    return lines


def main():
    problems = []
    with tempfile.TemporaryDirectory() as work:
        lines = table(CASES, False, work, problems) + table(CASES_1904, True, work, problems)
    if problems:
        sys.stderr.write("\n".join(problems) + "\n")
        return 1
    with open(os.path.join(HERE, "NumberFormatCases.inc"), "w", encoding="utf-8") as f:
        f.write("// Generated by make_number_format_cases.py from Gnumeric's and LibreOffice's\n"
                "// formatted CSV exports; do not edit by hand.\n"
                "// {value, text value or nullptr, 1904 date system, format code, shown text}\n")
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
