// The BIFF reader over real files (checked against xlrd) and over small
// record streams built here to show one behaviour each.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BIFF_Container.h"
#include "BIFF_Reader.h"
#include "BIFF_Stream.h"
#include "BIFF_Template.h"
#include "BIFF_Utils.h"
#include "BIFF_Writer.h"
#include "AllocationCount.h" // this program's only source file replacing the allocation functions
#include "CompoundFile.h"
#include "HeapBytes.h"
#include "TestSupport.h"
#include "UDirectExcelWriter.h"
#include "UExcelSheetList.h"
#include "UFileIO.h"
#include "UUnicode.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "WbManager.h"
#include "WbModel.h"
#include "WbUtils.h"
#include "XLSBook.h"
#include "XLSCellMMU.h"
#include "XLSUtils.h"
#include "XLSWorkbook.h"
#include "XLSNewBook.h"

namespace {

const std::string FixtureDir = XLS_TEST_DIR "/../data/fixtures/workbooks";

struct TReadModel : TWbModel {
  TReadModel() {
    Manager.CreateObjects();
    Manager.Clear();
    Container = std::make_unique<TBIFFContainer>(&Manager);
  }
  void ReadFile(const std::string& file) {
    Container->SetFilename(file);
    Container->LoadFromFile();
  }
  void ReadBytes(std::string_view bytes) {
    TMemoryStream stream;
    stream.LoadFromBytes(bytes);
    Container->LoadFromStream(&stream);
  }
  std::unique_ptr<TBIFFContainer> Container;
};

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// The cells of the model in the form xlrd_dump.py prints.
std::string DumpModel(TWbManager& manager) {
  std::ostringstream out;
  for (int i = 0; i < manager.Worksheets().Count(); ++i) {
    TWbDataWorksheet* sheet = manager.Worksheets().GetItems(i);
    out << "sheet|" << sheet->Name << "|" << i << "\n";
    TXLSCellMMU& cells = sheet->Cells();
    if (!cells.BeginIterate(0)) continue;
    while (cells.NextCell()) {
      const TXLSCellItem& item = cells.IterItem();
      std::string value;
      switch (TXLSCellMMU::CellTypeOf(item)) {
      case xctFloat: value = "n:" + Number(TXLSCellMMU::GetFloat(item)); break;
      case xctString: value = "s:" + Escape(cells.GetString(item)); break;
      case xctBoolean: value = std::string("b:") + (TXLSCellMMU::GetBoolean(item) ? "1" : "0"); break;
      case xctError: value = "e:" + std::to_string(BIFF_Utils::ErrorToBIFFCode(TXLSCellMMU::GetError(item))); break;
      case xctFloatFormula: value = "n:" + Number(TXLSCellMMU::GetFormulaFloat(item)); break;
      case xctStringFormula: value = "s:" + Escape(TXLSCellMMU::GetFormulaString(item)); break;
      case xctBooleanFormula: value = std::string("b:") + (TXLSCellMMU::GetFormulaBoolean(item) ? "1" : "0"); break;
      case xctErrorFormula:
        value = "e:" + std::to_string(BIFF_Utils::ErrorToBIFFCode(TXLSCellMMU::GetFormulaError(item)));
        break;
      default: continue;
      }
      out << cells.IterRow() << "|" << cells.IterCol() << "|" << value << "\n";
    }
  }
  return out.str();
}

std::string XlrdDump(const std::string& file) {
  return CommandOutput("/usr/bin/python3 '" XLS_TEST_DIR "/xlrd_dump.py' '" + file + "'");
}

#define REQUIRE_XLRD() REQUIRE_TOOL("/usr/bin/python3 -c 'import xlrd'", "Python's xlrd")

} // namespace

TEST(BIFFReader, FixturesReadAsXlrdSeesThem) {
  REQUIRE_XLRD();
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(FixtureDir)) {
    const std::string file = entry.path().string();
    if (entry.path().extension() != ".xls" || file.find("biff2") != std::string::npos) continue;
    SCOPED_TRACE(file);
    TReadModel model;
    ASSERT_NO_THROW(model.ReadFile(file));
    std::string expected = XlrdDump(file);
    // A BIFF4 worksheet file has no sheet name: ours is "Sheet1", xlrd's "Sheet 1".
    if (file.find("biff4") != std::string::npos) expected.replace(0, 15, "sheet|Sheet1|0");
    EXPECT_EQ(DumpModel(model.Manager), expected);
    ++files;
  }
  EXPECT_GE(files, 6);
}

// ---------------------------------------------------------------------------
// Small workbooks built record by record.

namespace {

class TBiff {
public:
  TBiff& Rec(uint16_t id, std::initializer_list<int> bytes) { return Raw(id, std::string(bytes.begin(), bytes.end())); }
  TBiff& Raw(uint16_t id, const std::string& data) {
    Put16(id);
    Put16(static_cast<uint16_t>(data.size()));
    FData += data;
    return *this;
  }
  std::string& Data() { return FData; }

  static std::string W(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
  static std::string L(uint32_t v) { return W(v & 0xFFFF) + W(v >> 16); }
  static std::string D(double v) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
  }

  TBiff& BOF(uint16_t type) { return Raw(0x0809, W(0x0600) + W(type) + W(0x10D3) + W(0x07CC) + L(0xC1) + L(6)); }
  TBiff& EOF_() { return Raw(0x000A, ""); }
  TBiff& Font(const std::string& name, uint16_t height = 200) {
    return Raw(0x0031, W(height) + W(0) + W(0x7FFF) + W(400) + W(0) + std::string(4, '\0') +
                           std::string(1, static_cast<char>(name.size())) + std::string(1, '\0') + name);
  }
  TBiff& XF(uint16_t font) { return Raw(0x00E0, W(font) + W(0) + W(0x0001) + W(0x20) + std::string(12, '\0')); }
  TBiff& BoundSheet(const std::string& name, uint8_t type = 0) {
    return Raw(0x0085, L(0) + std::string(1, '\0') + std::string(1, static_cast<char>(type)) +
                           std::string(1, static_cast<char>(name.size())) + std::string(1, '\0') + name);
  }
  TBiff& Number(int row, int col, double v) { return Raw(0x0203, W(row) + W(col) + W(0) + D(v)); }
  // Globals with one font and one XF, the sheets named, then their substreams follow.
  static TBiff Globals(std::initializer_list<std::string> sheets) {
    TBiff b;
    b.BOF(5).Font("Arial").XF(0);
    for (const std::string& s : sheets) b.BoundSheet(s);
    b.EOF_();
    return b;
  }

  // Sets each sheet entry's offset to its substream's BOF, as readers that
  // seek (xlrd) need; the reader here reads the substreams in order.
  TBiff& PlaceSheets() {
    std::vector<std::size_t> entries, substreams;
    int depth = 0;
    for (std::size_t at = 0; at + 4 <= FData.size();) {
      const auto* p = reinterpret_cast<const uint8_t*>(FData.data() + at);
      const uint16_t id = static_cast<uint16_t>(p[0] | p[1] << 8);
      if (id == 0x0085) entries.push_back(at + 4);
      if (id == 0x0809 && depth++ == 0 && at > 0) substreams.push_back(at);
      if (id == 0x000A) --depth;
      at += 4 + (p[2] | p[3] << 8);
    }
    for (std::size_t i = 0; i < entries.size() && i < substreams.size(); ++i)
      FData.replace(entries[i], 4, L(static_cast<uint32_t>(substreams[i])));
    return *this;
  }

  // A compound file with the records as its workbook stream.
  std::string File() const {
    TCompoundFile file;
    file.Root().AddStream("Workbook", FData);
    return file.SaveToBytes();
  }

private:
  void Put16(uint16_t v) { FData += W(v); }
  std::string FData;
};

std::vector<uint16_t> StoredIds(const TBaseRecordStorage& storage) {
  std::vector<uint16_t> ids;
  for (int i = 0; i < storage.Count(); ++i)
    if (const TBIFFRecord* r = storage.GetItems(i)) ids.push_back(r->Id);
  return ids;
}

} // namespace

TEST(BIFFReader, TemplateLeavesTheDocumentedRecordLists) {
  TReadModel model;
  model.ReadBytes(EmptyWorkbookTemplate());
  TRecordStorageGlobals& globals = model.Container->Globals();
  EXPECT_EQ(StoredIds(globals), (std::vector<uint16_t>{0x0809, 0x00E1, 0x00C1, 0x00E2, 0x005C, 0x0042, 0x0161, 0x013D,
                                                0x013D, 0x009C, 0x0019, 0x0012, 0x0013, 0x01AF, 0x01BC, 0x003D,
                                                0x0040, 0x008D, 0x0022, 0x000E, 0x01B7, 0x00DA, 0x8001, 0x0160,
                                                0x8002, 0x008C, 0x01C1, 0x8003, 0x8004, 0x8005, 0x000A}));
  // The TABID as read, then the default one.
  EXPECT_EQ(globals.GetItems(7)->Length(), 2);
  EXPECT_EQ(globals.GetItems(8)->Length(), 0);
  EXPECT_EQ(globals.BOF()->GetWord(4), 0x18AF);
  ASSERT_EQ(model.Container->Sheets().Count(), 1);
  TSheet* sheet = model.Container->Sheets().GetSheet(0);
  EXPECT_EQ(sheet->GetName(), "Sheet1");
  EXPECT_EQ(StoredIds(sheet->Records()),
            (std::vector<uint16_t>{0x0809, 0x000D, 0x000C, 0x000F, 0x0011, 0x0010, 0x005F, 0x002B, 0x002A,
                                   0x0082, 0x0080, 0x0225, 0x0081, 0x8101, 0x8102, 0x8103, 0x0083, 0x0084,
                                   0x00A1, 0x0012, 0x0055, 0x0200, 0x8104, 0x8105, 0x023E, 0x8106, 0x000A}));
  EXPECT_EQ(sheet->Records().BOF()->GetWord(4), 0x10D3);

  TWbDataStyleSheet& styles = model.Manager.StyleSheet();
  // Default font, four Arial fonts, and the empty font where BIFF font 4 would be.
  ASSERT_EQ(styles.Fonts().Count(), 6);
  EXPECT_EQ(styles.Fonts().GetItems(4)->GetName(), "Arial");
  EXPECT_EQ(styles.Fonts().GetItems(5)->GetName(), "");
  EXPECT_EQ(styles.XFs().Count(), 22);
  EXPECT_EQ(model.Container->Styles().Count(), 6);
  EXPECT_EQ(styles.NumberFormats().GetItems(42)->GetValue(), R"(_-* #,##0\ "kr"_-;\-* #,##0\ "kr"_-;_-* "-"\ "kr"_-;_-@_-)");
  EXPECT_EQ(model.Manager.Worksheets().Count(), 1);
  EXPECT_EQ(model.Manager.Worksheets().GetItems(0)->Name, "Sheet1");
  // The property streams stay for the next file written.
  ASSERT_NE(model.Container->ExtraObjects()->Storage(), nullptr);
  EXPECT_NE(model.Container->ExtraObjects()->Storage()->Find("\x05SummaryInformation"), nullptr);
  EXPECT_NE(model.Container->ExtraObjects()->Storage()->Find("\x05" "DocumentSummaryInformation"), nullptr);
}

TEST(BIFFReader, TemplateBytesAreWhatTheGeneratorMakes) {
  EXPECT_TRUE(BuildEmptyWorkbookTemplate() == EmptyWorkbookTemplate())
      << "the build's generated template differs from the builder";
  EXPECT_EQ(EmptyWorkbookTemplate().size(), 13824u);
}

TEST(BIFFReader, TemplatePropertySetsReadByOlefile) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import olefile'", "Python's olefile");
  const std::string file = MakeTestDir("template") + "/template.xls";
  std::ofstream(file, std::ios::binary) << EmptyWorkbookTemplate();
  const std::string out = CommandOutput("/usr/bin/python3 '" XLS_TEST_DIR "/template_props.py' '" + file + "'");
  EXPECT_EQ(out,
            "root_clsid 00020820-0000-0000-C000-000000000046\n"
            "streams 4096 4096 4096\n"
            "codepage 1252\n"
            "author '            '\n"
            "last_saved_by '            '\n"
            "creating_application 'Microsoft Excel'\n"
            "create_time 2013-03-19\n"
            "security 0\n"
            "codepage_doc 1252\n"
            "company 'Microsoft Corporation'\n"
            "version 0x8106a\n"
            "scale_crop False\n"
            "links_dirty False\n"
            "shared_doc False\n"
            "hlinks_changed False\n"
            "heading_pairs ['Worksheets', 1]\n"
            "titles_of_parts ['Sheet1']\n"
            "user _PID_GUID {6E3F2A41-8C5D-4B7E-9A10-2D4F6B8C0E13}\n");
}

TEST(BIFFReader, OldFormatsFailClearly) {
  TReadModel model;
  EXPECT_EQ(ErrorOf([&] { model.ReadFile(FixtureDir + "/sheetjs-biff2.xls"); }), "Can not read Excel 2.1/3.0 files");
  // A BIFF3 worksheet file (BOF $0209) as well.
  TBiff b;
  b.Raw(0x0209, TBiff::W(0) + TBiff::W(0x10)).EOF_();
  const std::string file = MakeTestDir("biff3") + "/biff3.xls";
  std::ofstream(file, std::ios::binary) << b.Data();
  EXPECT_EQ(ErrorOf([&] { model.ReadFile(file); }), "Can not read Excel 2.1/3.0 files");
}

namespace {

using B = TBiff;

// One sheet "S" after the common globals; the records between its BOF and EOF.
TBiff OneSheet(const std::function<void(TBiff&)>& cells) {
  TBiff b = TBiff::Globals({"S"});
  b.BOF(0x10);
  cells(b);
  b.EOF_();
  return b;
}

TWbDataWorksheet& Sheet(TReadModel& model, int index = 0) { return *model.Manager.Worksheets().GetItems(index); }

double FloatAt(TReadModel& model, int sheet, int col, int row) {
  TXLSCellItem item;
  if (!Sheet(model, sheet).Cells().FindCell(col, row, item)) return -1;
  return TXLSCellMMU::GetFloat(item);
}

std::string Hex8(std::size_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%.8X", static_cast<unsigned>(v));
  return text;
}

} // namespace

// The BOF tells the version, not the stream's name: a BIFF8 stream named
// "Book" and a BIFF8 stream outside any compound file are read as BIFF8,
// handed over as bytes or as a file of a name that says nothing.
TEST(BIFFReader, TheBOFTellsTheVersion) {
  TBiff b = OneSheet([](TBiff& s) { s.Number(0, 0, 7); });
  TCompoundFile book;
  book.Root().AddStream("Book", b.Data());
  const std::string dir = MakeTestDir("bof-version");
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {{"book-stream", book.SaveToBytes()}, {"raw-stream", b.Data()}};
  for (const auto& c : cases) {
    for (bool asFile : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (asFile ? " as a file" : " as bytes"));
      TReadModel model;
      if (asFile) {
        const std::string file = dir + "/" + c.Name + ".bin";
        std::ofstream(file, std::ios::binary) << c.Bytes;
        ASSERT_EQ(ErrorOf([&] { model.ReadFile(file); }), "(no error)");
      } else {
        ASSERT_EQ(ErrorOf([&] { model.ReadBytes(c.Bytes); }), "(no error)");
      }
      EXPECT_EQ(model.Container->Version(), xvExcel97);
      EXPECT_EQ(FloatAt(model, 0, 0, 0), 7);
    }
  }
}

