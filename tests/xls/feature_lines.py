#!/usr/bin/python3
"""Runs tests/support/xls_feature_counts.py on an XLS file and prints what it
found one fact per line, for tests that compare two files:
  KEY<TAB>VALUE
KEY is "order" (LibreOffice's sheet order), "names" (xlrd's defined names, built-in ones without a "_xlnm." prefix),
"lo_names" (LibreOffice's defined names as NAME|SCOPE|FORMULA),
"lo/SHEET/FEATURE" (LibreOffice through openpyxl) or "xlrd/SHEET/FEATURE";
VALUE is the value as compact JSON. Exits as the counting script does.

usage: feature_lines.py FILE.xls
"""
import json, os, subprocess, sys

script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "xls_feature_counts.py")
r = subprocess.run([sys.executable, script, sys.argv[1]], capture_output=True, text=True)
if r.returncode != 0:
    sys.stderr.write(r.stderr)
    sys.exit(r.returncode or 2)
counts = json.loads(r.stdout)


def put(key, value):
    print("%s\t%s" % (key, json.dumps(value, sort_keys=True, separators=(",", ":"))))


def bare(names):
    # A built-in name may be spelt with its "_xlnm." prefix as an ordinary name.
    return sorted(n[6:] if n.startswith("_xlnm.") else n for n in names)


put("order", counts["libreoffice"]["order"])
put("names", bare(counts["xlrd"]["names"]))
put("lo_names", counts["libreoffice"]["names"])
for where, part in (("lo", counts["libreoffice"]), ("xlrd", counts["xlrd"])):
    for sheet, features in part["sheets"].items():
        for feature, value in features.items():
            put("%s/%s/%s" % (where, sheet, feature), bare(value) if feature == "local_names" else value)
