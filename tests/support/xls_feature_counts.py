#!/usr/bin/python3
"""Counts the drawing and formatting features of an XLS file as outside readers see them.

LibreOffice converts the file to XLSX (in a profile no other check uses at the
same time, so that several checks can run at once) and openpyxl counts per sheet: charts, images,
comments, conditional-format ranges (with their rules' formulas), data
validations (with their ranges and first formulas), the autofilter range (with
its columns that have criteria) and the cells' formulas; for the workbook its
defined names with their scope and formula.
xlrd reads the notes (formatting_info), the sheet names and the defined names
(also per sheet, those local to it), olefile the streams.
Prints one JSON object; exits 2 with a message when a tool fails.

usage: xls_feature_counts.py FILE.xls [--no-libreoffice]
"""
import json, os, shutil, subprocess, sys, tempfile


# soffice in a profile of the test run's pool (a fresh profile per check costs
# more than the check).
SOFFICE = ["sh", os.path.join(os.path.dirname(os.path.abspath(__file__)), "soffice_pooled.sh")]


def libreoffice_convert(paths, out):
    """Converts the files to XLSX in out with one LibreOffice start (their names
    must differ); answers the XLSX files' paths."""
    cmd = SOFFICE + ["--headless", "--convert-to", "xlsx", "--outdir", out] + list(paths)
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=240 + 10 * len(paths))
    result = [os.path.join(out, os.path.splitext(os.path.basename(p))[0] + ".xlsx") for p in paths]
    for path, xlsx in zip(paths, result):
        if r.returncode != 0 or not os.path.exists(xlsx):
            raise RuntimeError("LibreOffice could not convert %s: %s %s" % (path, r.stdout, r.stderr))
    return result


def libreoffice_counts(path, tmp):
    return libreoffice_sheet_counts(libreoffice_convert([path], os.path.join(tmp, "out"))[0])


def libreoffice_sheet_counts(xlsx):
    import openpyxl
    wb = openpyxl.load_workbook(xlsx)
    sheets = {}
    for ws in wb.worksheets:
        comments = sum(1 for row in ws.iter_rows() for c in row if c.comment is not None)
        sheets[ws.title] = {
            "charts": len(ws._charts),
            "images": len(ws._images),
            "comments": comments,
            "conditional_formats": sum(len(cf.rules) for cf in ws.conditional_formatting),
            "validations": len(ws.data_validations.dataValidation),
            "autofilter": ws.auto_filter.ref or "",
            "autofilter_columns": sorted(c.colId for c in ws.auto_filter.filterColumn),
            "conditional_format_ranges": sorted(str(cf.sqref) for cf in ws.conditional_formatting),
            "validation_formulas": sorted("%s %s" % (dv.sqref, dv.formula1) for dv in ws.data_validations.dataValidation),
            "conditional_format_formulas": sorted("%s %s" % (cf.sqref, f) for cf in ws.conditional_formatting
                                                  for rule in cf.rules for f in rule.formula),
            "formulas": sorted("%s %s" % (c.coordinate, c.value) for row in ws.iter_rows() for c in row
                               if c.data_type == "f"),
        }
    for cs in wb.chartsheets:
        sheets[cs.title] = {"chartsheet": True, "charts": len(cs._charts)}
    names = sorted("%s|%s|%s" % (n.name, "book" if n.localSheetId is None else wb.sheetnames[int(n.localSheetId)],
                                 n.attr_text) for n in wb.defined_names.definedName)
    return {"sheets": sheets, "order": wb.sheetnames, "names": names}


def xlrd_counts(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    sheets = {}
    for i, s in enumerate(book.sheets()):
        notes = {"%d,%d" % k: v.text for k, v in s.cell_note_map.items()}
        local = sorted(n.name for n in book.name_obj_list if n.scope == i)
        sheets[s.name] = {"rows": s.nrows, "cols": s.ncols, "notes": notes, "local_names": local}
    return {"sheets": sheets, "names": sorted(n.name for n in book.name_obj_list)}


def ole_streams(path):
    import olefile
    with olefile.OleFileIO(path) as ole:
        return sorted("/".join(e) for e in ole.listdir())


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    path = os.path.abspath(args[0])
    result = {"streams": ole_streams(path), "xlrd": xlrd_counts(path)}
    if "--no-libreoffice" not in sys.argv:
        tmp = tempfile.mkdtemp(prefix="xlsfeat")
        try:
            result["libreoffice"] = libreoffice_counts(path, tmp)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
    print(json.dumps(result, sort_keys=True))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as e:  # a tool's failure is the check's failure
        print("xls_feature_counts: %s" % e, file=sys.stderr)
        sys.exit(2)