// There is no BIFF font 4: the fonts after the fourth keep BIFF index + 1 as
// their model index, and the fourth read font keeps its own place.
TEST(BIFFReader, FourthFontKeepsItsPlaceAndTheGapIsEmpty) {
  TBiff b;
  b.BOF(5);
  for (const char* name : {"F0", "F1", "F2", "F3", "F5"}) b.Font(name);
  b.XF(5).XF(3).BoundSheet("S").EOF_().BOF(0x10).EOF_();
  TReadModel model;
  model.ReadBytes(b.File());
  TWbFonts& fonts = model.Manager.StyleSheet().Fonts();
  ASSERT_EQ(fonts.Count(), 7);
  const std::vector<std::string> names = {"F0", "F1", "F2", "F3", "", "F5"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(fonts.GetItems(i + 1)->GetName(), names[i]) << i;
  EXPECT_EQ(model.Manager.StyleSheet().XFs().GetItems(1)->GetFont(), fonts.GetItems(6));
  EXPECT_EQ(model.Manager.StyleSheet().XFs().GetItems(2)->GetFont(), fonts.GetItems(4));
}

// An embedded chart's substream inside a worksheet is skipped whole and does
// not move the sheet names on.
TEST(BIFFReader, EmbeddedChartDoesNotShiftSheetNames) {
  TBiff b = TBiff::Globals({"A", "B"});
  b.BOF(0x10).BOF(0x20).Raw(0x1002, std::string(16, '\0')).Number(5, 5, 99).EOF_().Number(0, 0, 1).EOF_();
  b.BOF(0x10).Number(0, 0, 2).EOF_();
  // Records after the last listed substream are not read.
  b.BOF(0x10).Number(0, 0, 3).EOF_();
  TReadModel model;
  model.ReadBytes(b.File());
  ASSERT_EQ(model.Manager.Worksheets().Count(), 2);
  EXPECT_EQ(Sheet(model, 0).Name, "A");
  EXPECT_EQ(Sheet(model, 1).Name, "B");
  EXPECT_EQ(model.Container->Sheets().GetSheet(1)->GetName(), "B");
  EXPECT_EQ(FloatAt(model, 0, 0, 0), 1);
  EXPECT_EQ(FloatAt(model, 0, 5, 5), -1);
  EXPECT_EQ(FloatAt(model, 1, 0, 0), 2);
}

// Split panes are stored in twips and scaled by 20 as the writer scales
// them; frozen panes count rows and columns.
TEST(BIFFReader, PanesScaleLikeTheWriter) {
  struct {
    uint16_t Window2;
    uint16_t X, Y;
    double XSplit, YSplit;
  } cases[] = {{0x06B6, 600, 400, 30, 20}, {0x06BE, 3, 2, 3, 2}};
  for (const auto& c : cases) {
    TReadModel model;
    model.ReadBytes(OneSheet([&](TBiff& s) {
                      s.Raw(0x023E, B::W(c.Window2) + B::W(0) + B::W(0) + B::L(64) + std::string(8, '\0'));
                      s.Raw(0x0041, B::W(c.X) + B::W(c.Y) + B::W(2) + B::W(3) + B::W(0));
                    }).File());
    const TWbPane& pane = Sheet(model).SheetViews().GetItems(0)->Pane;
    EXPECT_TRUE(pane.Present);
    EXPECT_EQ(pane.XSplit, c.XSplit) << c.Window2;
    EXPECT_EQ(pane.YSplit, c.YSplit) << c.Window2;
    EXPECT_EQ(pane.TopLeftCell.Row, 2);
    EXPECT_EQ(pane.TopLeftCell.Col, 3);
  }
}

TEST(BIFFReader, ColumnCollapsedFromEitherBit) {
  struct {
    uint16_t Options;
    uint8_t Flags;
  } cases[] = {{0x1000, TWbColumn::CollapsedFlag}, {0x0010, TWbColumn::CollapsedFlag}, {0x0003, 0x05}, {0, 0}};
  for (const auto& c : cases) {
    TReadModel model;
    model.ReadBytes(OneSheet([&](TBiff& s) {
                      s.Raw(0x007D, B::W(2) + B::W(4) + B::W(2550) + B::W(0) + B::W(c.Options | 0x0200) + B::W(0));
                    }).File());
    ASSERT_EQ(Sheet(model).Columns().Count(), 1);
    const TWbColumn* col = Sheet(model).Columns().GetItems(0);
    EXPECT_EQ(col->Flags, c.Flags) << c.Options;
    EXPECT_EQ(col->OutlineLevel, 2);
    EXPECT_EQ(col->Min, 2);
    EXPECT_EQ(col->Max, 4);
    EXPECT_EQ(col->Width, 10);
  }
}

// A COLINFO record whose first column is past its last (a damaged file) is
// read in order, F:C as C:F, so the XLSX copy opens (before, it held
// <col min="6" max="3">, which our reader refused: "Invalid column range
// 6:3"); openpyxl reads the width there.
TEST(BIFFReadWrite, AColumnRangeGivenBackwardsIsTakenInOrder) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "Python's openpyxl");
  const std::string dir = MakeTestDir("colinfo-reversed");
  const std::string source = dir + "/columns.xls", copy = dir + "/columns.xlsx";
  std::ofstream(source, std::ios::binary) << OneSheet([](TBiff& s) {
                                               s.Raw(0x007D, B::W(5) + B::W(2) + B::W(5100) + B::W(0) + B::W(0x0002) + B::W(0));
                                               s.Number(0, 0, 1);
                                             }).PlaceSheets().File();
  TXLSBook book;
  book.ReadFromFile(source);
  ASSERT_EQ(book.Manager()->Worksheets().GetItems(0)->Columns().Count(), 1);
  const TWbColumn& column = *book.Manager()->Worksheets().GetItems(0)->Columns().GetItems(0);
  EXPECT_EQ(column.Min, 2);
  EXPECT_EQ(column.Max, 5);
  book.SetVersion(xvExcel2007);
  ASSERT_EQ(ErrorOf([&] { book.WriteToFile(copy); }), "(no error)");
  TXLSBook again;
  ASSERT_EQ(ErrorOf([&] { again.ReadFromFile(copy); }), "(no error)");
  const TWbColumn& back = *again.Manager()->Worksheets().GetItems(0)->Columns().GetItems(0);
  EXPECT_EQ(back.Min, 2);
  EXPECT_EQ(back.Max, 5);
  EXPECT_EQ(CommandOutput("/usr/bin/python3 -c \"import openpyxl; s = openpyxl.load_workbook('" + copy +
                          "').worksheets[0]; d = s.column_dimensions['C']; print(d.min, d.max, d.width)\" 2>&1"),
            "3 6 20.0\n");
}

// Every field is checked against the record and every index against its
// list; the error names the record's number, id and offset.
TEST(BIFFReader, BadRecordsFailWithTheirPlace) {
  struct {
    std::string Name;
    uint16_t Id;
    std::string Data;
    std::string Message;
  } cases[] = {
      {"XF past the list", 0x0203, B::W(0) + B::W(0) + B::W(5) + B::D(1), "Invalid XF index 5"},
      {"column past 255", 0x0203, B::W(0) + B::W(256) + B::W(0) + B::D(1), "Invalid column 256"},
      {"short NUMBER", 0x0203, B::W(0) + B::W(0) + B::W(0) + B::W(0), "Record too short: 8 bytes at offset 6 of 8"},
      {"string past the SST", 0x00FD, B::W(0) + B::W(0) + B::W(0) + B::L(0), "Invalid shared string index 0"},
      {"MULRK past column 255", 0x00BD, B::W(0) + B::W(254) + B::W(0) + B::L(2) + B::W(0) + B::L(2) + B::W(0) + B::L(2) + B::W(256),
       "Invalid column 256"},
      {"merged areas past the record", 0x00E5, B::W(2) + B::W(0) + B::W(1) + B::W(0) + B::W(1),
       "Record too short: 16 bytes at offset 2 of 10"},
      {"formula tokens past the record", 0x0006, B::W(0) + B::W(0) + B::W(0) + B::D(0) + B::W(0) + B::L(0) + B::W(9) + "\x1E\x01",
       "Record too short: 9 bytes at offset 22 of 24"},
      {"selection areas past the record", 0x001D, std::string(1, '\3') + B::W(0) + B::W(0) + B::W(0) + B::W(3),
       "Record too short: 18 bytes at offset 9 of 9"},
  };
  for (const auto& c : cases) {
    TBiff b = TBiff::Globals({"S"});
    b.BOF(0x10);
    const std::size_t offset = b.Data().size();
    b.Raw(c.Id, c.Data).EOF_();
    TReadModel model;
    char head[80];
    std::snprintf(head, sizeof head, "Error on reading record # 6, %.4X Offs: ", c.Id);
    EXPECT_EQ(ErrorOf([&] { model.ReadBytes(b.File()); }), head + Hex8(offset) + ". " + c.Message) << c.Name;
  }
  // A font index past the fonts in the globals is read as the first font,
  // as other readers show it (files without any FONT record exist).
  TBiff b;
  b.BOF(5).Font("A");
  b.XF(9).EOF_();
  TReadModel model;
  model.ReadBytes(b.File());
  TWbDataStyleSheet& styles = model.Manager.StyleSheet();
  EXPECT_EQ(styles.XFs().GetItems(1)->GetFont(), styles.Fonts().GetItems(1));
  // A user number format that no FORMAT record defined; a built-in one the
  // model does not know is read as General.
  for (uint16_t format : {164, 57}) {
    TBiff f;
    f.BOF(5).Font("A");
    const std::size_t at = f.Data().size();
    f.Raw(0x00E0, B::W(0) + B::W(format) + B::W(1) + B::W(0x20) + std::string(12, '\0')).EOF_();
    TReadModel m;
    if (format == 164) {
      EXPECT_EQ(ErrorOf([&] { m.ReadBytes(f.File()); }),
                "Error on reading record # 2, 00E0 Offs: " + Hex8(at) + ". Invalid number format 164");
    } else {
      m.ReadBytes(f.File());
      EXPECT_EQ(m.Manager.StyleSheet().XFs().GetItems(1)->GetNumberFormat(), m.Manager.StyleSheet().NumberFormats().GetItems(0));
    }
  }
}

TEST(BIFFReader, PaletteTakesAtMostTheFormatsEntries) {
  TBiff b;
  std::string data = B::W(60);
  for (uint32_t i = 0; i < 60; ++i) data += B::L(0x010000 + i);
  b.BOF(5).Raw(0x0092, data).EOF_();
  TReadModel model;
  const TWbPalette before = model.Manager.Palette();
  model.ReadBytes(b.File());
  const TWbPalette& palette = model.Manager.Palette();
  for (int i = 0; i < 56; ++i) EXPECT_EQ(palette.Colors[i + 8], 0x010000u + i) << i;
  EXPECT_EQ(palette.Colors[64], before.Colors[64]);
  EXPECT_EQ(palette.Colors[65], before.Colors[65]);
  EXPECT_EQ(model.Manager.StyleSheet().IndexColors().Count(), 64);
}

// A second PALETTE record (a damaged file) stands in place of the first:
// the indexed colours are the fixed eight and its entries, and the palette
// entries it does not give are the default ones again (before, its entries
// were added after the first record's, and the XLSX copy held 128).
TEST(BIFFReader, ASecondPaletteReplacesTheFirst) {
  TBiff b;
  std::string first = B::W(56), second = B::W(2);
  for (uint32_t i = 0; i < 56; ++i) first += B::L(0x010000 + i);
  second += B::L(0x000011) + B::L(0x000022);
  b.BOF(5).Raw(0x0092, first).Raw(0x0092, second).EOF_();
  TReadModel model;
  const TWbPalette before = model.Manager.Palette();
  model.ReadBytes(b.File());
  const TWbPalette& palette = model.Manager.Palette();
  EXPECT_EQ(palette.Colors[8], 0x000011u);
  EXPECT_EQ(palette.Colors[9], 0x000022u);
  for (int i = 10; i < 64; ++i) EXPECT_EQ(palette.Colors[i], before.Colors[i]) << i;
  TWbIndexColorObjs& indexed = model.Manager.StyleSheet().IndexColors();
  ASSERT_EQ(indexed.Count(), 10);
  EXPECT_EQ(indexed.GetItems(8)->GetRGB(), WbUtils::PaletteToRGB(0x000011));
}

// The EXTERNSHEET entries of this workbook follow their sheets when sheets
// are inserted or deleted, so names and 3-D references keep their sheets.
TEST(BIFFReader, ExternSheetEntriesFollowTheirSheets) {
  TBiff b;
  b.BOF(5).Font("A").XF(0).BoundSheet("A").BoundSheet("B");
  b.Raw(0x01AE, B::W(2) + B::W(0x0401));
  b.Raw(0x0017, B::W(3) + B::W(0) + B::W(0) + B::W(0) + B::W(0) + B::W(1) + B::W(1) + B::W(0) + B::W(0xFFFE) + B::W(0xFFFE));
  // A name "N" for B!A1 through entry 1.
  b.Raw(0x0018, B::W(0) + std::string(1, '\0') + std::string(1, '\1') + B::W(7) + B::W(0) + B::W(0) + std::string(4, '\0') +
                    std::string(1, '\0') + "N" + "\x3A" + B::W(1) + B::W(0) + B::W(0xC000));
  b.EOF_().BOF(0x10).EOF_().BOF(0x10).EOF_();
  TReadModel model;
  model.ReadBytes(b.File());
  TBIFFExternRefs& refs = model.Container->ExternRefs();
  using X = std::vector<std::tuple<int, int, int>>;
  auto xti = [&] {
    X out;
    for (const auto& x : refs.Xti()) out.emplace_back(x.SupBook, x.FirstTab, x.LastTab);
    return out;
  };
  ASSERT_EQ(xti(), (X{{0, 0, 0}, {0, 1, 1}, {0, 0xFFFE, 0xFFFE}}));
  TWbDefinedNames& names = model.Manager.Workbook().DefinedNames();
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names.GetItems(0)->GetName(), "N");
  EXPECT_EQ(names.GetItems(0)->Ptgs, (std::vector<uint8_t>{0xFF, 0x3A, 1, 0, 0, 0, 0, 0xC0}));

  model.Container->InsertSheet(0);
  EXPECT_EQ(xti(), (X{{0, 1, 1}, {0, 2, 2}, {0, 0xFFFE, 0xFFFE}}));
  EXPECT_EQ(refs.SupBooks()[0].Data[0], 3);
  model.Container->DeleteSheet(1, true);  // sheet A
  EXPECT_EQ(xti(), (X{{0, 0xFFFF, 0xFFFF}, {0, 1, 1}, {0, 0xFFFE, 0xFFFE}}));
  EXPECT_EQ(refs.SupBooks()[0].Data[0], 2);
  EXPECT_EQ(refs.ExternSheetData().size(), 20u);
}

TEST(BIFFReader, DefaultPasswordFilesAreReadAndRemembered) {
  const std::string dir = MakeTestDir("rc4_read");
  auto write = [&](const std::string& file, const char* password) {
    TBiff plain = OneSheet([](TBiff& s) { s.Number(1, 2, 42.5); });
    TXLSStream out;
    out.OpenWrite(file, xvExcel97);
    const std::string& d = plain.Data();
    std::size_t pos = 0;
    bool first = true;
    while (pos + 4 <= d.size()) {
      const uint16_t id = static_cast<uint8_t>(d[pos]) | (static_cast<uint8_t>(d[pos + 1]) << 8);
      const uint16_t length = static_cast<uint8_t>(d[pos + 2]) | (static_cast<uint8_t>(d[pos + 3]) << 8);
      out.WriteRecord(id, d.data() + pos + 4, length);
      if (first) {
        std::string filePass(54, '\0');
        filePass[0] = 1, filePass[2] = 1, filePass[4] = 1;
        out.MakeFilePass(reinterpret_cast<uint8_t*>(filePass.data()), 54, password);
        out.WriteRecord(0x002F, filePass.data(), 54);
        out.WriteRecord(0x00E1, "\xB0\x04", 2);
        first = false;
      }
      pos += 4 + length;
    }
    out.EncryptStream();
    out.Close();
  };
  const std::string file = dir + "/default.xls";
  write(file, XLSDefaultPassword);
  TReadModel model;
  model.ReadFile(file);
  EXPECT_EQ(FloatAt(model, 0, 2, 1), 42.5);
  EXPECT_EQ(Sheet(model).Name, "S");
  EXPECT_EQ(model.Container->PasswordToOpen, XLSDefaultPassword);

  const std::string secret = dir + "/secret.xls";
  write(secret, "secret");
  TReadModel other;
  EXPECT_NE(ErrorOf([&] { other.ReadFile(secret); }).find("File is encrypted, password missing"), std::string::npos);
  TReadModel withPassword;
  withPassword.Manager.Password = "secret";
  withPassword.ReadFile(secret);
  EXPECT_EQ(FloatAt(withPassword, 0, 2, 1), 42.5);
}

// Strings whose characters or runs go on in CONTINUE records.
TEST(BIFFReader, SharedStringsAcrossContinueRecords) {
  TBiff b;
  b.BOF(5);
  for (const char* name : {"F0", "F1"}) b.Font(name);
  b.XF(0).BoundSheet("S");
  // 100 characters: 60 of 8 bits, then 40 of 16 bits after an option byte 1.
  std::string sst = B::L(2) + B::L(2) + B::W(100) + std::string(1, '\0') + std::string(60, 'a');
  std::string cont = std::string(1, '\1');
  for (int i = 0; i < 40; ++i) cont += B::W(0x0100 + i);
  // A rich string whose second run lies in the next record, without an option byte.
  cont += B::W(3) + std::string(1, '\x08') + B::W(2) + "xyz" + B::W(0) + B::W(0);
  b.Raw(0x00FC, sst).Raw(0x003C, cont).Raw(0x003C, B::W(2) + B::W(1));
  b.EOF_().BOF(0x10).Raw(0x00FD, B::W(0) + B::W(0) + B::W(0) + B::L(0)).Raw(0x00FD, B::W(1) + B::W(0) + B::W(0) + B::L(1)).EOF_();
  TReadModel model;
  model.ReadBytes(b.File());
  TWbDataSST& sstModel = model.Manager.SST();
  ASSERT_EQ(sstModel.Count(), 2);
  std::u16string expected(60, u'a');
  for (int i = 0; i < 40; ++i) expected += static_cast<char16_t>(0x0100 + i);
  EXPECT_EQ(sstModel.GetItemText(0), UUnicode::Utf16ToUtf8(expected));
  EXPECT_EQ(sstModel.GetItemText(1), "xyz");
  EXPECT_EQ(TWbDataSST::ItemRunCount(sstModel.GetItems(1)), 2);
  TXLSCellItem item;
  ASSERT_TRUE(Sheet(model).Cells().FindCell(0, 1, item));
  EXPECT_EQ(Sheet(model).Cells().GetString(item), "xyz");
}

