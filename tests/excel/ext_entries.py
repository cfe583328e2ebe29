#!/usr/bin/env python3
"""Prints the extension-list entries of each worksheet of an XLSX file, one
line per entry, "sheet|entry", the entry in a canonical form of its parsed
XML (names with their namespace URIs, attributes sorted, namespace
declarations left out), so that two files holding the same entries print the
same lines however their prefixes are declared. Then "openpyxl|<sheets>"
once openpyxl has opened the file."""
import posixpath
import sys
import warnings
import zipfile
import xml.etree.ElementTree as ET

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PKG = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def canonical(element):
    out, stack = [], [(element, False)]
    while stack:
        node, closing = stack.pop()
        if closing:
            out.append("</%s>" % node.tag)
            continue
        attrs = "".join(' %s="%s"' % (k, v) for k, v in sorted(node.attrib.items()))
        out.append("<%s%s>%s" % (node.tag, attrs, (node.text or "").strip()))
        stack.append((node, True))
        for child in reversed(list(node)):
            stack.append((child, False))
    return "".join(out)


def main(path):
    with zipfile.ZipFile(path) as z:
        book = ET.fromstring(z.read("xl/workbook.xml"))
        rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
        targets = {r.get("Id"): r.get("Target") for r in rels.iter(PKG + "Relationship")}
        for sheet in book.iter(MAIN + "sheet"):
            target = targets[sheet.get(REL + "id")]
            part = target[1:] if target.startswith("/") else posixpath.normpath("xl/" + target)
            root = ET.fromstring(z.read(part))
            ext_list = root.find(MAIN + "extLst")
            for ext in [] if ext_list is None else ext_list.findall(MAIN + "ext"):
                print("%s|%s" % (sheet.get("name"), canonical(ext)))
    import openpyxl
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        print("openpyxl|" + ",".join(openpyxl.load_workbook(path).sheetnames))


main(sys.argv[1])
