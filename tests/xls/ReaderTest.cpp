// The BIFF reader over real files (checked against xlrd) and over small
// record streams built here to show one behaviour each.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BIFF_Container.h"
#include "BIFF_Reader.h"
#include "BIFF_Stream.h"
#include "BIFF_Template.h"
#include "BIFF_Utils.h"
#include "CompoundFile.h"
#include "TestSupport.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "WbManager.h"
#include "XLSCellMMU.h"
#include "XLSUtils.h"

namespace {

const std::string FixtureDir = XLS_TEST_DIR "/../data/fixtures/workbooks";

struct TModel {
  TModel() : Manager(&Factory, &Errors) {
    Manager.CreateObjects();
    Manager.Clear();
    RegisterBIFFReader();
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
  TXLSErrorManager Errors;
  TXLSBaseClassFactory Factory;
  TWbManager Manager;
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

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string XlrdDump(const std::string& file) {
  return RunCommand("/usr/bin/python3 '" XLS_TEST_DIR "/xlrd_dump.py' '" + file + "'");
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
    TModel model;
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

std::vector<uint16_t> Ids(const TBaseRecordStorage& storage) {
  std::vector<uint16_t> ids;
  for (int i = 0; i < storage.Count(); ++i)
    if (const TBIFFRecord* r = storage.GetItems(i)) ids.push_back(r->Id);
  return ids;
}

} // namespace

TEST(BIFFReader, TemplateLeavesTheDocumentedRecordLists) {
  TModel model;
  model.ReadBytes(EmptyWorkbookTemplate());
  TRecordStorageGlobals& globals = model.Container->Globals();
  EXPECT_EQ(Ids(globals), (std::vector<uint16_t>{0x0809, 0x00E1, 0x00C1, 0x00E2, 0x005C, 0x0042, 0x0161, 0x013D,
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
  EXPECT_EQ(Ids(sheet->Records()),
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
      << "run xls_template_gen > xls/BIFF_TemplateData.cpp";
  EXPECT_EQ(EmptyWorkbookTemplate().size(), 13824u);
}

TEST(BIFFReader, TemplatePropertySetsReadByOlefile) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import olefile'", "Python's olefile");
  const std::string file = MakeTestDir("template") + "/template.xls";
  std::ofstream(file, std::ios::binary) << EmptyWorkbookTemplate();
  const std::string out = RunCommand("/usr/bin/python3 '" XLS_TEST_DIR "/template_props.py' '" + file + "'");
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
  TModel model;
  EXPECT_EQ(ErrorOf([&] { model.ReadFile(FixtureDir + "/sheetjs-biff2.xls"); }), "Can not read Excel 2.1/3.0 files");
  // A BIFF3 worksheet file (BOF $0209) as well.
  TBiff b;
  b.Raw(0x0209, TBiff::W(0) + TBiff::W(0x10)).EOF_();
  const std::string file = MakeTestDir("biff3") + "/biff3.xls";
  std::ofstream(file, std::ios::binary) << b.Data();
  EXPECT_EQ(ErrorOf([&] { model.ReadFile(file); }), "Can not read Excel 2.1/3.0 files");
}