// A small file whose shared-strings table holds six hundred thousand
// one-letter strings, read where memory runs short: the error names the
// record and the workbook, not a bare std::bad_alloc, and the file is as it
// was.
// Bytes left over in the shared strings, as LibreOffice reads them: a
// CONTINUE whose option byte says 16 bits but that holds a single byte has
// the characters go on in the next CONTINUE; a byte after the last string,
// too few for another one that the count promises, ends the strings.
TEST(BIFFReader, SharedStringsPastLeftoverBytes) {
  using TRecords = std::vector<std::pair<uint16_t, std::string>>;
  const std::string other = B::W(5) + std::string(1, '\0') + "ot";  // "other" cut after "ot"
  const struct {
    const char* Name;
    TRecords Records;
    std::vector<std::string> Texts;
  } cases[] = {
      {"a 16-bit CONTINUE of one byte",
       {{0x00FC, B::L(2) + B::L(2) + other},
        {0x003C, ""},
        {0x003C, "\x01X"},
        {0x003C, std::string(1, '\0') + "her" + B::W(2) + std::string(1, '\0') + "t0"}},
       {"other", "t0"}},
      {"a byte after the last string",
       {{0x00FC, B::L(2) + B::L(2) + other}, {0x003C, ""}, {0x003C, "\x01" + B::W('h') + B::W('e') + B::W('r') + '\0'}},
       {"other"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBiff b;
    b.BOF(5).Font("Arial").XF(0).BoundSheet("S");
    for (const auto& [id, data] : c.Records) b.Raw(id, data);
    b.EOF_().BOF(0x10);
    for (std::size_t i = 0; i < c.Texts.size(); ++i)
      b.Raw(0x00FD, B::W(static_cast<uint16_t>(i)) + B::W(0) + B::W(0) + B::L(static_cast<uint32_t>(i)));
    b.EOF_();
    TReadModel model;
    ASSERT_EQ(ErrorOf([&] { model.ReadBytes(b.File()); }), "(no error)");
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < c.Texts.size(); ++i) {
      TXLSCellItem item;
      ASSERT_TRUE(Sheet(model).Cells().FindCell(0, static_cast<int>(i), item));
      texts.push_back(Sheet(model).Cells().GetString(item));
    }
    EXPECT_EQ(texts, c.Texts);
  }
}

TEST(BIFFReader, ExhaustedMemoryInTheSharedStringsNamesTheWorkbook) {
  const int count = 600000;
  const std::string one = B::W(1) + std::string(1, '\0') + "a";
  TBiff b;
  b.BOF(5).Font("A").XF(0).BoundSheet("S");
  std::string record = B::L(count) + B::L(count);
  uint16_t id = 0x00FC;
  for (int i = 0; i < count; ++i) {
    if (record.size() + one.size() > 8224) {
      b.Raw(id, record);
      record.clear();
      id = 0x003C;
    }
    record += one;
  }
  b.Raw(id, record).EOF_().BOF(0x10).EOF_();
  const std::string file = MakeTestDir("sst-memory") + "/strings.xls";
  std::ofstream(file, std::ios::binary) << b.File();
  const std::string before = ReadWholeFile(file);
  ASSERT_LT(before.size(), std::size_t{3} << 20);
  TReadModel model;
  // The table of the strings grows past 3 MiB; nothing else of this read does.
  g_failFromSize = std::size_t{3} << 20;
  const std::string error = ErrorOf([&] { model.ReadFile(file); });
  g_failFromSize = 0;
  EXPECT_NE(error.find(", 00FC Offs: "), std::string::npos) << error;
  EXPECT_TRUE(error.ends_with(". Not enough memory to read \"" + file + "\"")) << error;
  EXPECT_TRUE(ReadWholeFile(file) == before);
}

// Members of a shared formula get its tokens with the relative references
// moved to them; a member whose anchor has no shared formula fails.
TEST(BIFFReader, SharedFormulaMembersGetTheirOwnReferences) {
  auto formula = [](int row, int col, bool shared) {
    return B::W(row) + B::W(col) + B::W(0) + B::D(7) + B::W(shared ? 0x08 : 0) + B::L(0) + B::W(5) + "\x01" + B::W(1) + B::W(1);
  };
  // =A1 seen from B2: row -1, column -1, both relative.
  const std::string shr = B::W(1) + B::W(3) + std::string(1, '\1') + std::string(1, '\1') + B::W(0) + B::W(5) + "\x2C" +
                          B::W(0xFFFF) + B::W(0xC0FF);
  TReadModel model;
  model.ReadBytes(OneSheet([&](TBiff& s) {
                    s.Raw(0x0006, formula(1, 1, true)).Raw(0x04BC, shr).Raw(0x0006, formula(2, 1, true));
                  }).File());
  for (int row : {1, 2}) {
    TXLSCellItem item;
    ASSERT_TRUE(Sheet(model).Cells().FindCell(1, row, item));
    int size = 0;
    const uint8_t* p = TXLSCellMMU::GetFormulaPtgs(item, size);
    ASSERT_EQ(size, 6);
    EXPECT_EQ(std::vector<uint8_t>(p, p + size), (std::vector<uint8_t>{0xFF, 0x24, static_cast<uint8_t>(row - 1), 0, 0x00, 0xC0}));
    EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(item), 7);
  }
  TReadModel bad;
  const std::string error =
      ErrorOf([&] { bad.ReadBytes(OneSheet([&](TBiff& s) { s.Raw(0x0006, formula(5, 1, true)); }).File()); });
  EXPECT_EQ(error.substr(error.find(". ") + 2), "Fixup error in shared formula at C=1,R=5 (B6)");
}

// Shared and array ranges may overlap or interleave: a cell whose tokens
// name a first cell belongs to the range that starts there, whatever range
// was read last or holds that cell too; so LibreOffice sees it in the copy.
TEST(BIFFReader, FormulaCellsFindTheRangeTheirTokensName) {
  auto formula = [](int row, int col, int anchorRow, int anchorCol, uint16_t options, double cached) {
    return B::W(row) + B::W(col) + B::W(0) + B::D(cached) + B::W(options) + B::L(0) + B::W(5) + "\x01" +
           B::W(anchorRow) + B::W(anchorCol);
  };
  // n+n as tokens: tInt n, tInt n, tAdd.
  auto sum = [](int n) { return "\x1E" + B::W(n) + "\x1E" + B::W(n) + "\x03"; };
  auto range = [](int r1, int r2, int c1, int c2) {
    return B::W(r1) + B::W(r2) + std::string(1, static_cast<char>(c1)) + std::string(1, static_cast<char>(c2));
  };
  auto shrfmla = [&](int r1, int r2, int c1, int c2, int n) { return range(r1, r2, c1, c2) + B::W(0) + B::W(7) + sum(n); };
  auto array = [&](int r1, int r2, int c1, int c2, int n) { return range(r1, r2, c1, c2) + B::W(0) + B::L(0) + B::W(7) + sum(n); };
  TReadModel model;
  model.ReadBytes(OneSheet([&](TBiff& s) {
                    // Shared: A1:B2 anchored at A1 is 1+1, A2:B2 anchored at A2 (inside it) is 2+2.
                    s.Raw(0x0006, formula(0, 0, 0, 0, 0x08, 2)).Raw(0x04BC, shrfmla(0, 1, 0, 1, 1));
                    s.Raw(0x0006, formula(0, 1, 0, 0, 0x08, 2));
                    s.Raw(0x0006, formula(1, 0, 1, 0, 0x08, 4)).Raw(0x04BC, shrfmla(1, 1, 0, 1, 2));
                    s.Raw(0x0006, formula(1, 1, 1, 0, 0x08, 4));
                    // Arrays: D1:D2 is 3+3, E1:E2 is 4+4; the second cells come after both ARRAY records.
                    s.Raw(0x0006, formula(0, 3, 0, 3, 0, 6)).Raw(0x0221, array(0, 1, 3, 3, 3));
                    s.Raw(0x0006, formula(0, 4, 0, 4, 0, 8)).Raw(0x0221, array(0, 1, 4, 4, 4));
                    s.Raw(0x0006, formula(1, 3, 0, 3, 0, 6)).Raw(0x0006, formula(1, 4, 0, 4, 0, 8));
                  }).File());
  TXLSCellMMU& cells = Sheet(model).Cells();
  const struct {
    int Col, Row, N;
  } shared[] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 2}, {1, 1, 2}};
  for (const auto& c : shared) {
    SCOPED_TRACE(WbUtils::ColRowToRefStr(c.Col, c.Row));
    TXLSCellItem item;
    ASSERT_TRUE(cells.FindCell(c.Col, c.Row, item));
    int size = 0;
    const uint8_t* p = TXLSCellMMU::GetFormulaPtgs(item, size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), size), "\xFF" + sum(c.N));
  }
  for (int col : {3, 4}) {
    SCOPED_TRACE(WbUtils::ColRowToRefStr(col, 1));
    TXLSCellItem item;
    ASSERT_TRUE(cells.FindCell(col, 1, item));
    cells.LoadFormula(item);
    const TXLSFormulaHelper& h = cells.FormulaHelper();
    EXPECT_EQ(h.FormulaType, xcftArrayChild97);
    EXPECT_EQ(h.ParentRow, 0);
    EXPECT_EQ(h.ParentCol, col);
    ASSERT_TRUE(cells.FindCell(col, 0, item));
    cells.LoadFormula(item);
    EXPECT_EQ(h.FormulaType, xcftArray);
    EXPECT_EQ(std::vector<uint32_t>({h.AreaRow1, h.AreaRow2, h.AreaCol1, h.AreaCol2}),
              std::vector<uint32_t>({0, 1, static_cast<uint32_t>(col), static_cast<uint32_t>(col)}));
  }

  // LibreOffice reads the copy's formulas where they stood.
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl, shutil, sys; sys.exit(shutil.which(\"soffice\") is None)'",
               "LibreOffice with Python's openpyxl");
  const std::string dir = MakeTestDir("formula-ranges");
  model.Container->SetFilename(dir + "/ranges.xls");
  model.Container->SaveToFile();
  ASSERT_EQ(std::system(("cd '" + dir + "' && " + Soffice() + " --headless --convert-to xlsx --outdir '" + dir +
                         "/lo' '" + dir + "/ranges.xls' >/dev/null 2>&1")
                            .c_str()),
            0);
  EXPECT_EQ(CommandOutput("/usr/bin/python3 -c \"import openpyxl; s = openpyxl.load_workbook('" + dir +
                          "/lo/ranges.xlsx').worksheets[0]; print([(r, s[r].value, s.formula_attributes.get(r, {}).get('ref', '')) "
                          "for r in ('A1', 'B1', 'A2', 'B2', 'D1', 'E1')])\" 2>&1"),
            "[('A1', '=1+1', ''), ('B1', '=1+1', ''), ('A2', '=2+2', ''), ('B2', '=2+2', ''), "
            "('D1', '=3+3', 'D1:D2'), ('E1', '=4+4', 'E1:E2')]\n");
}

// A formula's bytes after its tokens (array constants) stay with it.
TEST(BIFFReader, ArrayConstantsAreKept) {
  // ={1} : ptgArray, then the constant: one column, one row, a number.
  const std::string tokens = std::string("\x60") + std::string(7, '\0');
  const std::string extra = std::string(1, '\0') + B::W(0) + std::string(1, '\x01') + B::D(1);
  TReadModel model;
  model.ReadBytes(OneSheet([&](TBiff& s) {
                    s.Raw(0x0006, B::W(0) + B::W(0) + B::W(0) + B::D(1) + B::W(0) + B::L(0) + B::W(8) + tokens + extra);
                  }).File());
  TXLSCellItem item;
  ASSERT_TRUE(Sheet(model).Cells().FindCell(0, 0, item));
  int size = 0;
  const uint8_t* p = TXLSCellMMU::GetFormulaPtgs(item, size);
  ASSERT_EQ(size, 3 + 8 + 12);
  EXPECT_EQ(p[0], 0xFE);
  EXPECT_EQ(p[1] | (p[2] << 8), 12);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 11), 12), extra);
}

TEST(BIFFReader, SubstreamRules) {
  // A custom view's records reach neither model nor storage.
  TReadModel views;
  views.ReadBytes(OneSheet([](TBiff& s) {
                    s.Raw(0x01AA, std::string(20, '\0')).Number(0, 0, 5).Raw(0x0099, "zz").Raw(0x01AB, "");
                    s.Raw(0x0099, "kept");
                  }).File());
  EXPECT_EQ(FloatAt(views, 0, 0, 0), -1);
  const TRecordStorageSheet& records = views.Container->Sheets().GetSheet(0)->Records();
  int kept = 0;
  for (int i = 0; i < records.Count(); ++i)
    if (records.GetItems(i) && records.GetItems(i)->Id == 0x0099) ++kept;
  EXPECT_EQ(kept, 1);

  TBiff big;
  big.Raw(0x0809, B::W(0x0600) + B::W(5) + std::string(253, '\0')).EOF_();
  TReadModel model;
  EXPECT_EQ(ErrorOf([&] { model.ReadBytes(big.File()); }), "Error on reading record # 0, 0809 Offs: 00000000. Invalid BOF size");

  TBiff macro;
  macro.BOF(5).Font("A").XF(0).BoundSheet("M", 1).EOF_().BOF(0x40).EOF_();
  TReadModel m;
  const std::string error = ErrorOf([&] { m.ReadBytes(macro.File()); });
  EXPECT_EQ(error.substr(error.find(". ") + 2), "Invalid sheet type in file");
}

// ---------------------------------------------------------------------------
// Read, change one sheet, write: what the export does to an existing workbook.

namespace {

using TSheetList = TXLSNewBook::TSheetList;
using TReadWriteBook = TXLSReadWriteBook;

// The sections of an xlrd_dump.py listing by sheet name (the sheet's position left out).
std::map<std::string, std::string> SheetSections(const std::string& dump) {
  std::map<std::string, std::string> out;
  std::istringstream in(dump);
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.rfind("sheet|", 0) == 0) {
      current = line.substr(6, line.rfind('|') - 6);
      out[current];
      continue;
    }
    out[current] += line + "\n";
  }
  return out;
}

} // namespace

TEST(BIFFReadWrite, ReplacingOneSheetKeepsTheOthersAndTheNames) {
  REQUIRE_XLRD();
  for (const char* fixture : {"libreoffice-features.xls", "gnumeric-biff8.xls"}) {
    SCOPED_TRACE(fixture);
    const std::string source = FixtureDir + "/" + fixture;
    TReadWriteBook rw;
    TSheetList& book = rw.Book;
    TBIFFContainer& container = *rw.Container;
    container.SetFilename(source);
    container.LoadFromFile();
    book.AfterRead();
    ASSERT_EQ(book.Count(), 4);

    // "Table" is replaced by a new sheet of that name, and a sheet goes in
    // front of all: "Data" moves to the second place with its names.
    book.Delete(1, 1);
    book.Insert(1, 1);
    book.GetItems(1)->SetName("Table");
    book.GetItems(1)->SetAsString(0, 0, "new");
    book.GetItems(1)->SetAsFloat(1, 2, 12.5);
    book.Insert(0, 1);
    book.GetItems(0)->SetName("Front");
    book.GetItems(0)->SetAsFloat(0, 0, 1);

    const std::string target = MakeTestDir("readwrite") + "/" + fixture;
    container.SetFilename(target);
    container.SaveToFile();

    std::map<std::string, std::string> before = SheetSections(XlrdDump(source));
    std::map<std::string, std::string> after = SheetSections(XlrdDump(target));
    ASSERT_EQ(after.size(), 5u);
    for (const char* kept : {"Data", "Hidden", "Empty"}) EXPECT_EQ(after[kept], before[kept]) << kept;
    EXPECT_EQ(after["Table"], "0|0|s:new\n2|1|n:12.5\n");
    EXPECT_EQ(after["Front"], "0|0|n:1\n");
    const std::string names = CommandOutput("/usr/bin/python3 '" XLS_TEST_DIR "/xlrd_names.py' '" + target + "'");
    std::string original = CommandOutput("/usr/bin/python3 '" XLS_TEST_DIR "/xlrd_names.py' '" + source + "'");
    // The names of "Table" went with it; a name spelled "_xlnm.Print_Titles"
    // becomes the built-in name it stands for.
    std::string expected;
    std::istringstream lines(original);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("|Table|") != std::string::npos) continue;
      if (line.rfind("_xlnm.", 0) == 0) line.erase(0, 6);
      expected += line + "\n";
    }
    EXPECT_EQ(names, expected);
  }
}

// Every defined name of a read workbook comes back from its rewrite as it was:
// built-in names keep their code (and so their name in other readers), scope,
// hidden flag and tokens, both in xlrd and in our own reader.
TEST(BIFFReadWrite, DefinedNamesSurviveARewrite) {
  REQUIRE_XLRD();
  // One line per name of the model: text, built-in id, scope, hidden, tokens.
  auto modelNames = [](TWbManager& manager) {
    std::string out;
    TWbDefinedNames& names = manager.Workbook().DefinedNames();
    for (int i = 0; i < names.Count(); ++i) {
      const TWbDefinedName& n = *names.GetItems(i);
      if (n.Deleted) continue;
      char head[48];
      std::snprintf(head, sizeof head, "|%d|%d|%d|", n.GetBuiltIn(), n.LocalSheetId, n.Hidden);
      out += n.GetName() + head;
      for (uint8_t byte : n.Ptgs) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        out += hex;
      }
      out += "\n";
    }
    return out;
  };
  for (const char* fixture : {"libreoffice-features.xls", "gnumeric-biff8.xls"}) {
    SCOPED_TRACE(fixture);
    const std::string source = FixtureDir + "/" + fixture;
    const std::string target = MakeTestDir("namesrewrite") + "/" + fixture;
    std::string readFirst;
    {
      TReadWriteBook rw;
      rw.Container->SetFilename(source);
      rw.Container->LoadFromFile();
      rw.Book.AfterRead();
      readFirst = modelNames(rw.Manager);
      rw.Container->SetFilename(target);
      rw.Container->SaveToFile();
    }
    TReadWriteBook again;
    again.Container->SetFilename(target);
    again.Container->LoadFromFile();
    again.Book.AfterRead();
    EXPECT_EQ(modelNames(again.Manager), readFirst);

    const std::string script = "/usr/bin/python3 '" XLS_TEST_DIR "/xlrd_names.py' '";
    const std::string original = CommandOutput(script + source + "' --flags");
    ASSERT_NE(original.find("_FilterDatabase|Data|Data:Data!R0C0:R6C6|builtin=1|"), std::string::npos) << original;
    // An ordinary name spelled "_xlnm.Print_Titles" is read as the built-in
    // name it stands for and written as such.
    std::string expected;
    std::istringstream lines(original);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("_xlnm.Print_Titles|", 0) == 0) {
        line.erase(0, 6);
        line.replace(line.find("|builtin=0|"), 11, "|builtin=1|");
      }
      expected += line + "\n";
    }
    EXPECT_EQ(CommandOutput(script + target + "' --flags"), expected);
  }
}

// A substream without its EOF (a stream cut off inside its last worksheet,
// globals running straight into the first worksheet) loads with what it
// holds, and the rewrite closes it, so the file loads again with the same
// cells; before, the sheet went out without its cells and EOF, the globals
// without the shared strings the sheet's text cells refer to.
TEST(BIFFReadWrite, SubstreamWithoutItsEofIsWrittenWhole) {
  enum TCut { OnlySheet, FirstOfTwoSheets, Globals };
  for (const TCut cut : {OnlySheet, FirstOfTwoSheets, Globals}) {
    SCOPED_TRACE(cut == OnlySheet ? "only sheet" : cut == FirstOfTwoSheets ? "first of two sheets" : "globals");
    TBiff b = TBiff::Globals(cut == FirstOfTwoSheets ? std::initializer_list<std::string>{"A", "B"}
                                                     : std::initializer_list<std::string>{"A"});
    if (cut == Globals) b.Data().resize(b.Data().size() - 4);  // the globals' EOF
    b.BOF(0x10).Number(0, 0, 7).Number(3, 2, 8.5);
    b.Raw(0x0204, B::W(1) + B::W(1) + B::W(0) + B::W(2) + std::string(1, '\0') + "hi");
    if (cut == Globals) b.EOF_();
    TReadWriteBook rw;
    TMemoryStream in;
    in.LoadFromBytes(b.File());
    rw.Container->LoadFromStream(&in);
    rw.Book.AfterRead();
    TMemoryStream out;
    rw.Container->SaveToStream(&out);

    TReadModel back;
    back.ReadBytes(std::string_view(reinterpret_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize())));
    ASSERT_EQ(back.Manager.Worksheets().Count(), cut == FirstOfTwoSheets ? 2 : 1);
    EXPECT_EQ(Sheet(back).Name, "A");
    EXPECT_EQ(FloatAt(back, 0, 0, 0), 7);
    EXPECT_EQ(FloatAt(back, 0, 2, 3), 8.5);
    TXLSCellItem item;
    ASSERT_TRUE(Sheet(back).Cells().FindCell(1, 1, item));
    EXPECT_EQ(Sheet(back).Cells().GetString(item), "hi");
  }
}

