#!/usr/bin/python3
"""Makes the XLS feature fixtures: workbooks written by LibreOffice and Gnumeric
with charts, a picture, comments, conditional formats, validations and
autofilters, for the rewrite tests of the XLS writer.

openpyxl (with Pillow for the picture) writes the source XLSX; LibreOffice
headless saves it as "MS Excel 97"; Gnumeric's ssconvert re-saves LibreOffice's
features file (gnumeric-features.xls). The tests use the committed files and
need neither this script nor openpyxl's Pillow.

usage: /usr/bin/python3 tests/data/xls/features/make_features.py [FILE.xls ...]
(without names every file is made anew)
"""
import os, shutil, subprocess, sys, tempfile

here = os.path.dirname(os.path.abspath(__file__))
work = tempfile.mkdtemp(prefix="xlsfeatures")

import openpyxl
from openpyxl.formatting.rule import CellIsRule
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.styles import PatternFill


def to_xls(xlsx, target):
    """LibreOffice saves the XLSX as target (a file name in this folder)."""
    subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
                    "--convert-to", "xls:MS Excel 97", "--outdir", work, xlsx],
                   check=True, capture_output=True, timeout=240)
    shutil.copy(os.path.splitext(xlsx)[0] + ".xls", os.path.join(here, target))


def red_fill():
    return PatternFill("solid", start_color="FFFF0000", end_color="FFFF0000")


def features():
    from openpyxl.chart import BarChart, LineChart, Reference
    from openpyxl.comments import Comment
    from openpyxl.drawing.image import Image
    from PIL import Image as PImage
    PImage.new("RGB",(40,30),(200,30,30)).save(os.path.join(work, "red.png"))
    wb=openpyxl.Workbook()
    ws=wb.active; ws.title="Data"
    ws.append(["Name","Qty","Price"])
    for i in range(1,11): ws.append([f"Item {i}", i*3, i*1.5])
    ws["E2"].comment=Comment("Check this","Analyst")
    ws["A5"].comment=Comment("Second note","DBA")
    ws.conditional_formatting.add("B2:B11", CellIsRule(operator="greaterThan", formula=["15"], fill=red_fill()))
    dv=DataValidation(type="list", formula1='"Yes,No,Maybe"', allow_blank=True); ws.add_data_validation(dv); dv.add("D2:D11")
    ws.auto_filter.ref="A1:C11"
    ch=BarChart(); ch.title="Qty"; ch.add_data(Reference(ws,min_col=2,min_row=1,max_row=11),titles_from_data=True); ch.set_categories(Reference(ws,min_col=1,min_row=2,max_row=11))
    ws.add_chart(ch,"G2")
    ws.add_image(Image(os.path.join(work, "red.png")),"G20")
    o=wb.create_sheet("Other"); o.append(["x",1]); o.append(["y",2])
    cs=wb.create_chartsheet("ChartSheet")
    lc=LineChart(); lc.add_data(Reference(ws,min_col=3,min_row=1,max_row=11),titles_from_data=True); cs.add_chart(lc)
    t=wb.create_sheet("Tail"); t["A1"]="after chart"
    wb.save(os.path.join(work, "features.xlsx"))
    to_xls(os.path.join(work, "features.xlsx"), "libreoffice-features.xls")
    subprocess.run(["ssconvert", os.path.join(here, "libreoffice-features.xls"), os.path.join(here, "gnumeric-features.xls")],
                   check=True, capture_output=True, timeout=240)


def formats():
    """Formats on a sheet after the first one: an autofilter with criteria, a
    list validation whose values lie on a later sheet, conditional formats on
    two sheets."""
    from openpyxl.worksheet.filters import CustomFilter, CustomFilters, FilterColumn, Filters
    wb=openpyxl.Workbook()
    intro=wb.active; intro.title="Intro"; intro["A1"]="first sheet"
    ws=wb.create_sheet("Data")
    ws.append(["Name","Qty","Price","Pick"])
    for i in range(1,11): ws.append([f"Item {i}", i*3, i*1.5])
    ws.conditional_formatting.add("B2:B11", CellIsRule(operator="greaterThan", formula=["15"], fill=red_fill()))
    dv=DataValidation(type="list", formula1="Other!$A$1:$A$3", allow_blank=True); ws.add_data_validation(dv); dv.add("D2:D11")
    ws.auto_filter.ref="A1:C11"
    ws.auto_filter.filterColumn.append(FilterColumn(colId=1, customFilters=CustomFilters(customFilter=[CustomFilter(operator="greaterThan", val="10")])))
    ws.auto_filter.filterColumn.append(FilterColumn(colId=0, filters=Filters(filter=["Item 5", "Item 7"])))
    o=wb.create_sheet("Other")
    for v in ["Yes","No","Maybe"]: o.append([v])
    o.conditional_formatting.add("A1:A3", CellIsRule(operator="equal", formula=['"Yes"'], fill=red_fill()))
    t=wb.create_sheet("Tail"); t["A1"]="last sheet"
    wb.save(os.path.join(work, "formats.xlsx"))
    to_xls(os.path.join(work, "formats.xlsx"), "libreoffice-formats.xls")


