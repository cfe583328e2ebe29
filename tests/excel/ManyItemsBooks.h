#pragma once
// One-sheet XLSX packages whose parts hold many items of one kind, as
// generators and bloated real workbooks have them: cells given again or right
// to left, defined names, named cell styles, text runs each in a font of its
// own. The append tests and the read's benchmark make them at their sizes.
#include <string>
#include <vector>

#include "XlsxPackage.h"

namespace ManyItemsBooks {

inline const std::string Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const std::string OfficeRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The column letters of a 0-based column.
inline std::string ColumnName(int col) {
  std::string name;
  for (++col; col > 0; col = (col - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (col - 1) % 26));
  return name;
}

// The package of a sheet "Data" with the given sheetData rows, definedNames
// body, styles part and shared strings part (empty: none).
inline std::string Book(const std::string& rows, const std::string& names = "", const std::string& styles = "",
                        const std::string& strings = "") {
  const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  std::string types = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + ct + "sheet.main+xml\"/>"
                      "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + ct + "worksheet+xml\"/>";
  std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"" + OfficeRels + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
  std::vector<std::pair<std::string, std::string>> parts;
  if (!styles.empty()) {
    types += "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + ct + "styles+xml\"/>";
    rels += "<Relationship Id=\"rId2\" Type=\"" + OfficeRels + "/styles\" Target=\"styles.xml\"/>";
    parts.emplace_back("xl/styles.xml", styles);
  }
  if (!strings.empty()) {
    types += "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" + ct + "sharedStrings+xml\"/>";
    rels += "<Relationship Id=\"rId3\" Type=\"" + OfficeRels + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    parts.emplace_back("xl/sharedStrings.xml", strings);
  }
  parts.insert(parts.begin(),
               {{"[Content_Types].xml", types + "</Types>"},
                {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"rId1\" Type=\"" + OfficeRels +
                                    "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
                {"xl/workbook.xml", "<workbook xmlns=\"" + Main + "\" xmlns:r=\"" + OfficeRels +
                                        "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets>" +
                                        (names.empty() ? "" : "<definedNames>" + names + "</definedNames>") +
                                        "</workbook>"},
                {"xl/_rels/workbook.xml.rels", rels + "</Relationships>"},
                {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + Main + "\"><sheetData>" + rows +
                                                 "</sheetData></worksheet>"}});
  return ZipOf(parts);
}

// Rows 1..rows, each of cols numbers given twice: first 1, then 2 (the later
// value is the cell's).
inline std::string CellsTwice(int rows, int cols) {
  std::string xml;
  for (int r = 1; r <= rows; ++r) {
    xml += "<row r=\"" + std::to_string(r) + "\">";
    for (const char* value : {"1", "2"})
      for (int c = 0; c < cols; ++c)
        xml += "<c r=\"" + ColumnName(c) + std::to_string(r) + "\"><v>" + value + "</v></c>";
    xml += "</row>";
  }
  return Book(xml);
}

// Rows 1..rows, each of cols numbers from the last column to the first.
inline std::string CellsRightToLeft(int rows, int cols) {
  std::string xml;
  for (int r = 1; r <= rows; ++r) {
    xml += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = cols - 1; c >= 0; --c)
      xml += "<c r=\"" + ColumnName(c) + std::to_string(r) + "\"><v>" + std::to_string(c) + "</v></c>";
    xml += "</row>";
  }
  return Book(xml);
}

// count workbook names, each of one cell.
inline std::string DefinedNames(int count) {
  std::string names;
  for (int i = 0; i < count; ++i)
    names += "<definedName name=\"Name" + std::to_string(i) + "\">Data!$A$" + std::to_string(i % 1000 + 1) +
             "</definedName>";
  return Book("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", names);
}

// count named cell styles on the one style format, as Excel writes them.
inline std::string NamedStyles(int count) {
  std::string styles;
  for (int i = 0; i < count; ++i) styles += "<cellStyle name=\"Style " + std::to_string(i) + "\" xfId=\"0\"/>";
  return Book("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "",
              "<styleSheet xmlns=\"" + Main + "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
              "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
              "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border/></borders>"
              "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
              "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
              "<cellStyles count=\"" + std::to_string(count) + "\">" + styles + "</cellStyles></styleSheet>");
}

// count shared strings of two runs, the second in a font of its own (a size
// and face no other run has), each string in a cell of column A.
inline std::string RunFonts(int count) {
  std::string strings, rows;
  for (int i = 0; i < count; ++i) {
    strings += "<si><r><t>Plain </t></r><r><rPr><sz val=\"" + std::to_string(8 + i % 50) +
               "\"/><rFont val=\"Face " + std::to_string(i / 50) + "\"/></rPr><t>run " + std::to_string(i) +
               "</t></r></si>";
    rows += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"A" + std::to_string(i + 1) + "\" t=\"s\"><v>" +
            std::to_string(i) + "</v></c></row>";
  }
  return Book(rows, "", "", "<sst xmlns=\"" + Main + "\" count=\"" + std::to_string(count) + "\" uniqueCount=\"" +
                                std::to_string(count) + "\">" + strings + "</sst>");
}

}  // namespace ManyItemsBooks