// A new workbook starts from the template: written with a few cells it opens
// in xlrd and Gnumeric and carries the template's document properties.
TEST(BIFFReadWrite, NewWorkbookFromTheTemplateOpensElsewhere) {
  REQUIRE_XLRD();
  TReadWriteBook rw;
  TSheetList& book = rw.Book;
  TBIFFContainer& container = *rw.Container;
  TMemoryStream stream;
  stream.LoadFromBytes(EmptyWorkbookTemplate());
  container.LoadFromStream(&stream);
  book.AfterRead();
  ASSERT_EQ(book.Count(), 1);
  book.GetItems(0)->SetAsString(0, 0, "hello");
  book.GetItems(0)->SetAsFloat(1, 1, 2.5);

  const std::string file = MakeTestDir("from_template") + "/new.xls";
  container.SetFilename(file);
  container.SaveToFile();
  EXPECT_EQ(XlrdDump(file), "sheet|Sheet1|0\n0|0|s:hello\n1|1|n:2.5\n");
  const std::string props = CommandOutput(
      "/usr/bin/python3 -c \"import olefile,sys; m=olefile.OleFileIO(sys.argv[1]).get_metadata(); "
      "print(m.creating_application.decode(), m.company.decode(), sep='|')\" '" + file + "'");
  EXPECT_EQ(props, "Microsoft Excel|Microsoft Corporation\n");

  REQUIRE_TOOL("ssconvert --version >/dev/null 2>&1", "Gnumeric's ssconvert");
  const std::string csv = file + ".csv";
  ASSERT_EQ(std::system(("ssconvert '" + file + "' '" + csv + "' >/dev/null 2>&1").c_str()), 0);
  std::ifstream in(csv);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "hello,\n,2.5\n");
}

TEST(BIFFReader, Hyperlinks) {
  // A URL, as LibreOffice wrote it.
  TReadModel model;
  model.ReadFile(FixtureDir + "/libreoffice-features.xls");
  TWbHyperlinks* links = Sheet(model).Hyperlinks();
  ASSERT_EQ(links->Count(), 1);
  EXPECT_EQ(links->GetItems(0)->Target.Row1, 9);
  EXPECT_EQ(links->GetItems(0)->Target.Col1, 0);
  EXPECT_EQ(links->GetItems(0)->Kind, 1);
  EXPECT_EQ(links->GetItems(0)->GetAddress(), "https://example.invalid/x?a=1&b=2");

  // A file two folders up: its path gets "..\" twice.
  const std::string fileMoniker("\x03\x03\0\0\0\0\0\0\xC0\0\0\0\0\0\0\x46", 16);
  const std::string hlink = B::W(1) + B::W(1) + B::W(2) + B::W(2) + std::string(16, '\0') + B::L(2) + B::L(0x01) +
                            fileMoniker + B::W(2) + B::L(6) + std::string("a.xls", 6) + std::string(24, '\0') + B::L(0);
  TReadModel file;
  file.ReadBytes(OneSheet([&](TBiff& s) { s.Raw(0x01B8, hlink); }).File());
  links = Sheet(file).Hyperlinks();
  ASSERT_EQ(links->Count(), 1);
  EXPECT_EQ(links->GetItems(0)->Kind, 2);
  EXPECT_EQ(links->GetItems(0)->GetAddress(), "..\\..\\a.xls");
  EXPECT_EQ(links->GetItems(0)->Target.Col2, 2);
}

// In direct-read mode value cells go to the read-cell event instead of the store.
TEST(BIFFReader, DirectReadHandsValueCellsToTheEvent) {
  TReadModel model;
  std::vector<std::string> seen;
  model.Manager.DirectRead = true;
  model.Manager.OnReadCell = [&](void*, TXLSEventCell& cell) {
    seen.push_back(cell.SheetName + "!" + std::to_string(cell.Col) + "," + std::to_string(cell.Row) + "=" +
                   (cell.ValueType() == xctFloat ? Number(cell.AsFloat()) : cell.ValueType() == xctBoolean ? "bool" : "?"));
  };
  model.ReadBytes(OneSheet([](TBiff& s) {
                    s.Number(1, 2, 42.5).Raw(0x0205, B::W(3) + B::W(0) + B::W(0) + std::string(1, '\1') + std::string(1, '\0'));
                    s.Raw(0x0201, B::W(4) + B::W(0) + B::W(0));
                  }).File());
  EXPECT_EQ(seen, (std::vector<std::string>{"S!2,1=42.5", "S!0,3=bool"}));
  TXLSCellItem item;
  EXPECT_FALSE(Sheet(model).Cells().FindCell(2, 1, item));
  EXPECT_TRUE(Sheet(model).Cells().FindCell(0, 4, item));  // blanks are stored as usual
}

// Chart sheets take their place in the sheet names; one at the end ends the read.
TEST(BIFFReader, ChartSheetsKeepTheNamesInStep) {
  TBiff b;
  b.BOF(5).Font("A").XF(0).BoundSheet("A").BoundSheet("Chart1", 2).BoundSheet("B").BoundSheet("Chart2", 2).EOF_();
  b.BOF(0x10).Number(0, 0, 1).EOF_();
  b.BOF(0x20).Raw(0x1002, std::string(16, '\0')).EOF_();
  b.BOF(0x10).Number(0, 0, 2).EOF_();
  b.BOF(0x20).EOF_();
  b.BOF(0x10).Number(0, 0, 3).EOF_();  // past the listed substreams: not read
  TReadModel model;
  model.ReadBytes(b.File());
  ASSERT_EQ(model.Manager.Worksheets().Count(), 2);
  EXPECT_EQ(Sheet(model, 0).Name, "A");
  EXPECT_EQ(Sheet(model, 1).Name, "B");
  EXPECT_EQ(model.Container->Sheets().GetSheet(1)->SheetIndex, 2);
  EXPECT_EQ(FloatAt(model, 1, 0, 0), 2);
}

// A substream takes the next sheet entry only where the entry is of its kind:
// a chart taking a worksheet's entry stood beside that worksheet under its
// name, and no copy of the workbook loaded. A second globals substream (two
// workbook streams run together) is refused: it was read into the first
// one's globals, and no copy of the workbook loaded either.
TEST(BIFFReader, SubstreamsTakeOnlyEntriesOfTheirKind) {
  struct {
    const char* What;
    std::vector<std::pair<std::string, uint8_t>> Entries;  // name, type
    std::function<void(TBiff&)> Substreams;
    const char* Error;
  } cases[] = {
      {"chart at a worksheet's entry", {{"Data", 0}, {"After", 0}},
       [](TBiff& b) { b.BOF(0x10).Number(0, 0, 1).EOF_().BOF(0x20).Raw(0x1002, std::string(16, '\0')).EOF_(); },
       "Chart sheet without BOUNDSHEET record"},
      {"worksheet at a chart sheet's entry", {{"Data", 0}, {"Chart", 2}, {"After", 0}},
       [](TBiff& b) { b.BOF(0x10).EOF_().BOF(0x10).Number(0, 0, 2).EOF_().BOF(0x20).EOF_(); },
       "Worksheet without BOUNDSHEET record"},
      {"globals inside a worksheet", {{"Data", 0}, {"After", 0}},
       [](TBiff& b) { b.BOF(0x10).Number(0, 0, 1).BOF(5).BoundSheet("More", 0).EOF_().BOF(0x10).EOF_(); },
       "Workbook globals inside a worksheet"},
      {"globals between the sheets", {{"Data", 0}, {"After", 0}},
       [](TBiff& b) { b.BOF(0x10).Number(0, 0, 1).EOF_().BOF(5).BoundSheet("More", 0).EOF_().BOF(0x10).EOF_(); },
       "Workbook globals met twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TBiff b;
    b.BOF(5).Font("A").XF(0);
    for (const auto& [name, type] : c.Entries) b.BoundSheet(name, type);
    b.EOF_();
    c.Substreams(b);
    TReadModel model;
    const std::string error = ErrorOf([&] { model.ReadBytes(b.File()); });
    EXPECT_EQ(error.substr(error.find(". ") + 2), c.Error) << error;
  }
}

// A BIFF5 WRITEACCESS is kept in the 112-byte BIFF8 form; a default record
// met again with another length fails the read.
TEST(BIFFReader, DefaultRecordsFromOlderAndOddFiles) {
  TReadModel biff5;
  biff5.ReadFile(FixtureDir + "/sheetjs-biff5.xls");
  const TRecordStorageGlobals& globals = biff5.Container->Globals();
  const TBIFFRecord* access = globals.GetItems(globals.IndexOfId(0x005C));
  ASSERT_EQ(access->Length(), 112);
  EXPECT_EQ(access->GetWord(0), 7);
  EXPECT_EQ(access->Data[2], 0);
  EXPECT_EQ(std::string(access->Data.begin() + 3, access->Data.begin() + 10), "Sh33tJS");
  EXPECT_EQ(access->Data[111], ' ');
  EXPECT_EQ(biff5.Manager.Workbook().UserName, "Sh33tJS");

  TBiff b;
  b.BOF(5).Raw(0x0040, B::W(0)).Raw(0x003D, std::string(18, '\0'));
  const std::size_t offset = b.Data().size();
  b.Raw(0x0040, B::L(0)).EOF_();
  TReadModel model;
  EXPECT_EQ(ErrorOf([&] { model.ReadBytes(b.File()); }),
            "Error on reading record # 3, 0040 Offs: " + Hex8(offset) + ". Size missmatch on default record 0040");
}

// A BIFF4 worksheet file: its formats extend the built-in list and come in
// at the first XF; a record longer than the format allows ends the reading.
TEST(BIFFReader, Biff4WorksheetFormatsAndLimits) {
  TBiff b;
  b.Raw(0x0409, B::W(0) + B::W(0x10) + B::W(0));
  for (int i = 0; i < 40; ++i) {
    const std::string text = "0.0" + std::string(static_cast<std::size_t>(i % 5), '0') + "_" + std::to_string(i);
    b.Raw(0x041E, B::W(0) + std::string(1, static_cast<char>(text.size())) + text);
  }
  // Font 9 does not exist: the default font is used. Format 39 is the 40th read.
  b.Raw(0x0443, std::string(1, '\x09') + std::string(1, '\x27') + std::string(4, '\0') + B::W(0xC000 | (30 << 6)) +
                    std::string(4, '\0'));
  b.Raw(0x0204, B::W(0) + B::W(0) + B::W(0) + B::W(2) + "hi");
  b.Raw(0x0203, B::W(1) + B::W(0) + B::W(0) + B::D(5));
  b.Raw(0x00FF, std::string(2100, '\0'));
  b.Raw(0x0203, B::W(2) + B::W(0) + B::W(0) + B::D(6)).EOF_();
  const std::string file = MakeTestDir("biff4") + "/formats.xls";
  std::ofstream(file, std::ios::binary) << b.Data();

  TReadModel model;
  const int base = model.Manager.StyleSheet().NumberFormats().Count();
  model.ReadFile(file);
  TWbDataStyleSheet& styles = model.Manager.StyleSheet();
  EXPECT_EQ(styles.NumberFormats().GetItems(base)->GetValue(), "0.0_0");
  EXPECT_EQ(styles.NumberFormats().GetItems(base + 39)->GetValue(), "0.00000_39");
  TWbXF* xf = styles.XFs().GetItems(1);
  EXPECT_EQ(xf->GetNumberFormat(), styles.NumberFormats().GetItems(base + 39));
  EXPECT_EQ(xf->GetFont(), styles.Fonts().GetItems(0));
  EXPECT_EQ(xf->GetFill(), styles.Fills().GetItems(0));
  EXPECT_EQ(Sheet(model).Name, "Sheet1");
  TXLSCellItem item;
  ASSERT_TRUE(Sheet(model).Cells().FindCell(0, 0, item));
  EXPECT_EQ(Sheet(model).Cells().GetString(item), "hi");
  EXPECT_EQ(FloatAt(model, 0, 0, 1), 5);
  EXPECT_EQ(FloatAt(model, 0, 0, 2), -1);
}

// ---------------------------------------------------------------------------
// Workbooks of the shapes found in real files (tests/data/xls, made by
// make_fixtures.py there): read, written again, and read back by xlrd and by
// our own reader.

namespace {

const std::string ShapeDir = XLS_TEST_DIR "/../data/xls";

struct TRawRecord {
  uint16_t Id;
  std::string Data;
  uint16_t Word(std::size_t at) const {
    return static_cast<uint16_t>(static_cast<uint8_t>(Data.at(at)) | static_cast<uint8_t>(Data.at(at + 1)) << 8);
  }
};

// The records of the workbook stream of a compound file's bytes.
std::vector<TRawRecord> StreamRecords(const std::string& bytes) {
  TCompoundFile cfb;
  cfb.LoadFromBytes(bytes);
  const TCfbEntry* stream = cfb.Root().Find("Workbook");
  if (!stream) throw std::runtime_error("no Workbook stream");
  std::vector<TRawRecord> out;
  const std::string& s = stream->Data;
  for (std::size_t at = 0; at + 4 <= s.size();) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
    const std::size_t length = p[2] | p[3] << 8;
    out.push_back({static_cast<uint16_t>(p[0] | p[1] << 8), s.substr(at + 4, length)});
    at += 4 + length;
  }
  return out;
}

std::vector<TRawRecord> FileRecords(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return StreamRecords(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// The index of the cell record (row, column) of that id, or -1.
int CellRecord(const std::vector<TRawRecord>& records, uint16_t id, int row, int col) {
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].Id == id && records[i].Data.size() >= 4 && records[i].Word(0) == row && records[i].Word(2) == col)
      return static_cast<int>(i);
  return -1;
}

struct TShapeBook : TReadWriteBook {
  explicit TShapeBook(const std::string& name) : Source(ShapeDir + "/" + name) {
    Container->SetFilename(Source);
    Container->LoadFromFile();
    Book.AfterRead();
  }
  // Written to a new file, whose path is returned.
  std::string Rewrite() {
    const std::string target = MakeTestDir("shapes") + "/" + std::filesystem::path(Source).filename().string();
    Container->SetFilename(target);
    Container->SaveToFile();
    return target;
  }
  std::string Source;
};

// What our reader reads of a file, in xlrd_dump.py's form.
std::string OwnDump(const std::string& file) {
  TReadModel model;
  model.ReadFile(file);
  return DumpModel(model.Manager);
}

} // namespace

// Some writers number BIFF8 formula cells 0x0406, BIFF4's number: they are
// formula cells (xlrd reads them so) and come into both copies, XLS and
// XLSX, and a sheet of nothing else is listed as one with values; before,
// the XLSX copy lost them without a word.
TEST(BIFFReadWrite, FormulaCellsUnderBiff4sNumberAreRead) {
  REQUIRE_XLRD();
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "Python's openpyxl");
  // Row 4 of each sheet: 1+n, its cached result given.
  auto formula = [](int col, int n, double cached) {
    return B::W(3) + B::W(col) + B::W(0) + B::D(cached) + B::W(0) + B::L(0) + B::W(7) + "\x1E" + B::W(1) + "\x1E" + B::W(n) +
           "\x03";
  };
  // S: A4 = 1+2 and B4 = 1+1 under 0x0406; T: A4 = 1+3 under 0x0006.
  TBiff b = TBiff::Globals({"S", "T"});
  b.BOF(0x10).Raw(0x0406, formula(0, 2, 3)).Raw(0x0406, formula(1, 1, 2)).EOF_();
  b.BOF(0x10).Raw(0x0006, formula(0, 3, 4));
  // Blank cells enough that the stream is past the compound file's mini
  // stream, where the sheet list's short road reads.
  for (int row = 10; row < 420; ++row) b.Raw(0x0201, B::W(row) + B::W(0) + B::W(0));
  b.EOF_();
  const std::string dir = MakeTestDir("formula-0406");
  const std::string source = dir + "/source.xls";
  std::ofstream(source, std::ios::binary) << b.PlaceSheets().File();
  const std::string cells = "sheet|S|0\n3|0|n:3\n3|1|n:2\nsheet|T|1\n3|0|n:4\n";
  ASSERT_EQ(XlrdDump(source), cells);
  std::vector<std::string> listed;
  EXPECT_TRUE(UExcelSheetList::ListQuickly(source, listed));
  EXPECT_EQ(listed, (std::vector<std::string>{"S", "T"}));

  TReadModel model;
  model.ReadFile(source);
  EXPECT_EQ(DumpModel(model.Manager), cells);
  model.Container->SetFilename(dir + "/copy.xls");
  model.Container->SaveToFile();
  EXPECT_EQ(XlrdDump(dir + "/copy.xls"), cells);
  std::vector<uint16_t> ids;
  for (const TRawRecord& r : FileRecords(dir + "/copy.xls")) ids.push_back(r.Id);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x0006), 3);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x0406), 0);

  TXLSBook book;
  book.ReadFromFile(source);
  book.SetVersion(xvExcel2007);
  ASSERT_EQ(ErrorOf([&] { book.WriteToFile(dir + "/copy.xlsx"); }), "(no error)");
  EXPECT_EQ(CommandOutput("/usr/bin/python3 -c \"import openpyxl; b = openpyxl.load_workbook('" + dir +
                          "/copy.xlsx'); print(b['S']['A4'].value, b['S']['B4'].value, b['T']['A4'].value)\" 2>&1"),
            "=1+2 =1+1 =1+3\n");
}

