# Lists the cell annotations of a flat OpenDocument spreadsheet (what
# LibreOffice made of a workbook), one line each: "SHEET|TEXT", sorted.
import sys
import xml.etree.ElementTree as ET

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
}
lines = []
root = ET.parse(sys.argv[1]).getroot()
for sheet in root.iter("{%s}table" % NS["table"]):
    name = sheet.get("{%s}name" % NS["table"])
    for note in sheet.iter("{%s}annotation" % NS["office"]):
        paragraphs = ["".join(p.itertext()) for p in note.findall("text:p", NS)]
        lines.append("%s|%s" % (name, "\\n".join(paragraphs)))
for line in sorted(lines):
    print(line)