def names():
    """Formulas that use defined names by their place in the name table, with
    a name local to the first sheet before them: the first sheet's autofilter
    gives it its _FilterDatabase. "Data" uses MyList (the numbers on
    "Lists") in a cell, a run of cells with one formula, an array formula, a
    conditional format and a list validation; the name Total is SUM(MyList). A cell of "Data" sums the name Keys, local to
    the first sheet."""
    from openpyxl.formatting.rule import FormulaRule
    from openpyxl.workbook.defined_name import DefinedName
    wb=openpyxl.Workbook()
    intro=wb.active; intro.title="Intro"
    intro.append(["Key","Value"])
    for i in range(1,4): intro.append([f"k{i}", i])
    intro.auto_filter.ref="A1:B4"
    ws=wb.create_sheet("Data")
    ws["A1"]="=SUM(MyList)"
    ws["A2"]="=Total"
    ws["A3"]="=SUM(Intro!Keys)"
    for r in range(1,6): ws.cell(row=r, column=2, value=f"=A{r}+SUM(MyList)")
    ws["C1"]="=SUM(MyList*2)"; ws.formula_attributes["C1"]={"t": "array", "ref": "C1"}
    ws.conditional_formatting.add("D1:D5", FormulaRule(formula=["D1>SUM(MyList)"], fill=red_fill()))
    dv=DataValidation(type="list", formula1="MyList", allow_blank=True); ws.add_data_validation(dv); dv.add("E1:E5")
    lists=wb.create_sheet("Lists")
    for v in [1,2,3]: lists.append([v])
    wb.defined_names.append(DefinedName("MyList", attr_text="Lists!$A$1:$A$3"))
    wb.defined_names.append(DefinedName("Total", attr_text="SUM(MyList)"))
    wb.defined_names.append(DefinedName("Keys", localSheetId=0, attr_text="Intro!$B$2:$B$4"))
    wb.save(os.path.join(work, "names.xlsx"))
    to_xls(os.path.join(work, "names.xlsx"), "libreoffice-names.xls")


def rules():
    """Conditional formats and validations of every kind a BIFF8 file holds
    without the newer records: comparisons with one and two values, a
    formula, a rule over two ranges, formats with a font, a border and
    fills; validations of whole and decimal numbers, text lengths, dates, a
    formula and a list from cells, with their messages."""
    from openpyxl.formatting.rule import CellIsRule, FormulaRule
    from openpyxl.styles import Border, Font, Side
    wb=openpyxl.Workbook()
    ws=wb.active; ws.title="Rules"
    for r in range(1,9):
        ws.cell(row=r, column=1, value=r); ws.cell(row=r, column=2, value="x" if r % 2 else "y"); ws.cell(row=r, column=3, value=r*10)
    yellow=PatternFill("solid", start_color="FFFFFF00", end_color="FFFFFF00")
    ws.conditional_formatting.add("A1:A8", CellIsRule(operator="between", formula=["2","4"], fill=yellow, font=Font(bold=True)))
    ws.conditional_formatting.add("A1:A8", CellIsRule(operator="lessThanOrEqual", formula=["1"], font=Font(italic=True, color="FFFF0000")))
    ws.conditional_formatting.add("B1:B8", CellIsRule(operator="notEqual", formula=['"x"'], fill=red_fill()))
    ws.conditional_formatting.add("C1:C8", FormulaRule(formula=["MOD(C1,20)=0"], border=Border(bottom=Side(style="thin", color="FF0000FF"))))
    ws.conditional_formatting.add("A1:A8 C1:C8", CellIsRule(operator="greaterThanOrEqual", formula=["$A$7"], fill=red_fill()))
    def validation(cells, **kw):
        dv=DataValidation(**kw); ws.add_data_validation(dv); dv.add(cells)
    validation("E1:E8", type="whole", operator="between", formula1="1", formula2="10", showInputMessage=True, showErrorMessage=True,
               promptTitle="Count", prompt="1 to 10", errorTitle="Wrong", error="Out of range")
    validation("F1:F8", type="decimal", operator="greaterThan", formula1="0.5", allow_blank=True)
    validation("G1:G8", type="textLength", operator="lessThan", formula1="5", errorStyle="warning", showErrorMessage=True)
    validation("H1:H8", type="custom", formula1="ISNUMBER(H1)")
    validation("I1:I4", type="list", formula1="$A$1:$A$3")
    validation("J1:J8", type="date", operator="between", formula1="DATE(2020,1,1)", formula2="DATE(2020,12,31)", errorStyle="information")
    wb.save(os.path.join(work, "rules.xlsx"))
    to_xls(os.path.join(work, "rules.xlsx"), "libreoffice-rules.xls")