// A FONT record's family byte as the XLSX form numbers families (0 to 14):
// the Windows pitch-and-family byte some writers store gives its high
// nibble (0x20: Swiss, 2), a byte that is neither is left out. openpyxl
// reads the copy (before, it refused it: "Max value is 14").
TEST(BIFFReadWrite, FontFamiliesPastTheXlsxRangeAreMappedOrLeftOut) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "Python's openpyxl");
  const struct {
    uint8_t Byte;
    int Family;
    const char* Openpyxl;
  } cases[] = {{0x20, 2, "2.0"}, {0x31, 3, "3.0"}, {0xF0, 0, "None"}, {5, 5, "5.0"}, {14, 14, "14.0"}};
  TBiff b;
  b.BOF(5).Font("Arial");
  for (const auto& c : cases) {
    b.Raw(0x0031, B::W(200) + B::W(0) + B::W(0x7FFF) + B::W(400) + B::W(0) + std::string(1, '\0') +
                      std::string(1, static_cast<char>(c.Byte)) + std::string(2, '\0') + std::string(1, '\1') +
                      std::string(1, '\0') + "F");
  }
  b.XF(0);
  // Font 4 does not exist: the fonts read are 1, 2, 3, 5, 6.
  const int fonts[] = {1, 2, 3, 5, 6};
  for (int font : fonts) b.XF(static_cast<uint16_t>(font));
  b.BoundSheet("S").EOF_().BOF(0x10);
  for (int i = 0; i < 5; ++i) b.Raw(0x0203, B::W(0) + B::W(i) + B::W(i + 1) + B::D(i));
  b.EOF_();
  const std::string dir = MakeTestDir("font-family");
  const std::string source = dir + "/fonts.xls", copy = dir + "/fonts.xlsx";
  std::ofstream(source, std::ios::binary) << b.PlaceSheets().File();
  TXLSBook book;
  book.ReadFromFile(source);
  TWbDataStyleSheet& styles = book.Manager()->StyleSheet();
  std::string expected;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(styles.XFs().GetItems(i + 2)->GetFont()->GetFamily(), cases[i].Family) << i;  // after the model's own
    expected += std::string(i ? " " : "") + cases[i].Openpyxl;
  }
  book.SetVersion(xvExcel2007);
  ASSERT_EQ(ErrorOf([&] { book.WriteToFile(copy); }), "(no error)");
  EXPECT_EQ(CommandOutput("/usr/bin/python3 -c \"import openpyxl; s = openpyxl.load_workbook('" + copy +
                          "').worksheets[0]; print(' '.join(str(s.cell(1, c).font.family) for c in range(1, 6)))\" 2>&1"),
            expected + "\n");
  TXLSBook again;
  again.ReadFromFile(copy);
  for (int i = 0; i < 5; ++i) {
    TXLSCellItem item;
    ASSERT_TRUE(again.GetItems(0)->Cells().FindCell(i, 0, item));
    EXPECT_EQ(again.Manager()->StyleSheet().XFs().GetItems(TXLSCellMMU::GetXF(item))->GetFont()->GetFamily(),
              cases[i].Family)
        << i;
  }
}

// A font's automatic colour (0x7FFF) and black (palette index 0, which
// some writers give) stay apart: automatic in the XLSX copy is auto, not
// indexed 0, and in the XLS copy black is a palette entry (8), not
// automatic. xlrd reads the fonts' colours of both XLS files, openpyxl of
// the XLSX copy.
TEST(BIFFReadWrite, AutomaticFontColourIsNotBlack) {
  REQUIRE_XLRD();
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "Python's openpyxl");
  TBiff b;
  b.BOF(5).Font("Arial");
  for (uint16_t icv : {0x7FFF, 0, 8})
    b.Raw(0x0031, B::W(200) + B::W(0) + B::W(icv) + B::W(400) + B::W(0) + std::string(4, '\0') + std::string(1, '\1') +
                      std::string(1, '\0') + "F");
  b.XF(0).XF(1).XF(2).XF(3).BoundSheet("S").EOF_().BOF(0x10);
  for (int i = 0; i < 3; ++i) b.Raw(0x0203, B::W(0) + B::W(i) + B::W(i + 1) + B::D(i));
  b.EOF_();
  const std::string dir = MakeTestDir("font-automatic");
  const std::string source = dir + "/fonts.xls";
  std::ofstream(source, std::ios::binary) << b.PlaceSheets().File();
  const auto xlrdColours = [](const std::string& file) {
    return CommandOutput("/usr/bin/python3 -c \"import xlrd; b = xlrd.open_workbook('" + file +
                         "', formatting_info=True); s = b.sheet_by_index(0); print([b.font_list[b.xf_list[s.cell_xf_index(0, "
                         "c)].font_index].colour_index for c in range(3)])\" 2>&1");
  };
  ASSERT_EQ(xlrdColours(source), "[32767, 0, 8]\n");

  TXLSBook book;
  book.ReadFromFile(source);
  const auto colourOf = [](TXLSBook& b, int col) {
    TXLSCellItem item;
    EXPECT_TRUE(b.GetItems(0)->Cells().FindCell(col, 0, item));
    const TWbColor& c = b.Manager()->StyleSheet().XFs().GetItems(TXLSCellMMU::GetXF(item))->GetFont()->GetColor();
    return c.ColorType == wctAutomatic ? std::string("auto") : std::to_string(c.ColorType) + ":" + std::to_string(c.Index);
  };
  const std::string indexed = std::to_string(wctIndexed);
  EXPECT_EQ(colourOf(book, 0), "auto");
  EXPECT_EQ(colourOf(book, 1), indexed + ":0");
  ASSERT_EQ(ErrorOf([&] { book.WriteToFile(dir + "/copy.xls"); }), "(no error)");
  EXPECT_EQ(xlrdColours(dir + "/copy.xls"), "[32767, 8, 8]\n");

  book.SetVersion(xvExcel2007);
  ASSERT_EQ(ErrorOf([&] { book.WriteToFile(dir + "/copy.xlsx"); }), "(no error)");
  EXPECT_EQ(CommandOutput("/usr/bin/python3 -c \"import openpyxl; s = openpyxl.load_workbook('" + dir +
                          "/copy.xlsx').worksheets[0]; print([(c.font.color.type, c.font.color.value) "
                          "for c in s[1]])\" 2>&1"),
            "[('auto', True), ('indexed', 0), ('indexed', 8)]\n");
  TXLSBook again;
  again.ReadFromFile(dir + "/copy.xlsx");
  EXPECT_EQ(colourOf(again, 0), "auto");
  EXPECT_EQ(colourOf(again, 1), indexed + ":0");
}

// A cell format's diagonal line (its style and colour in the XF record's
// fourth word, up or down in its third) comes into the model and both
// copies: xlrd reads it in the XLS copy, openpyxl in the XLSX copy (before,
// both lost it).
TEST(BIFFReadWrite, DiagonalBordersAreRead) {
  REQUIRE_XLRD();
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "Python's openpyxl");
  TBiff b;
  b.BOF(5).Font("Arial").XF(0);
  // Up (bit 15), thin (1) in colour 10 (red).
  b.Raw(0x00E0, B::W(0) + B::W(0) + B::W(1) + B::W(0x20) + B::W(0) + B::W(0) + B::W(0x8000) + B::L((1u << 21) | (10u << 14)) +
                    B::W(0x20C0));
  b.BoundSheet("S").EOF_().BOF(0x10).Raw(0x0203, B::W(0) + B::W(0) + B::W(1) + B::D(1)).EOF_();
  const std::string dir = MakeTestDir("diagonal-border");
  const std::string source = dir + "/diagonal.xls";
  std::ofstream(source, std::ios::binary) << b.PlaceSheets().File();
  const auto xlrdDiagonal = [](const std::string& file) {
    return CommandOutput("/usr/bin/python3 -c \"import xlrd; b = xlrd.open_workbook('" + file +
                         "', formatting_info=True); d = b.xf_list[b.sheet_by_index(0).cell_xf_index(0, 0)].border; "
                         "print(d.diag_line_style, d.diag_colour_index, d.diag_up, d.diag_down)\" 2>&1");
  };
  ASSERT_EQ(xlrdDiagonal(source), "1 10 1 0\n");

  TXLSBook book;
  book.ReadFromFile(source);
  const auto diagonal = [](TXLSBook& b) {
    TXLSCellItem item;
    EXPECT_TRUE(b.GetItems(0)->Cells().FindCell(0, 0, item));
    const TWbBorder& border = *b.Manager()->StyleSheet().XFs().GetItems(TXLSCellMMU::GetXF(item))->GetBorder();
    const TWbBorderPr& line = border.Lines[wblDiagonal];
    return std::to_string(line.Style) + " " + std::to_string(line.Color.Index) + " " + std::to_string(border.GetOptions() & 3);
  };
  EXPECT_EQ(diagonal(book), "1 10 2");
  ASSERT_EQ(ErrorOf([&] { book.WriteToFile(dir + "/copy.xls"); }), "(no error)");
  EXPECT_EQ(xlrdDiagonal(dir + "/copy.xls"), "1 10 1 0\n");
  book.SetVersion(xvExcel2007);
  ASSERT_EQ(ErrorOf([&] { book.WriteToFile(dir + "/copy.xlsx"); }), "(no error)");
  EXPECT_EQ(CommandOutput("/usr/bin/python3 -c \"import openpyxl; d = openpyxl.load_workbook('" + dir +
                          "/copy.xlsx').worksheets[0]['A1'].border; print(d.diagonal.style, d.diagonal.color.indexed, "
                          "d.diagonalUp, d.diagonalDown)\" 2>&1"),
            "thin 10 True False\n");
  TXLSBook again;
  again.ReadFromFile(dir + "/copy.xlsx");
  EXPECT_EQ(diagonal(again), "1 10 2");
}

// A line or scatter chart's MarkerFormat record ($1009) shares the low byte
// of the BOF ids: the chart is skipped to its own EOF, and the sheets after it
// are read and written whole.
TEST(BIFFReadWrite, ChartRecordsLikeABOFDoNotSwallowTheSheets) {
  REQUIRE_XLRD();
  for (uint16_t id : {0x0009, 0x0209, 0x0409, 0x0809}) EXPECT_TRUE(IsBOFId(id)) << id;
  for (uint16_t id : {0x1009, 0x0109, 0x0309, 0x0A09}) EXPECT_FALSE(IsBOFId(id)) << id;

  std::unique_ptr<TShapeBook> book;
  ASSERT_EQ(ErrorOf([&] { book = std::make_unique<TShapeBook>("chart-markers.xls"); }), "(no error)");
  const std::string target = book->Rewrite();
  const std::string expected = XlrdDump(book->Source);
  ASSERT_NE(expected.find("sheet|After|1\n0|0|n:1\n"), std::string::npos) << expected;
  EXPECT_EQ(XlrdDump(target), expected);
  EXPECT_EQ(OwnDump(target), expected);
}

// An SST record inside a worksheet stays there with its own bytes and its
// CONTINUE; the sheet's cells after it are read as cells.
TEST(BIFFReadWrite, ARecordIsKeptWithItsOwnBytes) {
  REQUIRE_XLRD();
  const std::string text = "sheet-local strings";
  const std::string sst = B::L(2) + B::L(2) + B::W(static_cast<uint16_t>(text.size())) + std::string(1, '\0') + text +
                          B::W(5) + std::string(1, '\0') + "12345";
  const std::string cont = std::string(1, '\0') + "continued";
  auto kept = [&](const std::vector<TRawRecord>& records) {
    for (std::size_t i = 0; i + 1 < records.size(); ++i)
      if (records[i].Id == 0x00FC && records[i].Data == sst) return records[i + 1].Id == 0x003C && records[i + 1].Data == cont;
    return false;
  };
  ASSERT_TRUE(kept(FileRecords(ShapeDir + "/sst-in-sheet.xls")));
  TShapeBook book("sst-in-sheet.xls");
  const std::string target = book.Rewrite();
  EXPECT_TRUE(kept(FileRecords(target)));
  EXPECT_EQ(XlrdDump(target), XlrdDump(book.Source));
  EXPECT_EQ(OwnDump(book.Source), XlrdDump(book.Source));
}

// A record past the format's length limit is refused by name; a DIMENSIONS
// range past the sheet's limits is no more than a wrong hint: the range is
// taken from the cells.
TEST(BIFFReader, RecordLengthAndDimensionLimits) {
  for (uint16_t id : {0x00FC, 0x0203, 0x1234}) {
    TBiff b = TBiff::Globals({"S"});
    b.BOF(0x10);
    const std::size_t offset = b.Data().size();
    b.Raw(id, std::string(8225, '\0')).EOF_();
    TReadModel model;
    char head[80];
    std::snprintf(head, sizeof head, "Error on reading record # 6, %.4X Offs: ", id);
    EXPECT_EQ(ErrorOf([&] { model.ReadBytes(b.File()); }),
              head + Hex8(offset) + ". Record too long: 8225 bytes, at most 8224") << id;
  }
  struct {
    uint32_t Row1, Row2;
    uint16_t Col1, Col2;
    int Top, Bottom, Left, Right;
  } cases[] = {
      {0, 0x80000000u, 0, 3, 3, 3, 2, 2},  {0, 0xFFFFFFFFu, 0, 3, 3, 3, 2, 2}, {0, 65537, 0, 3, 3, 3, 2, 2},
      {9, 4, 0, 3, 3, 3, 2, 2},            {0, 10, 0, 257, 3, 3, 2, 2},        {0, 10, 4, 2, 3, 3, 2, 2},
      {0, 65536, 0, 256, 0, 65535, 0, 255}, {1, 10, 1, 4, 1, 9, 1, 3},
  };
  for (const auto& c : cases) {
    TReadModel model;
    model.ReadBytes(OneSheet([&](TBiff& s) {
                      s.Raw(0x0200, B::L(c.Row1) + B::L(c.Row2) + B::W(c.Col1) + B::W(c.Col2) + B::W(0)).Number(3, 2, 7);
                    }).File());
    const TXLSCellArea& area = Sheet(model).Cells().Dimension();
    EXPECT_EQ(area.Row1, c.Top) << c.Row1 << ".." << c.Row2;
    EXPECT_EQ(area.Row2, c.Bottom) << c.Row1 << ".." << c.Row2;
    EXPECT_EQ(area.Col1, c.Left) << c.Col1 << ".." << c.Col2;
    EXPECT_EQ(area.Col2, c.Right) << c.Col1 << ".." << c.Col2;
  }
}

// A what-if data table: its first cell's formula with the TABLE record after
// it, and the formulas of the other cells pointing at that first cell.
TEST(BIFFReadWrite, DataTablesSurviveARewrite) {
  REQUIRE_XLRD();
  TShapeBook book("data-table.xls");
  TXLSCellMMU& cells = book.Manager.Worksheets().GetItems(0)->Cells();
  TXLSCellItem item;
  ASSERT_TRUE(cells.FindCell(1, 3, item));
  cells.LoadFormula(item);
  const TXLSFormulaHelper& h = cells.FormulaHelper();
  EXPECT_EQ(h.FormulaType, xcftDataTable);
  EXPECT_TRUE(h.HasArea);
  EXPECT_EQ(std::vector<uint32_t>({h.AreaRow1, h.AreaRow2, h.AreaCol1, h.AreaCol2}), std::vector<uint32_t>({3, 5, 1, 1}));
  EXPECT_EQ(h.GetR1(), "B1");
  EXPECT_EQ(h.DataTableOptions, 0);
  EXPECT_TRUE(h.Options & TXLSFormulaHelper::OptCa);
  for (int row : {4, 5}) {
    ASSERT_TRUE(cells.FindCell(1, row, item)) << row;
    cells.LoadFormula(item);
    EXPECT_EQ(h.FormulaType, xcftDataTableChild) << row;
    EXPECT_EQ(h.ParentRow, 3);
    EXPECT_EQ(h.ParentCol, 1);
  }

  const std::string target = book.Rewrite();
  EXPECT_EQ(XlrdDump(target), XlrdDump(book.Source));
  const std::vector<TRawRecord> before = FileRecords(book.Source), after = FileRecords(target);
  const std::string tokens = std::string(1, '\x02') + B::W(3) + B::W(1);
  for (int row : {3, 4, 5}) {
    const int i = CellRecord(after, 0x0006, row, 1), j = CellRecord(before, 0x0006, row, 1);
    ASSERT_GE(i, 0) << row;
    ASSERT_GE(j, 0) << row;
    EXPECT_EQ(after[i].Data.substr(6, 8), before[j].Data.substr(6, 8)) << row;  // the cached value
    EXPECT_EQ(after[i].Data.substr(20), B::W(5) + tokens) << row;
    // Only the first cell has the TABLE record, right after its formula.
    EXPECT_EQ(after[i + 1].Id == 0x0236, row == 3) << row;
    if (row == 3) {
      EXPECT_EQ(after[i + 1].Data, before[j + 1].Data);
    }
  }
  EXPECT_EQ(OwnDump(target), XlrdDump(book.Source));
}

