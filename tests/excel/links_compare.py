"""Compares a workbook with the workbook an export wrote from it, for what
leads outside the workbook: prints one line per finding.

  links_compare.py BEFORE AFTER

"links|before|<target>|..." and "links|after|<target>|..." name the linked
files of the external links as openpyxl reads them, in order;
"formula|<sheet>|<cell>|<text>" each formula of BEFORE that AFTER no longer
holds in that cell; "parts|<kind>|<before>|<after>" the number of
external-link and connections parts; "missing|<path>|<attribute>=<value>"
each element of the workbook part of BEFORE, or attribute of it, that the
workbook part of AFTER lacks. Elements are matched by their path and their
position among the elements of that path, so elements AFTER adds at the end
(a new sheet) are allowed; an attribute that AFTER leaves out because it
holds the schema's default is no loss, nor an element holding nothing else. Relationship ids compare as the kind
of part they lead to (and the linked file, for an external link), since the
writer numbers relationships anew; sheetId is the sheet's position."""
import posixpath
import sys
import warnings
import xml.etree.ElementTree as ET
import zipfile

warnings.simplefilter("ignore")
import openpyxl

RID = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"
# Attribute values a writer may leave out: the schema's defaults.
DEFAULTS = {
    "backupFile": "false", "showObjects": "all", "date1904": "false", "showHorizontalScroll": "true",
    "showVerticalScroll": "true", "showSheetTabs": "true", "xWindow": "0", "yWindow": "0", "tabRatio": "600",
    "firstSheet": "0", "activeTab": "0", "iterateCount": "100", "refMode": "A1", "iterate": "false",
    "iterateDelta": "0.001", "state": "visible", "visibility": "visible", "minimized": "false",
    "autoFilterDateGrouping": "true", "calcMode": "auto", "fullCalcOnLoad": "false", "fullPrecision": "true",
    "calcCompleted": "true", "calcOnSave": "true", "concurrentCalc": "true", "forceFullCalc": "false",
    "hidden": "false", "function": "false", "vbProcedure": "false", "xlm": "false", "publishToServer": "false",
    "workbookParameter": "false",
}
BOOLS = {"true": "1", "false": "0"}


def norm(value):
    value = BOOLS.get(value, value)
    try:
        return repr(float(value))
    except ValueError:
        return value


def rels_of(z, part):
    folder, name = posixpath.split(part)
    path = posixpath.join(folder, "_rels", name + ".rels")
    found = {}
    if path not in z.namelist():
        return found
    for rel in ET.fromstring(z.read(path)):
        target = rel.get("Target")
        if rel.get("TargetMode") != "External":
            target = target[1:] if target.startswith("/") else posixpath.normpath(posixpath.join(folder, target))
        found[rel.get("Id")] = (rel.get("Type").rsplit("/", 1)[1], target)
    return found


def workbook_elements(path):
    z = zipfile.ZipFile(path)
    part = next(t for kind, t in rels_of(z, "").values() if kind == "officeDocument")
    rels = rels_of(z, part)
    by_path = {}

    def walk(el, prefix):
        tag = el.tag.split("}")[-1]
        if tag == "extLst":
            return  # the workbook's extensions are not carried
        here = prefix + "/" + tag
        attrs = {}
        for key, value in el.attrib.items():
            name = key.split("}")[-1]
            if key == RID:
                kind, target = rels.get(value, ("(none)", ""))
                if kind == "externalLink":
                    files = [t for k, t in rels_of(z, target).values() if k == "externalLinkPath"]
                    value = kind + ":" + ",".join(files)
                else:
                    value = kind
            attrs[name] = value
        if tag == "sheet":
            attrs.pop("sheetId", None)
        by_path.setdefault(here, []).append((attrs, (el.text or "").strip()))
        for child in el:
            walk(child, here)

    walk(ET.fromstring(z.read(part)), "")
    return by_path


def link_targets(path):
    book = openpyxl.load_workbook(path)
    return [link.file_link.Target if link.file_link is not None else "" for link in book._external_links]


def formulas(path):
    book = openpyxl.load_workbook(path)
    found = {}
    for ws in book.worksheets:
        for row in ws.iter_rows():
            for cell in row:
                if cell.data_type == "f":
                    found[(ws.title, cell.coordinate)] = str(cell.value)
    return found


def count_parts(path, kind):
    return sum(1 for n in zipfile.ZipFile(path).namelist()
               if "/_rels/" not in n and posixpath.basename(n).startswith(kind))


before, after = sys.argv[1], sys.argv[2]
print("links|before" + "".join("|" + t for t in link_targets(before)))
print("links|after" + "".join("|" + t for t in link_targets(after)))
kept = formulas(after)
for key, text in sorted(formulas(before).items()):
    if kept.get(key) != text:
        print("formula|%s|%s|%s" % (key[0], key[1], text))
for kind in ("externalLink", "connections"):
    print("parts|%s|%d|%d" % (kind, count_parts(before, kind), count_parts(after, kind)))
old, new = workbook_elements(before), workbook_elements(after)
for path, elements in sorted(old.items()):
    for i, (attrs, text) in enumerate(elements):
        if i < len(new.get(path, [])):
            other, other_text = new[path][i]
        else:
            other, other_text = {}, ""  # an element holding only defaults may be left out
        for name, value in sorted(attrs.items()):
            if name in other:
                if norm(other[name]) != norm(value):
                    print("missing|%s[%d]|%s=%s (now %s)" % (path, i, name, value, other[name]))
            elif norm(DEFAULTS.get(name, "\0")) != norm(value):
                print("missing|%s[%d]|%s=%s" % (path, i, name, value))
        if text != other_text:
            print("missing|%s[%d]|text=%s (now %s)" % (path, i, text, other_text))
