#!/bin/sh
# Writes sheet-local-names.xlsx (run once; the file is committed): LibreOffice
# Calc saves a workbook of three sheets "First", "Second" and "Third" (five
# rows of numbers each) whose names are local to sheets: "Here" on First
# (First!$A$1:$A$5) and on Second (Second!$B$1:$B$5), "Rate" on Second
# (Second!$C$2), a print area on Second (A1:C5), and the book-wide name
# "Everywhere" (Third!$A$1:$C$5).
#
#   sh tests/data/xlsx/make_sheet_local_names.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work/book.xlsx" <<'PY'
import sys
import openpyxl
from openpyxl.workbook.defined_name import DefinedName
wb = openpyxl.Workbook()
first = wb.active
first.title = "First"
second = wb.create_sheet("Second")
third = wb.create_sheet("Third")
for ws, base in ((first, 1), (second, 10), (third, 100)):
    for r in range(1, 6):
        ws.append([base * r, base * r + 1, base * r + 2])
wb.defined_names.append(DefinedName("Here", localSheetId=0, attr_text="First!$A$1:$A$5"))
wb.defined_names.append(DefinedName("Here", localSheetId=1, attr_text="Second!$B$1:$B$5"))
wb.defined_names.append(DefinedName("Rate", localSheetId=1, attr_text="Second!$C$2"))
wb.defined_names.append(DefinedName("Everywhere", attr_text="Third!$A$1:$C$5"))
second.print_area = "A1:C5"
wb.save(sys.argv[1])
PY
# Saved again by LibreOffice: the file is LibreOffice's own.
soffice -env:UserInstallation="file://$work/profile" --headless --convert-to xlsx \
  --outdir "$work/lo" "$work/book.xlsx"
cp "$work/lo/book.xlsx" "$here/sheet-local-names.xlsx"