// A two-variable table with a deleted input cell: both input cells and
// every flag come back in the TABLE record.
TEST(BIFFReadWrite, TwoVariableDataTableKeepsItsInputCellsAndFlags) {
  const std::string tbl = std::string(1, '\x02') + B::W(2) + B::W(2);
  auto formula = [&](int row, int col, double v) {
    return B::W(row) + B::W(col) + B::W(0) + B::D(v) + B::W(0) + B::L(0) + B::W(5) + tbl;
  };
  // rows 2..3, columns 2..3; two-variable, deleted first input, not always calculated;
  // row input cell A1, column input cell B1
  const std::string table = B::W(2) + B::W(3) + std::string{2, 3} + std::string{0x18, 0} + B::W(0) + B::W(0) + B::W(0) + B::W(1);
  TBiff b = OneSheet([&](TBiff& s) {
    s.Raw(0x0006, formula(2, 2, 1)).Raw(0x0236, table).Raw(0x0006, formula(2, 3, 2));
    s.Raw(0x0006, formula(3, 2, 3)).Raw(0x0006, formula(3, 3, 4));
  });
  TReadWriteBook rw;
  TMemoryStream in;
  in.LoadFromBytes(b.File());
  rw.Container->LoadFromStream(&in);
  rw.Book.AfterRead();
  TXLSCellMMU& cells = rw.Manager.Worksheets().GetItems(0)->Cells();
  TXLSCellItem item;
  ASSERT_TRUE(cells.FindCell(2, 2, item));
  cells.LoadFormula(item);
  const TXLSFormulaHelper& h = cells.FormulaHelper();
  EXPECT_EQ(h.FormulaType, xcftDataTable);
  EXPECT_EQ(h.DataTableOptions, TXLSFormulaHelper::Dt2D | TXLSFormulaHelper::DtDel1);
  EXPECT_EQ(h.GetR1(), "A1");
  EXPECT_EQ(h.GetR2(), "B1");
  EXPECT_FALSE(h.Options & TXLSFormulaHelper::OptCa);

  TMemoryStream out;
  rw.Container->SaveToStream(&out);
  const std::vector<TRawRecord> records = StreamRecords(std::string(out.View()));
  const int first = CellRecord(records, 0x0006, 2, 2);
  ASSERT_GE(first, 0);
  EXPECT_EQ(records[first + 1].Id, 0x0236);
  EXPECT_EQ(records[first + 1].Data, table);
  for (const auto& [row, col] : {std::pair{2, 3}, std::pair{3, 2}, std::pair{3, 3}}) {
    const int i = CellRecord(records, 0x0006, row, col);
    ASSERT_GE(i, 0) << row << "," << col;
    EXPECT_EQ(records[i].Data.substr(20), B::W(5) + tbl) << row << "," << col;
    EXPECT_NE(records[i + 1].Id, 0x0236) << row << "," << col;
  }
}

// Names of functions BIFF8 does not know (a newer Excel function, a VBA
// function) keep every option bit, so the formulas calling them still work.
TEST(BIFFReadWrite, FunctionNamesKeepTheirOptions) {
  REQUIRE_XLRD();
  TShapeBook book("function-names.xls");
  TWbDefinedNames& names = book.Manager.Workbook().DefinedNames();
  ASSERT_EQ(names.Count(), 2);
  const TWbDefinedName& newer = *names.GetItems(0);
  EXPECT_EQ(newer.GetName(), "_xlfn.IFNA");
  EXPECT_TRUE(newer.Hidden && newer.Function && newer.VbProcedure && newer.Command);
  EXPECT_EQ(names.GetItems(1)->FunctionGroupId, 14u);

  auto options = [](const std::string& file) {
    std::vector<uint16_t> out;
    for (const TRawRecord& r : FileRecords(file))
      if (r.Id == 0x0018) out.push_back(r.Word(0));
    return out;
  };
  const std::string target = book.Rewrite();
  EXPECT_EQ(options(book.Source), (std::vector<uint16_t>{0x000F, 0x000E | 14 << 6}));
  EXPECT_EQ(options(target), options(book.Source));
  EXPECT_EQ(XlrdDump(target), XlrdDump(book.Source));
}

// The values of an array constant follow the formula's tokens: in a NAME
// record before the name's texts, in a SHRFMLA after the shared tokens. They
// are read with the tokens and written back after them, so the name still
// holds {1,2,3} and each cell of the shared formula its {4,5}.
TEST(BIFFReadWrite, ArrayConstantsOfNamesAndSharedFormulasAreKept) {
  REQUIRE_XLRD();
  TShapeBook book("named-arrays.xls");
  TWbDefinedNames& names = book.Manager.Workbook().DefinedNames();
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names.GetItems(1)->GetName(), "n_described");
  EXPECT_EQ(names.GetItems(1)->Description, "Two constants");

  // Each NAME record from its formula on (the name's own text may be
  // written in 16-bit characters).
  auto nameRecords = [](const std::string& file) {
    std::vector<std::string> out;
    for (const TRawRecord& r : FileRecords(file))
      if (r.Id == 0x0018 && r.Data.size() > 15)
        out.push_back(r.Data.substr(15 + static_cast<uint8_t>(r.Data[3]) * ((r.Data[14] & 1) ? 2 : 1)));
    return out;
  };
  const std::string target = book.Rewrite();
  ASSERT_EQ(nameRecords(book.Source).size(), 2u);
  EXPECT_EQ(nameRecords(target), nameRecords(book.Source));
  const std::string script = "/usr/bin/python3 '" XLS_TEST_DIR "/xlrd_names.py' '";
  EXPECT_EQ(CommandOutput(script + target + "' --flags"), CommandOutput(script + book.Source + "' --flags"));

  // {4,5}: one row of two numbers.
  const std::string one(1, '\x01');
  const std::string values = one + B::W(0) + one + B::D(4.0) + one + B::D(5.0);
  const std::vector<TRawRecord> records = FileRecords(target);
  for (int row : {0, 1}) {
    const int i = CellRecord(records, 0x0006, row, 2);
    ASSERT_GE(i, 0) << row;
    const std::string& data = records[static_cast<std::size_t>(i)].Data;
    ASSERT_GT(data.size(), 22u + values.size()) << row;
    EXPECT_EQ(data.substr(data.size() - values.size()), values) << row;
    EXPECT_EQ(22u + records[static_cast<std::size_t>(i)].Word(20) + values.size(), data.size()) << row;
  }
  EXPECT_EQ(XlrdDump(target), XlrdDump(book.Source));
}

// Records shorter or odder than the format describes them, which Excel and
// LibreOffice open: read as they read them, and written back whole.
TEST(BIFFReadWrite, OddRecordsOfValidFilesAreRead) {
  REQUIRE_XLRD();
  struct {
    const char* File;
    bool XlrdReadsIt;
    std::function<void(TShapeBook&)> Check;
  } cases[] = {
      {"header-two-bytes.xls", true,
       [](TShapeBook& b) { EXPECT_EQ(b.Manager.Worksheets().GetItems(0)->HeaderFooter.OddHeader, ""); }},
      {"feat-header-short.xls", true,
       [](TShapeBook& b) {
         const std::vector<uint16_t> ids = StoredIds(b.Container->Sheets().GetSheet(0)->Records());
         EXPECT_NE(std::find(ids.begin(), ids.end(), 0x0867), ids.end());
         const std::string target = b.Rewrite();
         std::vector<std::string> before, after;
         for (const TRawRecord& r : FileRecords(b.Source)) if (r.Id == 0x0867) before.push_back(r.Data);
         for (const TRawRecord& r : FileRecords(target)) if (r.Id == 0x0867) after.push_back(r.Data);
         EXPECT_EQ(before.size(), 1u);
         EXPECT_EQ(after, before);
       }},
      {"format-short.xls", true,
       [](TShapeBook& b) {
         TWbNumberFormats& formats = b.Manager.StyleSheet().NumberFormats();
         EXPECT_EQ(formats.GetItems(200)->GetValue(), "");
         EXPECT_EQ(formats.GetItems(201)->GetValue(), "0.0");
       }},
      {"string-result-continued.xls", true, {}},
      {"xf-format-65535.xls", true,
       [](TShapeBook& b) {
         TWbXFs& xfs = b.Manager.StyleSheet().XFs();
         EXPECT_EQ(xfs.GetItems(xfs.Count() - 1)->GetNumberFormat(), b.Manager.StyleSheet().NumberFormats().GetItems(0));
       }},
      {"sst-count-too-high.xls", false, {}},
      {"sst-continue-option-only.xls", true, {}},
      {"biff8-book-empty-records.xls", true,
       [](TShapeBook& b) {
         for (const TRawRecord& r : FileRecords(b.Rewrite())) EXPECT_NE(r.Id, 0x0000);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    std::unique_ptr<TShapeBook> book;
    EXPECT_EQ(ErrorOf([&] { book = std::make_unique<TShapeBook>(c.File); }), "(no error)");
    if (!book) continue;
    const std::string read = DumpModel(book->Manager);
    if (c.XlrdReadsIt) {
      EXPECT_EQ(read, XlrdDump(book->Source));
    }
    if (c.Check) c.Check(*book);
    const std::string target = book->Rewrite();
    EXPECT_EQ(XlrdDump(target), read);
    EXPECT_EQ(OwnDump(target), read);
  }
  // BIFF5's WINDOW2 has 10 bytes (BIFF5 workbooks are read, not written).
  TReadModel biff5;
  ASSERT_EQ(ErrorOf([&] { biff5.ReadFile(ShapeDir + "/biff5-window2.xls"); }), "(no error)");
  const TWbSheetView& view = *Sheet(biff5).SheetViews().GetItems(0);
  EXPECT_TRUE(view.ShowGridLines && view.ShowZeros && view.TabSelected);
  EXPECT_EQ(DumpModel(biff5.Manager), XlrdDump(ShapeDir + "/biff5-window2.xls"));
  // An empty BIFF5 LABEL ends after its character count.
  TReadModel emptyLabel;
  ASSERT_EQ(ErrorOf([&] { emptyLabel.ReadFile(ShapeDir + "/biff5-label-empty.xls"); }), "(no error)");
  const std::string cells = DumpModel(emptyLabel.Manager);
  EXPECT_NE(cells.find("\n1|1|s:\n"), std::string::npos) << cells;
  EXPECT_EQ(cells, XlrdDump(ShapeDir + "/biff5-label-empty.xls"));
}

// A "Workbook" stream that holds a worksheet substream and nothing else (no
// globals, texts in LABEL records, cells naming cell formats that are not
// there) is read as a workbook of one sheet named as xlrd names such a sheet,
// its cells in the default format. Saved, it is a whole workbook that xlrd
// reads with those cells and LibreOffice with the cells it reads in the
// original.
TEST(BIFFReadWrite, BareWorksheetStreamIsReadAsAWorkbookOfOneSheet) {
  REQUIRE_XLRD();
  std::unique_ptr<TShapeBook> book;
  ASSERT_EQ(ErrorOf([&] { book = std::make_unique<TShapeBook>("bare-worksheet.xls"); }), "(no error)");
  const std::string read = DumpModel(book->Manager);
  EXPECT_EQ(read,
            "sheet|Sheet 1|0\n0|0|s:name\n0|1|n:2.5\n1|0|s:Gr\xC3\xBC\xC3\x9F" "e\n1|1|s:\n2|0|b:1\n2|1|n:12345678\n");
  const std::string target = book->Rewrite();
  EXPECT_EQ(XlrdDump(target), read);
  EXPECT_EQ(OwnDump(target), read);
  const std::vector<TRawRecord> records = FileRecords(target);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].Word(2), 0x0005);  // the globals come first
  const int number = CellRecord(records, 0x027E, 0, 1);
  ASSERT_GE(number, 0);
  EXPECT_EQ(records[static_cast<std::size_t>(number)].Word(4), 15);

  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl, shutil, sys; sys.exit(shutil.which(\"soffice\") is None)'",
               "LibreOffice with Python's openpyxl");
  // The cells of the first sheet as LibreOffice reads them, values and formulas.
  auto libreOfficeCells = [](const std::string& file) {
    const std::string dir = std::filesystem::path(file).parent_path().string();
    const std::string converted = dir + "/lo/" + std::filesystem::path(file).stem().string() + ".xlsx";
    if (std::system(("cd '" + dir + "' && " + Soffice() + " --headless --convert-to xlsx --outdir '" + dir +
                     "/lo' '" + file + "' >/dev/null 2>&1")
                        .c_str()) != 0)
      return std::string("(soffice failed)");
    return CommandOutput("/usr/bin/python3 -c \"import openpyxl; s = openpyxl.load_workbook('" + converted +
                         "').worksheets[0]; print([[c.value for c in r] for r in s.iter_rows()])\" 2>&1");
  };
  const std::string source = MakeTestDir("bare-worksheet") + "/bare-worksheet.xls";
  std::filesystem::copy_file(book->Source, source);
  const std::string cells = libreOfficeCells(source);
  EXPECT_EQ(cells, "[['name', 2.5], ['Gr\xC3\xBC\xC3\x9F" "e', '=B1*2'], ['=TRUE()', 12345678]]\n");
  EXPECT_EQ(libreOfficeCells(target), cells);
}

// Bare worksheet streams outside a compound file in shapes of other
// writers: a BIFF8 sheet whose DIMENSIONS has BIFF5's 10 bytes, and a sheet
// under a 6-byte BOF of version 0 with the number and cell formats of BIFF2
// to 4. Each copy is a BIFF8 workbook whose sheet holds no record of those
// versions, its cells in the number formats the file gave them; LibreOffice
// shows the copy's values as it shows the original's.
TEST(BIFFReadWrite, BareWorksheetStreamsOfOtherWritersAreWrittenAsBIFF8) {
  auto label = [](int row, int col, int xf, const std::string& text) {
    return B::W(row) + B::W(col) + B::W(xf) + B::W(static_cast<uint16_t>(text.size())) + text;
  };
  TBiff dimensions;
  dimensions.BOF(0x10).Raw(0x0200, B::W(0) + B::W(2) + B::W(0) + B::W(2) + B::W(0));
  dimensions.Raw(0x0204, B::W(0) + B::W(0) + B::W(0) + B::W(5) + std::string(1, '\0') + "short");
  dimensions.Number(0, 1, 7).Number(1, 1, 8).EOF_();
  TBiff old;
  old.Raw(0x0809, B::W(0) + B::W(0x10) + B::W(0));
  old.Raw(0x001E, std::string(1, '\4') + "00.0");
  old.Raw(0x041E, B::W(0) + std::string(1, '\7') + "0000.00");
  // Cell formats 0 and 1 of number formats 0 and 1 (the FORMAT records in their order).
  for (char format : {'\0', '\1'}) old.Raw(0x0443, std::string(1, '\0') + std::string(1, format) + std::string(10, '\0'));
  old.Raw(0x0200, B::W(0) + B::W(2) + B::W(0) + B::W(2) + B::W(0));
  old.Raw(0x0204, label(0, 0, 0, "BIFF3-5")).Raw(0x0203, B::W(0) + B::W(1) + B::W(0) + B::D(1234.5678));
  old.Raw(0x0203, B::W(1) + B::W(1) + B::W(1) + B::D(8765.4321)).EOF_();
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Cells;  // as our reader reads them
  } cases[] = {
      {"dimensions-10", dimensions.Data(), "sheet|Sheet 1|0\n0|0|s:short\n0|1|n:7\n1|1|n:8\n"},
      {"bof-version-0", old.Data(), "sheet|Sheet 1|0\n0|0|s:BIFF3-5\n0|1|n:1234.5678\n1|1|n:8765.4321\n"},
  };
  const std::string dir = MakeTestDir("bare-streams");
  std::vector<std::string> files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string source = dir + "/" + c.Name + ".xls", target = dir + "/" + c.Name + "-copy.xls";
    std::ofstream(source, std::ios::binary) << c.Bytes;
    files.insert(files.end(), {source, target});
    TReadWriteBook rw;
    const std::string error = ErrorOf([&] { rw.Load(source); });
    EXPECT_EQ(error, "(no error)");
    if (error != "(no error)") continue;
    EXPECT_EQ(DumpModel(rw.Manager), c.Cells);
    rw.Save(target);
    EXPECT_EQ(OwnDump(target), c.Cells);
    const std::vector<TRawRecord> records = FileRecords(target);
    int sheetBOFs = 0;
    for (const TRawRecord& r : records) {
      EXPECT_TRUE(r.Id != 0x001E && r.Id != 0x0443) << std::hex << r.Id;
      if (r.Id != 0x0809) continue;
      EXPECT_EQ(r.Data.size(), 16u);
      EXPECT_EQ(r.Word(0), 0x0600);
      sheetBOFs += r.Word(2) == 0x0010;
    }
    EXPECT_EQ(sheetBOFs, 1);
  }

  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl, shutil, sys; sys.exit(shutil.which(\"soffice\") is None)'",
               "LibreOffice with Python's openpyxl");
  std::string command = "cd '" + dir + "' && " + Soffice() + " --headless --convert-to xlsx --outdir '" + dir + "/lo'";
  for (const std::string& file : files) command += " '" + file + "'";
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0);
  // LibreOffice's cells of a converted file: values, or values and number formats.
  auto cells = [&](const std::string& name, bool formats) {
    return CommandOutput("/usr/bin/python3 -c \"import openpyxl; s = openpyxl.load_workbook('" + dir + "/lo/" + name +
                         ".xlsx').worksheets[0]; print([[(c.value, c.number_format) if " + (formats ? "1" : "0") +
                         " else c.value for c in r if c.value is not None] for r in s.iter_rows()])\" 2>&1");
  };
  for (const auto& c : cases) EXPECT_EQ(cells(std::string(c.Name) + "-copy", false), cells(c.Name, false)) << c.Name;
  EXPECT_EQ(cells("dimensions-10-copy", false), "[['short', 7], [8]]\n");
  // LibreOffice leaves the original's BIFF4 cell formats aside; the copy has them as BIFF8 ones.
  EXPECT_EQ(cells("bof-version-0-copy", true),
            "[[('BIFF3-5', '00.0'), (1234.5678, '00.0')], [(8765.4321, '0000.00')]]\n");
}

