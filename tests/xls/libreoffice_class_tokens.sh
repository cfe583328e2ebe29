#!/bin/sh
# Prints the tokens LibreOffice writes into an XLS file for array formulas
# and defined names, one line each: KIND<TAB>TEXT<TAB>HEX (KIND "array" or
# "name"), for the token-class table of FormulaEncoderTest.cpp. openpyxl
# writes the formulas into an XLSX workbook (Sheet1 A1:A3 = 1..3,
# B1:B3 = 2,4,6), LibreOffice saves it as BIFF8. Run by hand; its output was
# copied into the test.
#
#   sh tests/xls/libreoffice_class_tokens.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work" <<'PY'
import sys
import openpyxl
from openpyxl.workbook.defined_name import DefinedName

work = sys.argv[1]
arrays = ["SUM(B1:B3*2)", "FREQUENCY(A1:A3,B1:B3)", "SUM(IF(A1:A3>1,B1:B3))", "INDEX(A1:B3,2,2)",
          "SUMPRODUCT(A1:A3,B1:B3)", "A1:A3*2", "MINVERSE(A1:B2)", "TRANSPOSE(A1:A3)",
          "SUM(A1:A3+{1,2,3})", "ROWS(A1:A3)", "SUM(ABS(A1:A3))", "IF(A1>1,A1:A3,B1:B3)",
          "MAX(INDEX(A1:B3,0,1))", "A1"]
names = {"P": "Sheet1!$A$1*2", "R": "Sheet1!$A$1", "T": "ABS(Sheet1!$A$1:$A$3)",
         "I": "IF(Sheet1!$A$1>1,Sheet1!$A$1:$A$3,Sheet1!$B$1:$B$3)", "X": "INDEX(Sheet1!$A$1:$B$3,2,2)",
         "Y": "SUM(Sheet1!$A$1:$A$3*2)", "K": "0.05"}
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Sheet1"
for r in range(1, 4):
    ws.cell(r, 1, r)
    ws.cell(r, 2, r * 2)
for i, f in enumerate(arrays):
    ws.cell(i + 1, 4).value = "=" + f
    ws.formula_attributes["D%d" % (i + 1)] = {"t": "array", "ref": "D%d" % (i + 1)}
for k, v in names.items():
    wb.defined_names.append(DefinedName(k, attr_text=v))
wb.save(work + "/classes.xlsx")
with open(work + "/texts", "w") as out:
    out.write("\n".join(arrays) + "\n")
    for k, v in names.items():
        out.write("%s=%s\n" % (k, v))
PY
sh "$here/../support/soffice_pooled.sh" --headless --convert-to xls --outdir "$work" "$work/classes.xlsx" >/dev/null 2>&1
/usr/bin/python3 - "$work" <<'PY'
import struct, sys
import olefile

work = sys.argv[1]
lines = open(work + "/texts").read().splitlines()
arrays = [l for l in lines if "=" not in l]
names = dict(l.split("=", 1) for l in lines if "=" in l)
with olefile.OleFileIO(work + "/classes.xls") as ole:
    data = ole.openstream("Workbook").read()
pos = 0
while pos + 4 <= len(data):
    rid, length = struct.unpack_from("<HH", data, pos)
    body = data[pos + 4:pos + 4 + length]
    pos += 4 + length
    if rid == 0x0221:  # ARRAY: the tokens after a 14-byte head
        row = struct.unpack_from("<H", body, 0)[0]
        print("array\t%s\t%s" % (arrays[row], body[14:].hex()))
    elif rid == 0x0018:  # NAME: the tokens after the name's characters
        count = body[3]
        name = body[15:15 + count].decode("latin-1")
        print("name\t%s\t%s" % (names[name], body[15 + count:].hex()))
PY
