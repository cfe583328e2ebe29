#!/usr/bin/python3
"""Prints, one fact a line, what outside readers find of an XLS file's charts,
pictures, notes and form controls (tests/support/xls_feature_counts.py does
the counting; the form controls are read from LibreOffice's XLSX of the file):
  order|SHEET|SHEET|...                  (LibreOffice's sheet order)
  sheet|NAME|CHARTS|IMAGES|COMMENTS|KIND (KIND: chartsheet or worksheet)
  controls|NAME|COUNT|LINK;LINK...       (form controls and their linked cells)
  notes|NAME|ROW,COL=TEXT;...            (xlrd's notes per worksheet)
  names|NAME@SCOPE=REFERENCE;...         (xlrd's defined names, the sheet each is local to, what
                                         they refer to)
Each file's lines follow a line "file|PATH" (the path as given). A tool's
failure prints an "error" line."""
import os, re, shutil, sys, tempfile, zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xls_feature_counts as fc  # noqa: E402


def controls(xlsx):
    """Per sheet name: the number of form controls and their linked cells."""
    out = {}
    with zipfile.ZipFile(xlsx) as z:
        book = z.read("xl/workbook.xml").decode()
        rels = z.read("xl/_rels/workbook.xml.rels").decode()
        targets = dict(re.findall(r'<Relationship [^>]*?Id="([^"]+)"[^>]*?Target="([^"]+)"', rels))
        targets.update({k: v for v, k in re.findall(r'<Relationship [^>]*?Target="([^"]+)"[^>]*?Id="([^"]+)"', rels)})
        for name, rid in re.findall(r'<sheet [^>]*?name="([^"]+)"[^>]*?r:id="([^"]+)"', book):
            part = "xl/" + targets[rid].lstrip("/").replace("xl/", "", 1)
            xml = z.read(part).decode()
            count = len(re.findall(r"<control ", xml))
            links = []
            relpart = part.replace("worksheets/", "worksheets/_rels/") + ".rels"
            if count and relpart in z.namelist():
                srels = z.read(relpart).decode()
                for target in re.findall(r'Target="([^"]*ctrlProp[^"]*)"', srels):
                    props = z.read(os.path.normpath(os.path.join(os.path.dirname(part), target))).decode()
                    links += re.findall(r'fmlaLink="([^"]+)"', props) + re.findall(r'fmlaRange="([^"]+)"', props)
            out[name] = (count, sorted(links))
    return out


def report(path, xl, lo, ctl):
    print("order|" + "|".join(lo["order"]))
    for name in lo["order"]:
        s = lo["sheets"][name]
        kind = "chartsheet" if s.get("chartsheet") else "worksheet"
        print("sheet|%s|%d|%d|%d|%s" % (name, s["charts"], s.get("images", 0), s.get("comments", 0), kind))
        count, links = ctl.get(name, (0, []))
        print("controls|%s|%d|%s" % (name, count, ";".join(links)))
    for name, s in sorted(xl["sheets"].items()):
        print("notes|%s|%s" % (name, ";".join("%s=%s" % kv for kv in sorted(s["notes"].items()))))
    import xlrd
    book = xlrd.open_workbook(path)
    def scope(n):
        return book.sheet_names()[n.scope] if 0 <= n.scope < book.nsheets else ""
    refs = sorted("%s@%s=%s" % (n.name, scope(n), n.result.text if n.result is not None else "")
                  for n in book.name_obj_list)
    print("names|" + ";".join(refs))


def main(given):
    paths = [os.path.abspath(p) for p in given]
    tmp = tempfile.mkdtemp(prefix="xlsdraw")
    try:
        # One LibreOffice start converts every file (a start costs seconds, a
        # file a fraction of one); each under a name of its own, since the
        # files may share their names.
        copies = []
        for i, path in enumerate(paths):
            copies.append(os.path.join(tmp, "%d%s" % (i, os.path.splitext(path)[1])))
            shutil.copyfile(path, copies[-1])
        xlsx = fc.libreoffice_convert(copies, os.path.join(tmp, "out"))
        for i, path in enumerate(paths):
            print("file|" + given[i])
            try:
                report(path, fc.xlrd_counts(path), fc.libreoffice_sheet_counts(xlsx[i]), controls(xlsx[i]))
            except Exception as e:  # a tool's failure is the check's failure
                print("error|%s" % str(e).replace("\n", " "))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except Exception as e:  # a tool's failure is the check's failure
        print("error|%s" % str(e).replace("\n", " "))