// A margin of 0 is a margin like any other: each one read is written back
// with its value, never left out for the default to take its place; so are
// the header and footer margins of SETUP.
TEST(BIFFReadWrite, ZeroMarginsAreWrittenBack) {
  const struct {
    uint16_t Id;
    double TWbPageMargins::*Field;
  } margins[] = {{0x0026, &TWbPageMargins::Left},
                 {0x0027, &TWbPageMargins::Right},
                 {0x0028, &TWbPageMargins::Top},
                 {0x0029, &TWbPageMargins::Bottom}};
  for (const auto& zero : margins) {
    SCOPED_TRACE("record " + std::to_string(zero.Id));
    TBiff b = OneSheet([&](TBiff& s) {
      for (const auto& m : margins) s.Raw(m.Id, B::D(m.Id == zero.Id ? 0.0 : 0.5));
      s.Raw(0x00A1, B::W(9) + B::W(100) + B::W(1) + B::W(1) + B::W(1) + B::W(0) + B::W(600) + B::W(600) + B::D(0) +
                        B::D(0) + B::W(1));
      s.Number(0, 0, 1);
    });
    const std::string dir = MakeTestDir("zero-margins");
    const std::string source = dir + "/source.xls", target = dir + "/target.xls";
    std::ofstream(source, std::ios::binary) << b.File();
    {
      TReadWriteBook rw;
      ASSERT_EQ(ErrorOf([&] { rw.Load(source); }), "(no error)");
      EXPECT_EQ(rw.Manager.Worksheets().GetItems(0)->PageMargins.*zero.Field, 0);
      rw.Save(target);
    }
    std::map<uint16_t, std::string> written;
    std::string setup;
    for (const TRawRecord& r : FileRecords(target)) {
      if (r.Id >= 0x0026 && r.Id <= 0x0029) written[r.Id] = r.Data;
      if (r.Id == 0x00A1) setup = r.Data;
    }
    for (const auto& m : margins) EXPECT_EQ(written[m.Id], B::D(m.Id == zero.Id ? 0.0 : 0.5)) << m.Id;
    ASSERT_EQ(setup.size(), 34u);
    EXPECT_EQ(setup.substr(16, 16), B::D(0) + B::D(0));
    TReadModel back;
    ASSERT_EQ(ErrorOf([&] { back.ReadFile(target); }), "(no error)");
    const TWbPageMargins& read = Sheet(back).PageMargins;
    for (const auto& m : margins) EXPECT_EQ(read.*m.Field, m.Id == zero.Id ? 0.0 : 0.5) << m.Id;
    EXPECT_EQ(read.Header, 0);
    EXPECT_EQ(read.Footer, 0);
  }
}

// Manual page breaks come back where they stood: the first row or column
// of the new page and the span, as read; LibreOffice sees the copy's breaks
// where it sees the original's.
TEST(BIFFReadWrite, PageBreaksStayWhereTheyStood) {
  auto breaks = [](std::initializer_list<std::array<uint16_t, 3>> list) {
    std::string data = B::W(static_cast<uint16_t>(list.size()));
    for (const auto& b : list) data += B::W(b[0]) + B::W(b[1]) + B::W(b[2]);
    return data;
  };
  const std::string rows = breaks({{5, 0, 255}, {9, 0, 255}}), cols = breaks({{3, 0, 65535}});
  const std::string dir = MakeTestDir("page-breaks");
  const std::string source = dir + "/source.xls", target = dir + "/target.xls";
  std::ofstream(source, std::ios::binary) << OneSheet([&](TBiff& s) {
                                               s.Raw(0x001B, rows).Raw(0x001A, cols);
                                               s.Number(0, 0, 1);
                                             }).File();
  {
    TReadWriteBook rw;
    ASSERT_EQ(ErrorOf([&] { rw.Load(source); }), "(no error)");
    const TWbDataWorksheet& sheet = *rw.Manager.Worksheets().GetItems(0);
    ASSERT_EQ(sheet.RowBreaks.Count(), 2);
    ASSERT_EQ(sheet.ColBreaks.Count(), 1);
    const TWbBreak& first = *sheet.RowBreaks.GetItems(0);
    EXPECT_EQ(std::vector<uint32_t>({first.Id, first.Min, first.Max}), std::vector<uint32_t>({5, 0, 255}));
    EXPECT_TRUE(first.Man);
    rw.Save(target);
  }
  std::map<uint16_t, std::string> written;
  for (const TRawRecord& r : FileRecords(target))
    if (r.Id == 0x001A || r.Id == 0x001B) written[r.Id] = r.Data;
  EXPECT_EQ(written[0x001B], rows);
  EXPECT_EQ(written[0x001A], cols);

  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl, shutil, sys; sys.exit(shutil.which(\"soffice\") is None)'",
               "LibreOffice with Python's openpyxl");
  const std::string lo = dir + "/lo";
  ASSERT_EQ(std::system(("cd '" + dir + "' && " + Soffice() + " --headless --convert-to xlsx --outdir '" + lo + "' '" +
                         target + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  // The rows and columns before which LibreOffice breaks the pages, 1-based.
  EXPECT_EQ(CommandOutput("/usr/bin/python3 -c \"import openpyxl; s = openpyxl.load_workbook('" + lo +
                          "/target.xlsx').worksheets[0]; print([b.id + 1 for b in s.row_breaks.brk], "
                          "[b.id + 1 for b in s.col_breaks.brk])\" 2>&1"),
            "[6, 10] [4]\n");
}

// ---------------------------------------------------------------------------
// Workbooks that load in shapes whose copy with an added sheet went wrong
// (tests/data/xls, made by make_added_sheet_fixtures.py there): a sheet of
// numbers and texts is added through the Excel destination's writer, and the
// copy must read back whole, by xlrd and by our own reader.

namespace {

// The fixture copied into a test folder of its own.
std::string CopyShape(const std::string& name) {
  static int n = 0;
  const std::string file = MakeTestDir("added-sheet-" + std::to_string(n++)) + "/" + name;
  std::string bytes;
  EXPECT_EQ(UFileIO::ReadFileBytes(ShapeDir + "/" + name, bytes), 0) << name;
  EXPECT_EQ(UFileIO::ReplaceFileBytes(file, bytes), 0);
  return file;
}

// The sheet "Added" put into the workbook as an export into an existing
// file puts it: a header row, then numbers and texts.
void AddSheetThroughTheExport(const std::string& file) {
  TDirectExcelWriter writer;
  writer.SetFileName(file);
  writer.FieldNames = {"ID", "NAME"};
  writer.SourceColumns = writer.FieldNames;
  writer.FieldTypes = {{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString}};
  writer.SetSheetName("Added");
  writer.SetSaveType("");
  writer.BeforeWork();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(writer.SetNumber(0, 100 + i, true));
    writer.SetValue(1, "added " + std::to_string(i));
    writer.Write();
  }
  writer.AfterWork();
}

// What xlrd_dump.py prints of the sheet "Added" at that position.
std::string AddedSheetDump(int position) {
  std::string out = "sheet|Added|" + std::to_string(position) + "\n0|0|s:ID\n0|1|s:NAME\n";
  for (int i = 0; i < 3; ++i)
    out += std::to_string(i + 1) + "|0|n:" + std::to_string(100 + i) + "\n" + std::to_string(i + 1) +
           "|1|s:added " + std::to_string(i) + "\n";
  return out;
}

// The first line where two dumps differ, with its number, or "" when they
// are the same: the dumps of these workbooks run to hundreds of lines.
std::string FirstDifference(const std::string& got, const std::string& expected) {
  std::istringstream a(got), b(expected);
  std::string x, y;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, x)), moreB = static_cast<bool>(std::getline(b, y));
    if (!moreA && !moreB) return "";
    if (!moreA) x = "(end)";
    if (!moreB) y = "(end)";
    if (x != y || !moreA || !moreB) return "line " + std::to_string(line) + ": " + x + "\nexpected: " + y;
  }
}

} // namespace

// A workbook that loads gets a sheet through the export, and the copy holds
// every sheet it had with its cells and the added one whole: a chart whose
// substream ends with the stream (embedded at the end of the last sheet, or
// a chart sheet), a BIFF8 style table of fewer than the 16 XFs the format
// asks for (the added cells take the default XF 15), globals that end before
// their EOF with no sheet after them (the added texts need the SST).
TEST(BIFFReadWrite, AnAddedSheetReadsBackWholeFromWorkbooksCutOrSparse) {
  REQUIRE_XLRD();
  const struct {
    const char* File;
    int Sheets;  // the worksheets the file has, before the added one
  } cases[] = {
      {"chart-cut-embedded.xls", 2},
      {"chart-cut-sheet.xls", 2},
      {"few-xfs.xls", 1},
      {"globals-cut.xls", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string file = CopyShape(c.File);
    std::string read;
    ASSERT_EQ(ErrorOf([&] { read = OwnDump(file); }), "(no error)");
    const std::string error = ErrorOf([&] { AddSheetThroughTheExport(file); });
    EXPECT_EQ(error, "(no error)");
    if (error != "(no error)") continue;
    const std::string expected = read + AddedSheetDump(c.Sheets);
    EXPECT_EQ(FirstDifference(XlrdDump(file), expected), "");
    std::string back;
    EXPECT_EQ(ErrorOf([&] { back = OwnDump(file); }), "(no error)");
    EXPECT_EQ(FirstDifference(back, expected), "");
  }
}

namespace {

// The records of the globals, and of the worksheet at that position (0 is
// the first), of a stream's records.
std::vector<TRawRecord> Substream(const std::vector<TRawRecord>& records, int sheet) {
  std::vector<TRawRecord> out;
  int index = -1, depth = 0;
  for (const TRawRecord& r : records) {
    if (r.Id == 0x0809 && depth++ == 0) ++index;
    if (index == sheet + 1 && depth > 0) out.push_back(r);
    if (r.Id == 0x000A) --depth;
  }
  return out;
}

// The ids of those records that are one of the given ids, each run of one id
// counted once: the order the records stand in, whatever their number.
std::vector<uint16_t> Order(const std::vector<TRawRecord>& records, const std::vector<uint16_t>& ids) {
  std::vector<uint16_t> out;
  for (const TRawRecord& r : records)
    if (std::find(ids.begin(), ids.end(), r.Id) != ids.end() && (out.empty() || out.back() != r.Id))
      out.push_back(r.Id);
  return out;
}

uint16_t WordAt(const std::string& data, std::size_t at) { return TRawRecord{0, data}.Word(at); }

std::vector<std::string> DataOf(const std::vector<TRawRecord>& records, uint16_t id) {
  std::vector<std::string> out;
  for (const TRawRecord& r : records)
    if (r.Id == id) out.push_back(r.Data);
  return out;
}

// The records of a sheet's custom views, USERSVIEWBEGIN to USERSVIEWEND, as
// "ID DATA" in hex.
std::vector<std::string> CustomViewBlocks(const std::vector<TRawRecord>& records) {
  std::vector<std::string> out;
  bool inside = false;
  for (const TRawRecord& r : records) {
    inside = inside || r.Id == 0x01AA;
    if (!inside) continue;
    char id[8];
    std::snprintf(id, sizeof id, "%04X ", r.Id);
    std::string line = id;
    for (const char c : r.Data) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<uint8_t>(c));
      line += hex;
    }
    out.push_back(line);
    inside = r.Id != 0x01AB;
  }
  return out;
}

} // namespace

