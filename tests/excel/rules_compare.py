"""The conditional formats and data validations of XLSX files as openpyxl
reads them, one line per rule or validation, sorted:

  rules_compare.py FILE.xlsx ...

prints for each file "file|<n>" and then
"cf|<sheet>|<range>|<type>|<operator>|<formulas>|<format>" for each rule
(format: the differential format's fill colours, then its pattern and what
its font switches on or off as written; LibreOffice gives every format a
whole font of its own, so its colour and size are not compared) and "dv|<sheet>|<range>|<type>|<operator>|<formula1>|<formula2>|
<allow blank>|<prompt title>|<prompt>|<error title>|<error>" for each
validation."""
import sys
import warnings
import xml.etree.ElementTree as ET
import zipfile

warnings.simplefilter("ignore")
import openpyxl


def color(c):
    if c is None:
        return ""
    return str(c.rgb if c.type == "rgb" else "%s:%s" % (c.type, c.value))


def written_formats(path):
    """Each differential format's fill pattern and what its font switches on
    or off, as written: openpyxl reads a pattern "none" as absent, an absent b
    or i as false and u "none" as absent."""
    main = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("xl/styles.xml"))
    texts = []
    for dxf in root.iter(main + "dxf"):
        font = dxf.find(main + "font")
        pattern = dxf.find(main + "fill/" + main + "patternFill")
        items = [] if pattern is None else ["fill=" + pattern.get("patternType", "")]
        for name in ("b", "i", "strike", "u"):
            e = font.find(main + name) if font is not None else None
            if e is None:
                continue
            value = e.get("val", "single" if name == "u" else "1")
            items.append("%s=%s" % (name, {"0": "off", "false": "off", "1": "on", "true": "on"}.get(value, value)))
        texts.append(",".join(items))
    return texts


def dxf_text(rule, written):
    dxf = rule.dxf
    if dxf is None:
        return ""
    text = ""
    if dxf.fill is not None:
        text = "%s,%s" % (color(dxf.fill.fgColor), color(dxf.fill.bgColor))
    if rule.dxfId is not None and rule.dxfId < len(written):
        text += ";" + written[rule.dxfId]
    return text


for number, path in enumerate(sys.argv[1:]):
    print("file|%d" % number)
    book = openpyxl.load_workbook(path)
    written = written_formats(path)
    lines = []
    for ws in book.worksheets:
        for cf in ws.conditional_formatting:
            for rule in cf.rules:
                lines.append("cf|%s|%s|%s|%s|%s|%s" % (ws.title, cf.sqref, rule.type, rule.operator or "",
                                                      ";".join(rule.formula), dxf_text(rule, written)))
        for dv in ws.data_validations.dataValidation:
            lines.append("dv|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s" % (
                ws.title, dv.sqref, dv.type, dv.operator or "", dv.formula1 or "", dv.formula2 or "",
                bool(dv.allow_blank), dv.promptTitle or "", dv.prompt or "", dv.errorTitle or "", dv.error or ""))
    for line in sorted(lines):
        print(line)