def rule_formats():
    """Rules whose formats and ranges the XLSX form states in its own way: a
    formula rule over two ranges, the first listed not at the top left of
    the two; a format that takes the fill away; one that switches bold,
    italic, strikethrough and underline off. openpyxl writes no explicit
    false and no pattern "none" in a differential format, so those are put
    into its styles part by hand."""
    import re, zipfile
    from openpyxl.formatting.rule import FormulaRule
    from openpyxl.styles import Font
    wb=openpyxl.Workbook()
    ws=wb.active; ws.title="Rules"
    for r in range(1,9):
        for c in range(1,7): ws.cell(row=r, column=c, value=r*c)
    ws.conditional_formatting.add("E5:E8 C2:C4", FormulaRule(formula=["F5>20"], fill=red_fill()))
    ws.conditional_formatting.add("D1:D8", FormulaRule(formula=["D1>10"], font=Font(color="FFFFFFFF")))
    ws.conditional_formatting.add("B1:B8", FormulaRule(formula=["B1>5"], font=Font(color="FF0000FF")))
    dv=DataValidation(type="list", formula1='"Yes,No"'); ws.add_data_validation(dv); dv.add("F1:F8")
    plain=os.path.join(work, "rule-formats-plain.xlsx")
    wb.save(plain)
    dxfs=('<dxfs count="3"><dxf><fill><patternFill patternType="solid"><fgColor rgb="FFFF0000"/><bgColor rgb="FFFF0000"/>'
          '</patternFill></fill></dxf><dxf><fill><patternFill patternType="none"/></fill></dxf>'
          '<dxf><font><b val="0"/><i val="0"/><strike val="0"/><u val="none"/></font></dxf></dxfs>')
    target=os.path.join(work, "rule-formats.xlsx")
    with zipfile.ZipFile(plain) as zin, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data=zin.read(item.filename)
            if item.filename == "xl/styles.xml":
                data=re.sub(rb"<dxfs.*</dxfs>", dxfs.encode(), data)
            zout.writestr(item, data)
    to_xls(target, "libreoffice-rule-formats.xls")


def palette():
    """Colours an XLS file holds through its palette: fills in column A, font
    colours in column B, one colour a row, each a colour of the standard
    palette or one LibreOffice puts into the file's own."""
    from openpyxl.styles import Font
    wb=openpyxl.Workbook()
    ws=wb.active; ws.title="Colours"
    for r, rgb in enumerate(["FF0000", "0000FF", "000080", "123456", "FF9900"], 1):
        ws.cell(row=r, column=1, value="fill " + rgb).fill=PatternFill("solid", start_color="FF" + rgb, end_color="FF" + rgb)
        ws.cell(row=r, column=2, value="font " + rgb).font=Font(color="FF" + rgb)
    wb.save(os.path.join(work, "palette.xlsx"))
    to_xls(os.path.join(work, "palette.xlsx"), "libreoffice-palette.xls")


makers = {"libreoffice-features.xls": features, "gnumeric-features.xls": features, "libreoffice-formats.xls": formats,
          "libreoffice-names.xls": names, "libreoffice-rules.xls": rules,
          "libreoffice-rule-formats.xls": rule_formats, "libreoffice-palette.xls": palette}
wanted = sys.argv[1:] or list(makers)
done = set()
for name in wanted:
    if makers[name] not in done:
        makers[name]()
        done.add(makers[name])
shutil.rmtree(work, ignore_errors=True)