// The records Excel 2007 and later add to an XLS workbook come back in a copy
// with a sheet added, each where it stood: the cell formats' extensions
// (newer colours, after the XF records, with the checksum of the XF records
// written), the styles' and the table styles' (after the STYLE records), the
// theme, the read-only recommendation (FILESHARING) and the workbook's
// calculation and compatibility settings. Some producers put the cell
// formats' extensions and the custom view after the shared strings: there
// they stay. xlrd and LibreOffice open the copy.
TEST(BIFFReadWrite, RecordsOfNewerExcelVersionsStayWhereTheyStood) {
  REQUIRE_XLRD();
  for (const char* shape : {"newer-excel-records.xls", "records-after-strings.xls"}) {
    SCOPED_TRACE(shape);
    const std::string file = CopyShape(shape);
    const std::vector<TRawRecord> source = FileRecords(file);
    std::string read;
    ASSERT_EQ(ErrorOf([&] { read = OwnDump(file); }), "(no error)");
    ASSERT_EQ(ErrorOf([&] { AddSheetThroughTheExport(file); }), "(no error)");
    const std::vector<TRawRecord> copy = FileRecords(file);
    const std::vector<TRawRecord> globalsBefore = Substream(source, -1), globals = Substream(copy, -1);

    const std::vector<uint16_t> kept = {0x005B, 0x087D, 0x088D, 0x0892, 0x088E, 0x01A9,
                                        0x089A, 0x08A3, 0x0863, 0x0896, 0x088C};
    for (const uint16_t id : kept) {
      SCOPED_TRACE(id);
      EXPECT_EQ(DataOf(globals, id).size(), 1u);
      EXPECT_EQ(DataOf(globals, id), DataOf(globalsBefore, id));
    }
    std::vector<uint16_t> landmarks = {0x005C, 0x0042, 0x00E0, 0x087C, 0x0293, 0x0085, 0x00FC, 0x000A};
    landmarks.insert(landmarks.end(), kept.begin(), kept.end());
    EXPECT_EQ(Order(globals, landmarks), Order(globalsBefore, landmarks));

    // Each sheet's settings of the custom view, after the sheet's window.
    for (const int sheet : {0, 1}) {
      SCOPED_TRACE(sheet);
      const std::vector<TRawRecord> records = Substream(copy, sheet);
      EXPECT_EQ(CustomViewBlocks(records), CustomViewBlocks(Substream(source, sheet)));
      EXPECT_EQ(Order(records, {0x023E, 0x01AA, 0x01AB, 0x000A}),
                (std::vector<uint16_t>{0x023E, 0x01AA, 0x01AB, 0x000A}));
    }

    // The extension names the XF of the cell it colours, and the checksum is
    // that of the XF records written.
    const std::vector<TRawRecord> data = Substream(copy, 0);
    const int cell = CellRecord(data, 0x00FD, 2, 0);
    ASSERT_GE(cell, 0);
    ASSERT_EQ(DataOf(globals, 0x087D).size(), 1u);
    EXPECT_EQ(WordAt(DataOf(globals, 0x087D)[0], 14), data[cell].Word(4));
    const std::vector<std::string> xfs = DataOf(globals, 0x00E0);
    uint32_t crc = 0;
    for (const std::string& xf : xfs)
      for (const char c : xf) {
        crc ^= static_cast<uint32_t>(static_cast<uint8_t>(c)) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0xAFu : crc << 1;
      }
    const std::vector<std::string> checksums = DataOf(globals, 0x087C);
    ASSERT_EQ(checksums.size(), 1u);
    EXPECT_EQ(checksums[0].substr(0, 14), DataOf(globalsBefore, 0x087C)[0].substr(0, 14));
    EXPECT_EQ(WordAt(checksums[0], 14), xfs.size());
    EXPECT_EQ(WordAt(checksums[0], 16) | WordAt(checksums[0], 18) << 16, crc);

    EXPECT_EQ(FirstDifference(XlrdDump(file), read + AddedSheetDump(2)), "");
    REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl, shutil, sys; sys.exit(shutil.which(\"soffice\") is None)'",
                 "LibreOffice with Python's openpyxl");
    const std::string dir = std::filesystem::path(file).parent_path().string();
    const std::string converted = dir + "/lo/" + std::filesystem::path(file).stem().string() + ".xlsx";
    ASSERT_EQ(std::system(("cd '" + dir + "' && " + Soffice() + " --headless "
                           "--convert-to xlsx --outdir '" + dir + "/lo' '" + file + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    // LibreOffice takes the cell's colour from the palette.
    EXPECT_EQ(CommandOutput("/usr/bin/python3 -c \"import openpyxl; s = openpyxl.load_workbook('" + converted +
                            "'); print(s['Data']['A3'].fill.fgColor.rgb, s['Added']['B2'].value)\""),
              "FFFFFF00 added 0\n");
  }
}

// Workbooks bloated with cell styles are common (copied sheets bring theirs
// along), and Excel writes each STYLE record with its extension (STYLEEXT)
// after it. A workbook of tens of thousands of them gets a sheet through the
// export in seconds, each extension still after its style.
TEST(BIFFReadWrite, ManyStylesWithTheirExtensionsCostWhatTheyHold) {
  constexpr int styles = 60000;
  const std::string file = CopyShape("newer-excel-records.xls");
  const std::string result = InBoundedChild(30, uint64_t{256} << 20, [&] {
    try {
      TXLSBook book;
      book.ReadFromFile(file);
      TBIFFContainer& container = *book.Biff();
      const int first = container.Styles().Count();
      for (int i = 0; i < styles; ++i) {
        const std::string name = "Style " + std::to_string(i);
        std::vector<uint8_t> style = {0, 0, static_cast<uint8_t>(name.size()), 0, 0};
        style.insert(style.end(), name.begin(), name.end());
        container.Styles().Add(style.data(), static_cast<int>(style.size()));
        // The extension's future-record header, flags, category and built-in data.
        std::vector<uint8_t> ext = {0x92, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        ext.push_back(static_cast<uint8_t>(i));
        container.StyleExtensions().Add(first + i, 0x0892, ext.data(), static_cast<int>(ext.size()));
      }
      book.WriteToFile(file);
      AddSheetThroughTheExport(file);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("written");
  });
  ASSERT_EQ(result, "written");
  // Each added style, then its extension, which ends with the low byte of its number.
  const std::vector<TRawRecord> globals = Substream(FileRecords(file), -1);
  int paired = 0;
  for (std::size_t i = 0; i + 1 < globals.size(); ++i)
    if (globals[i].Id == 0x0293 && globals[i].Data.find("Style " + std::to_string(paired)) == 5 &&
        globals[i + 1].Id == 0x0892 && static_cast<uint8_t>(globals[i + 1].Data.back()) == (paired & 0xFF))
      ++paired;
  EXPECT_EQ(paired, styles);
}

// A custom view names its active sheet and each sheet's settings name their
// sheet by tab id: with a sheet before them deleted those of the sheets left,
// worksheets and chart sheets, follow them to their new tabs. A view whose
// active sheet is deleted goes, with the settings of every sheet.
TEST(BIFFReadWrite, CustomViewsFollowTheirSheets) {
  const std::string source = ShapeDir + "/newer-excel-records.xls";
  const std::vector<TRawRecord> before = FileRecords(source);
  // The lines of USERSVIEWBEGIN (and of USERBVIEW, listed as one) with the
  // tab id at that offset set.
  auto withTab = [](std::vector<std::string> lines, int at, int tab) {
    for (std::string& line : lines) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "%02x%02x", tab & 0xFF, tab >> 8);
      if (line.starts_with("01AA")) line.replace(5 + 2 * at, 4, hex);
    }
    return lines;
  };
  // The USERBVIEW records of the globals, in the form of CustomViewBlocks.
  auto views = [](const std::vector<TRawRecord>& globals) {
    std::vector<TRawRecord> out;
    for (const TRawRecord& r : globals)
      if (r.Id == 0x01A9) out.push_back({0x01AA, r.Data});
    return CustomViewBlocks(out);
  };
  const std::vector<std::string> bookView = views(Substream(before, -1));
  ASSERT_EQ(bookView.size(), 1u);
  EXPECT_EQ(bookView[0].substr(13, 4), "0200");  // the tab of "After"

  const std::string dir = MakeTestDir("custom-views");
  {
    TXLSBook book;
    book.ReadFromFile(source);
    book.Delete(0, 1);
    book.WriteToFile(dir + "/data-deleted.xls");
  }
  const std::vector<TRawRecord> dataDeleted = FileRecords(dir + "/data-deleted.xls");
  EXPECT_EQ(views(Substream(dataDeleted, -1)), withTab(bookView, 4, 1));
  EXPECT_EQ(CustomViewBlocks(Substream(dataDeleted, 0)), withTab(CustomViewBlocks(Substream(before, 1)), 16, 1));

  {
    TXLSBook book;
    book.ReadFromFile(source);
    book.Delete(1, 1);
    book.WriteToFile(dir + "/after-deleted.xls");
  }
  const std::vector<TRawRecord> afterDeleted = FileRecords(dir + "/after-deleted.xls");
  EXPECT_EQ(views(Substream(afterDeleted, -1)), std::vector<std::string>());
  EXPECT_EQ(CustomViewBlocks(Substream(afterDeleted, 0)), std::vector<std::string>());
  EXPECT_EQ(CellRecord(Substream(afterDeleted, 0), 0x00FD, 2, 0) >= 0, true);

  // A chart sheet's settings of a view (its tab id of 4 bytes) follow it too.
  const std::string charted = ShapeDir + "/custom-view-chart-sheet.xls";
  const std::vector<std::string> chartView = views(Substream(FileRecords(charted), -1));
  ASSERT_EQ(chartView.size(), 1u);
  EXPECT_EQ(chartView[0].substr(13, 4), "0300");
  const std::vector<std::string> chartBlock = CustomViewBlocks(Substream(FileRecords(charted), 2));
  ASSERT_EQ(chartBlock.size(), 2u);
  EXPECT_EQ(chartBlock[0].substr(37, 8), "03000000");
  {
    TXLSBook book;
    book.ReadFromFile(charted);
    book.Delete(0, 1);
    book.WriteToFile(dir + "/chart-moved.xls");
  }
  const std::vector<TRawRecord> chartMoved = FileRecords(dir + "/chart-moved.xls");
  EXPECT_EQ(views(Substream(chartMoved, -1)), withTab(chartView, 4, 2));
  std::vector<std::string> movedBlock = chartBlock;
  movedBlock[0].replace(37, 8, "02000000");
  EXPECT_EQ(CustomViewBlocks(Substream(chartMoved, 1)), movedBlock);
}

// A custom view after the shared strings whose active sheet's id the TABID
// does not list (the TABID was written anew, the view kept) names no sheet
// the workbook had: it stays where it stood, as read, with each sheet's
// settings of it, in a copy saved as read and in one with a sheet deleted.
// Only the sheet a view does name takes the view with it (above).
TEST(BIFFReadWrite, CustomViewNamingNoListedSheetStays) {
  const std::string source = ShapeDir + "/custom-view-tab-not-listed.xls";
  const std::vector<TRawRecord> before = FileRecords(source);
  const std::vector<std::string> view = DataOf(Substream(before, -1), 0x01A9);
  ASSERT_EQ(view.size(), 1u);
  const std::vector<uint16_t> landmarks = {0x00FC, 0x01A9, 0x000A};
  ASSERT_EQ(Order(Substream(before, -1), landmarks), landmarks);
  const std::string dir = MakeTestDir("view-not-listed");
  {
    TXLSBook book;
    book.ReadFromFile(source);
    book.WriteToFile(dir + "/saved.xls");
  }
  const std::vector<TRawRecord> saved = FileRecords(dir + "/saved.xls");
  EXPECT_EQ(DataOf(Substream(saved, -1), 0x01A9), view);
  EXPECT_EQ(Order(Substream(saved, -1), landmarks), landmarks);
  for (const int sheet : {0, 1}) {
    SCOPED_TRACE(sheet);
    ASSERT_EQ(CustomViewBlocks(Substream(before, sheet)).size(), 3u);
    EXPECT_EQ(CustomViewBlocks(Substream(saved, sheet)), CustomViewBlocks(Substream(before, sheet)));
  }
  {
    TXLSBook book;
    book.ReadFromFile(source);
    book.Delete(0, 1);
    book.WriteToFile(dir + "/data-deleted.xls");
  }
  const std::vector<TRawRecord> dataDeleted = FileRecords(dir + "/data-deleted.xls");
  EXPECT_EQ(DataOf(Substream(dataDeleted, -1), 0x01A9), view);
  // The settings of "After", at its new tab.
  std::vector<std::string> block = CustomViewBlocks(Substream(before, 1));
  ASSERT_EQ(block[0].substr(37, 4), "0200");
  block[0].replace(37, 4, "0100");
  EXPECT_EQ(CustomViewBlocks(Substream(dataDeleted, 0)), block);
}

// Two sheet entries of one name, letter case aside, are refused as the second
// is read, whatever substreams follow: the copy would hold two sheets of one
// name, which no reader opens. A refused export leaves the file as it was.
TEST(BIFFReader, ASheetNameTakenTwiceIsRefusedAtItsEntry) {
  const std::string file = CopyShape("duplicate-sheet-name.xls");
  std::string before, after;
  ASSERT_EQ(UFileIO::ReadFileBytes(file, before), 0);
  const std::string error = ErrorOf([&] { AddSheetThroughTheExport(file); });
  EXPECT_TRUE(error.ends_with("Sheet name \"\xC3\xBC" "BERSICHT\" allready exists")) << error;
  ASSERT_EQ(UFileIO::ReadFileBytes(file, after), 0);
  EXPECT_TRUE(after == before);

  const struct {
    std::vector<std::pair<std::string, uint8_t>> Entries;  // name, sheet type
    int Substreams;                                        // worksheets after the globals
    const char* Refused;                                   // the name refused, or ""
  } cases[] = {
      {{{"Data", 0}, {"DATA", 0}}, 1, "DATA"},
      {{{"Data", 0}, {"Data", 0}}, 0, "Data"},
      {{{"Data", 0}, {"dAtA", 0}}, 2, "dAtA"},
      {{{"Data", 0}, {"Other", 0}, {"other", 0}}, 2, "other"},
      {{{"Data", 0}, {"DATA", 2}}, 1, "DATA"},  // a chart sheet's entry
      {{{"Data", 0}, {"Data2", 0}}, 1, ""},
  };
  for (const auto& c : cases) {
    TBiff b;
    b.BOF(5).Font("Arial").XF(0);
    for (const auto& [name, type] : c.Entries) b.BoundSheet(name, type);
    b.EOF_();
    for (int i = 0; i < c.Substreams; ++i) b.BOF(0x10).Number(0, 0, i).EOF_();
    TReadModel model;
    const std::string read = ErrorOf([&] { model.ReadBytes(b.File()); });
    if (*c.Refused) {
      EXPECT_TRUE(read.ends_with("Sheet name \"" + std::string(c.Refused) + "\" allready exists")) << read;
    } else {
      EXPECT_EQ(read, "(no error)");
    }
  }
}

// Sheet entries that give the position where one sheet's records start are
// refused at the second one: readers that go to each entry's position show
// that sheet under each name, while the records, read in their order, made
// the second an empty sheet, and so it was written back
// (shared-sheet-stream.xls, from make_shared_sheet_stream.py: three entries
// at one worksheet). A position where no sheet starts says nothing: the
// records are read in their order. A refused export leaves the file as it was.
TEST(BIFFReader, SheetEntriesThatShareOneSheetAreRefused) {
  const std::string file = CopyShape("shared-sheet-stream.xls");
  std::string before, after;
  ASSERT_EQ(UFileIO::ReadFileBytes(file, before), 0);
  const std::string error = ErrorOf([&] { AddSheetThroughTheExport(file); });
  EXPECT_TRUE(error.ends_with("The sheets \"Sheet1\" and \"Sheet2\" of \"" + file +
                              "\" share the records at stream position 977: each sheet needs records of its own"))
      << error;
  ASSERT_EQ(UFileIO::ReadFileBytes(file, after), 0);
  EXPECT_TRUE(after == before);

  constexpr int kGlobals = -1, kPastTheEnd = -2;
  const struct {
    const char* Name;
    std::vector<int> Positions;  // each entry's: a worksheet's (0 is the first), kGlobals or kPastTheEnd
    int Substreams;              // worksheets after the globals
    const char* Refused;         // the entries refused, or nullptr
  } cases[] = {
      {"two entries at one worksheet", {0, 0}, 2, "\"A\" and \"B\""},
      {"the third entry at the second's", {0, 1, 1}, 3, "\"B\" and \"C\""},
      {"one worksheet for three entries", {0, 0, 0}, 1, "\"A\" and \"B\""},
      {"a worksheet each", {0, 1}, 2, nullptr},
      {"entries at the globals", {kGlobals, kGlobals}, 2, nullptr},
      {"entries past the end", {kPastTheEnd, kPastTheEnd}, 2, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBiff b;
    b.BOF(5).Font("Arial").XF(0);
    std::vector<std::size_t> entries;  // where each entry's position is
    for (std::size_t i = 0; i < c.Positions.size(); ++i) {
      entries.push_back(b.Data().size() + 4);
      b.BoundSheet(std::string(1, static_cast<char>('A' + i)));
    }
    b.EOF_();
    std::vector<uint32_t> starts;
    for (int i = 0; i < c.Substreams; ++i) {
      starts.push_back(static_cast<uint32_t>(b.Data().size()));
      b.BOF(0x10).Number(0, 0, i).EOF_();
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const int p = c.Positions[i];
      const uint32_t position = p == kGlobals ? 0 : p == kPastTheEnd ? 0x7FFFFFF0 : starts[static_cast<std::size_t>(p)];
      b.Data().replace(entries[i], 4, TBiff::L(position));
    }
    TReadModel model;
    const std::string read = ErrorOf([&] { model.ReadBytes(b.File()); });
    if (c.Refused) {
      EXPECT_TRUE(read.ends_with("The sheets " + std::string(c.Refused) + " share the records at stream position " +
                                 std::to_string(starts[static_cast<std::size_t>(c.Positions.back())]) +
                                 ": each sheet needs records of its own"))
          << read;
    } else {
      ASSERT_EQ(read, "(no error)");
      EXPECT_EQ(DumpModel(model.Manager), "sheet|A|0\n0|0|n:0\nsheet|B|1\n0|0|n:1\n");
    }
  }
}

// ---------------------------------------------------------------------------
// Workbooks of very many sheets: what a sheet costs before cells arrive, and
// the limit on the sheet count.

namespace {
// Globals naming the sheets "Sheet1" .. and one empty substream each; the
// last sheet holds the number 7 in A1.
std::string ManySheetsFile(int count) {
  TBiff b;
  b.BOF(5).Font("Arial").XF(0);
  for (int i = 1; i <= count; ++i) b.BoundSheet("Sheet" + std::to_string(i));
  b.EOF_();
  for (int i = 1; i <= count; ++i) {
    b.BOF(0x10);
    if (i == count) b.Number(0, 0, 7);
    b.EOF_();
  }
  return b.File();
}
} // namespace

TEST(BIFFReader, ManyEmptySheetsLoadAndSaveInBoundedMemory) {
  constexpr int kSheets = 20000;
  const std::string file = ManySheetsFile(kSheets);
  std::string saved;
  {
    TReadModel model;
    const std::size_t before = HeapBytesInUse();
    model.ReadBytes(file);
    const std::size_t held = HeapBytesInUse() - before;
    ASSERT_EQ(model.Manager.Worksheets().Count(), kSheets);
    // An empty sheet keeps its settings and the BIFF sheet's default records,
    // no cell blocks: a few kilobytes (it was over 100), where a real workbook's sheet holds far more.
    EXPECT_LT(held / kSheets, 16u * 1024) << held << " bytes for " << kSheets << " sheets";
    EXPECT_EQ(model.Manager.Worksheets().GetItems(0)->Cells().BlockCount(), 0);
    TMemoryStream out;
    model.Container->SaveToStream(&out);
    saved = std::string(out.View());
  }
  TReadModel back;
  back.ReadBytes(saved);
  TWbDataWorksheets& sheets = back.Manager.Worksheets();
  ASSERT_EQ(sheets.Count(), kSheets);
  EXPECT_EQ(sheets.GetItems(12344)->Name, "Sheet12345");
  TXLSCellItem item;
  ASSERT_TRUE(sheets.GetItems(kSheets - 1)->Cells().FindCell(0, 0, item));
  EXPECT_EQ(TXLSCellMMU::GetFloat(item), 7);
  // Names are found without letter case, through the container as through the model.
  EXPECT_EQ(back.Container->Sheets().FindByName("sHEET20000"), back.Container->Sheets().GetSheet(kSheets - 1));
  EXPECT_EQ(sheets.Find("SHEET777"), 776);
  EXPECT_EQ(sheets.Find("Sheet20001"), -1);
}

TEST(BIFFReader, MoreSheetsThanAnyWorkbookHasAreRefused) {
  TBiff b;
  b.BOF(5).Font("Arial").XF(0);
  for (int i = 1; i <= XLS_MAX_SHEETS + 1; ++i) b.BoundSheet("S" + std::to_string(i));
  b.EOF_();
  TReadModel model;
  const std::string error = ErrorOf([&] { model.ReadBytes(b.File()); });
  EXPECT_NE(error.find("Too many sheets in the workbook: 65536, at most 65535 are allowed"), std::string::npos)
      << error;
  // The sheets up to the limit were named, not made.
  EXPECT_LE(model.Manager.Worksheets().Count(), XLS_MAX_SHEETS);

  // The limit itself is read.
  TBiff atLimit;
  atLimit.BOF(5).Font("Arial").XF(0);
  for (int i = 1; i <= XLS_MAX_SHEETS; ++i) atLimit.BoundSheet("S" + std::to_string(i));
  atLimit.EOF_();
  TReadModel ok;
  ok.ReadBytes(atLimit.File());
  EXPECT_EQ(ok.Manager.Worksheets().Count(), XLS_MAX_SHEETS);
}

// The BIFF sheet list refuses a name another sheet chose, letter case
// ignored, and forgets the names of sheets renamed or deleted.
TEST(BIFFReader, SheetNamesStayUniqueThroughRenameAndDelete) {
  TReadModel model;
  TBiff b = TBiff::Globals({"Alpha", "Beta", "Gamma"});
  b.BOF(0x10).EOF_().BOF(0x10).EOF_().BOF(0x10).EOF_();
  model.ReadBytes(b.File());
  TSheets& sheets = model.Container->Sheets();
  ASSERT_EQ(sheets.Count(), 3);
  EXPECT_EQ(ErrorOf([&] { sheets.GetSheet(0)->SetName("BETA"); }), "Sheet name \"BETA\" allready exists");
  sheets.GetSheet(2)->SetName("Äpfel");  // "Gamma" is free again
  EXPECT_EQ(ErrorOf([&] { sheets.GetSheet(1)->SetName("äPFEL"); }), "Sheet name \"äPFEL\" allready exists");
  sheets.GetSheet(1)->SetName("Gamma");  // "Beta" is free again
  sheets.GetSheet(0)->SetName("beta");
  sheets.GetSheet(0)->SetName("Alpha");
  sheets.GetSheet(1)->SetName("Beta");
  sheets.GetSheet(1)->SetName("beta");   // the same name in other letters changes nothing
  EXPECT_EQ(sheets.GetSheet(1)->GetName(), "Beta");
  sheets.Delete(1, false);
  sheets.GetSheet(0)->SetName("BETA");
  EXPECT_EQ(sheets.GetSheet(0)->GetName(), "BETA");
  EXPECT_EQ(ErrorOf([&] { sheets.GetSheet(1)->SetName("Beta"); }), "Sheet name \"Beta\" allready exists");
  sheets.GetSheet(1)->SetName("ALPHA");
  EXPECT_EQ(sheets.FindByName("alpha"), sheets.GetSheet(1));
}

// Conditional formats, validations and the autofilter go to their sheet with
// the CONTINUE and CONTINUEFRT12 records that carry on their data; a CONTINUE
// after any other record stays in the sheet's record list with it.
TEST(BIFFReader, FormatRecordsTakeTheirContinuations) {
  TReadModel model;
  model.ReadBytes(OneSheet([](TBiff& s) {
                    s.Rec(0x0874, {0}).Rec(0x009D, {2, 0}).Rec(0x009E, {1, 0, 0, 0}).Rec(0x003C, {1});
                    s.Rec(0x087E, {0x7E, 8}).Rec(0x087F, {0x7F, 8});
                    s.Rec(0x01B0, {1, 0}).Rec(0x01B1, {1}).Rec(0x003C, {2});
                    s.Rec(0x01B2, {0}).Rec(0x01BE, {3}).Rec(0x003C, {3}).Rec(0x003C, {4});
                    s.Rec(0x0866, {0x66, 8}).Rec(0x003C, {5});
                  }).File());
  TSheet& sheet = *model.Container->Sheets().GetSheet(0);
  EXPECT_EQ(StoredIds(sheet.AutoFilters()), (std::vector<uint16_t>{0x0874, 0x009D, 0x009E, 0x003C, 0x087E, 0x087F}));
  EXPECT_EQ(StoredIds(sheet.ConditionalFormats()), (std::vector<uint16_t>{0x01B0, 0x01B1, 0x003C}));
  EXPECT_EQ(StoredIds(sheet.Validations()), (std::vector<uint16_t>{0x01B2, 0x01BE, 0x003C, 0x003C}));
  EXPECT_EQ(sheet.Validations().GetItems(3)->Data, std::vector<uint8_t>{4});
  const std::vector<uint16_t> stored = StoredIds(sheet.Records());
  const auto picture = std::find(stored.begin(), stored.end(), 0x0866);
  ASSERT_NE(picture, stored.end());
  EXPECT_EQ(*(picture + 1), 0x003C);
  // A model whose factory makes no autofilter gets one from the reader; the
  // file names no filter range.
  const auto* filter = dynamic_cast<const TXLSAutofilter*>(Sheet(model).AutoFilter());
  ASSERT_NE(filter, nullptr);
  EXPECT_FALSE(filter->Ref.IsValid());
  ASSERT_EQ(filter->ColumnCount(), 1);
  EXPECT_EQ(filter->GetColumns(0)->ColId, 1);
}
