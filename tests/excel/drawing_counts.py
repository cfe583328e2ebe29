#!/usr/bin/python3
"""Prints, one fact a line, what outside readers find of an XLS file's charts,
pictures and notes (see tests/support/xls_feature_counts.py):
  order|SHEET|SHEET|...                  (LibreOffice's sheet order)
  sheet|NAME|CHARTS|IMAGES|COMMENTS|KIND (KIND: chartsheet or worksheet)
  notes|NAME|ROW,COL=TEXT;...            (xlrd's notes per worksheet)
A tool's failure prints an "error" line."""
import json, os, subprocess, sys

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "xls_feature_counts.py")

r = subprocess.run(["/usr/bin/python3", SCRIPT, sys.argv[1]], capture_output=True, text=True)
if r.returncode != 0:
    print("error|" + (r.stderr or r.stdout).replace("\n", " "))
    sys.exit(0)
counts = json.loads(r.stdout)
lo = counts["libreoffice"]
print("order|" + "|".join(lo["order"]))
for name in lo["order"]:
    s = lo["sheets"][name]
    kind = "chartsheet" if s.get("chartsheet") else "worksheet"
    print("sheet|%s|%d|%d|%d|%s" % (name, s["charts"], s.get("images", 0), s.get("comments", 0), kind))
for name, s in sorted(counts["xlrd"]["sheets"].items()):
    print("notes|%s|%s" % (name, ";".join("%s=%s" % kv for kv in sorted(s["notes"].items()))))
