"""The conditional formats and data validations of XLSX files as openpyxl
reads them, one line per rule or validation, sorted:

  rules_compare.py FILE.xlsx ...

prints for each file "file|<n>" and then
"cf|<sheet>|<range>|<type>|<operator>|<formulas>|<format>" for each rule
(format: the differential format's fill colours; LibreOffice gives every
format a whole font of its own) and "dv|<sheet>|<range>|<type>|<operator>|<formula1>|<formula2>|
<allow blank>|<prompt title>|<prompt>|<error title>|<error>" for each
validation."""
import sys
import warnings

warnings.simplefilter("ignore")
import openpyxl


def color(c):
    if c is None:
        return ""
    return str(c.rgb if c.type == "rgb" else "%s:%s" % (c.type, c.value))


def dxf_text(dxf):
    fill = dxf.fill if dxf is not None else None
    if fill is None:
        return ""
    return "%s,%s" % (color(fill.fgColor), color(fill.bgColor))


for number, path in enumerate(sys.argv[1:]):
    print("file|%d" % number)
    book = openpyxl.load_workbook(path)
    lines = []
    for ws in book.worksheets:
        for cf in ws.conditional_formatting:
            for rule in cf.rules:
                lines.append("cf|%s|%s|%s|%s|%s|%s" % (ws.title, cf.sqref, rule.type, rule.operator or "",
                                                      ";".join(rule.formula), dxf_text(rule.dxf)))
        for dv in ws.data_validations.dataValidation:
            lines.append("dv|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s" % (
                ws.title, dv.sqref, dv.type, dv.operator or "", dv.formula1 or "", dv.formula2 or "",
                bool(dv.allow_blank), dv.promptTitle or "", dv.prompt or "", dv.errorTitle or "", dv.error or ""))
    for line in sorted(lines):
        print(line)
