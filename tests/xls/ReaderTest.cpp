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
