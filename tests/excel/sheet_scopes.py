"""Prints on which sheet each defined name of a workbook sits, as an outside
reader sees it. With an XLSX file, as openpyxl reads it; with a flat ODF
spreadsheet (.fods, LibreOffice's conversion of a workbook), as LibreOffice
read it. One line per sheet in sheet order,
"sheet|<name>|print=<print area>|<local name>=<range>|..." (local names
sorted), then "book|<name>=<range>|..." for the book-wide names."""
import sys
import xml.etree.ElementTree as ET

path = sys.argv[1]


def line(parts):
    print("|".join(parts))


if path.endswith(".fods"):
    T = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
    root = ET.parse(path).getroot()
    body = root.find("{urn:oasis:names:tc:opendocument:xmlns:office:1.0}body")
    sheet_doc = body.find("{urn:oasis:names:tc:opendocument:xmlns:office:1.0}spreadsheet")

    def ranges(element):
        found = []
        block = element.find(T + "named-expressions")
        if block is not None:
            for r in block.findall(T + "named-range"):
                if r.get(T + "range-usable-as") == "print-range":
                    continue
                found.append("%s=%s" % (r.get(T + "name"), r.get(T + "cell-range-address")))
        return sorted(found)

    for table in sheet_doc.findall(T + "table"):
        line(["sheet", table.get(T + "name"), "print=" + (table.get(T + "print-ranges") or "")] + ranges(table))
    line(["book"] + ranges(sheet_doc))
else:
    import openpyxl
    book = openpyxl.load_workbook(path)
    local = {}
    books = []
    for d in book.defined_names.definedName:
        entry = "%s=%s" % (d.name, d.attr_text)
        if d.localSheetId is None:
            books.append(entry)
        else:
            local.setdefault(int(d.localSheetId), []).append(entry)
    for i, ws in enumerate(book.worksheets):
        area = ws.print_area or ""
        if not isinstance(area, str):
            area = ",".join(area)
        line(["sheet", ws.title, "print=" + area] + sorted(local.pop(i, [])))
    for i in sorted(local):
        line(["nosheet", str(i)] + sorted(local[i]))
    line(["book"] + sorted(books))
