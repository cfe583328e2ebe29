"""The fill and font colours of every cell with a value, as outside readers
give them, one line per cell, in sheet order:

  cell_colours.py FILE.xls|FILE.xlsx

prints "<sheet>!<cell> fill=<RRGGBB> font=<RRGGBB>" ("-" for no fill,
"auto" for an automatic colour). An XLS file is read by xlrd through its
palette; an XLSX file by openpyxl, an indexed colour resolved through the
indexedColors the file writes (openpyxl's default list where it writes
none), and a last line "indexed|<rgb>,<rgb>,..." gives those entries as
written."""
import sys
import warnings
import zipfile
import xml.etree.ElementTree as ET

warnings.simplefilter("ignore")


def rgb(triple):
    return "auto" if triple is None else "%02X%02X%02X" % triple


def xls(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    for sheet in book.sheets():
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                if sheet.cell_type(r, c) == xlrd.XL_CELL_EMPTY:
                    continue
                xf = book.xf_list[sheet.cell_xf_index(r, c)]
                font = book.font_list[xf.font_index]
                fill = "-" if xf.background.fill_pattern == 0 else \
                    rgb(book.colour_map.get(xf.background.pattern_colour_index))
                print("%s!%s fill=%s font=%s" % (sheet.name, xlrd.cellname(r, c), fill,
                                                rgb(book.colour_map.get(font.colour_index))))


def xlsx(path):
    import openpyxl
    from openpyxl.styles.colors import COLOR_INDEX
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    with zipfile.ZipFile(path) as z:
        styles = ET.fromstring(z.read("xl/styles.xml"))
    written = [e.get("rgb") for e in styles.findall("m:colors/m:indexedColors/m:rgbColor", ns)]
    palette = written or list(COLOR_INDEX)

    def colour(c):
        if c is None:
            return "auto"
        if c.type == "indexed":
            return palette[c.value][-6:] if c.value < len(palette) else "auto"
        if c.type == "rgb":
            return c.rgb[-6:]
        return "%s:%s" % (c.type, c.value)

    book = openpyxl.load_workbook(path)
    for ws in book.worksheets:
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                fill = "-" if cell.fill.fill_type is None else colour(cell.fill.fgColor)
                print("%s!%s fill=%s font=%s" % (ws.title, cell.coordinate, fill, colour(cell.font.color)))
    print("indexed|" + ",".join(written))


(xls if sys.argv[1].lower().endswith(".xls") else xlsx)(sys.argv[1])
