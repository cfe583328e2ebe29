#!/usr/bin/env python3
"""Prints the elements of a workbook that are written back as read, so that a
copy can be compared with its original line by line:
  dxf|<the differential format, canonical>     one per dxf, in order
  ext|<the extLst of a cfRule, canonical>       one per rule that has one
  ole|<a sheet's oleObjects, canonical>         one per sheet that has them
  controls|<a sheet's controls, canonical>      one per sheet that has them
  openpyxl|<what openpyxl reads of each dxf>   one per dxf
Canonical: names with their namespace URIs, attributes sorted, namespace
declarations left out, so that it does not matter where a prefix was declared."""
import posixpath
import sys
import warnings
import zipfile
import xml.etree.ElementTree as ET

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PKG = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def canonical(e):
    attrs = "".join(' %s="%s"' % kv for kv in sorted(e.attrib.items()))
    return "<%s%s>%s%s</%s>" % (e.tag, attrs, (e.text or "").strip(), "".join(canonical(c) for c in e), e.tag)


def main(path):
    with zipfile.ZipFile(path) as z:
        if "xl/styles.xml" in z.namelist():
            for dxf in ET.fromstring(z.read("xl/styles.xml")).iter(MAIN + "dxf"):
                print("dxf|" + canonical(dxf))
        book = ET.fromstring(z.read("xl/workbook.xml"))
        rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
        targets = {r.get("Id"): r.get("Target") for r in rels.iter(PKG + "Relationship")}
        for sheet in book.iter(MAIN + "sheet"):
            target = targets[sheet.get(REL + "id")]
            root = ET.fromstring(z.read(target[1:] if target.startswith("/") else posixpath.normpath("xl/" + target)))
            for rule in root.iter(MAIN + "cfRule"):
                for ext_list in rule.findall(MAIN + "extLst"):
                    print("ext|" + canonical(ext_list))
            for objects in root.findall(MAIN + "oleObjects"):
                print("ole|" + canonical(objects))
            for controls in root.findall(MAIN + "controls"):
                print("controls|" + canonical(controls))
    import openpyxl
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        book = openpyxl.load_workbook(path)
    for d in book._differential_styles.styles:
        f = d.font
        font = None if f is None else (f.b, f.i, f.strike, f.u, f.color.rgb if f.color is not None else None)
        fill = None if d.fill is None else (d.fill.patternType, d.fill.fgColor.rgb, d.fill.bgColor.rgb)
        print("openpyxl|font=%s numFmt=%s fill=%s alignment=%s protection=%s" % (
            font, None if d.numFmt is None else (d.numFmt.numFmtId, d.numFmt.formatCode), fill,
            None if d.alignment is None else d.alignment.horizontal,
            None if d.protection is None else (d.protection.locked, d.protection.hidden)))


main(sys.argv[1])
