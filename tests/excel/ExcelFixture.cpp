#include "ExcelFixture.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "TestSupport.h"
#include "UDirectExcelWriter.h"
#include "UExcelExportOptions.h"
#include "UFileIO.h"
#include "UFormatSettings.h"
#include "UTableStruct.h"
#include "WbDataWorksheet.h"
#include "WbManager.h"
#include "XLSCellMMU.h"

std::string Bytes(const std::string& file) {
  std::string bytes;
  UFileIO::ReadFileBytes(file, bytes);
  return bytes;
}

std::string Fixture(const std::string& name) { return std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/" + name; }

namespace {
const std::string Signature("PK\x03\x04\n", 5);

std::string Serialise(const std::vector<TFakeSheet>& sheets) {
  std::string out = Signature;
  for (const TFakeSheet& s : sheets) {
    out += "S\t" + s.Name + "\n";
    if (s.StoredLastRow != -2) out += "D\t" + std::to_string(s.StoredLastRow) + "\n";
    for (const TFakeCell& c : s.Cells)
      out += "C\t" + std::to_string(c.Col) + "\t" + std::to_string(c.Row) + "\t" + (c.Number ? "N" : "T") + "\t" +
             c.Text + "\n";
  }
  return out;
}

std::vector<TFakeSheet> Parse(const std::string& bytes) {
  if (bytes.compare(0, Signature.size(), Signature) != 0) throw Exception("not a fake workbook");
  std::vector<TFakeSheet> sheets;
  std::istringstream in(bytes.substr(Signature.size()));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
      const std::size_t tab = line.find('\t', start);
      if (tab == std::string::npos) break;
      f.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    f.push_back(line.substr(start));
    if (f[0] == "S") sheets.push_back({f[1], {}});
    else if (f[0] == "D") sheets.back().StoredLastRow = std::stoi(f[1]);
    else if (f[0] == "C") sheets.back().Cells.push_back({std::stoi(f[1]), std::stoi(f[2]), f[3] == "N", f[4]});
  }
  return sheets;
}

void FakeRead(TWbManager& manager, TStream& stream) {
  std::string bytes(static_cast<std::size_t>(stream.GetSize() - stream.GetPosition()), '\0');
  stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  for (const TFakeSheet& s : Parse(bytes)) {
    TWbDataWorksheet* sheet = manager.Worksheets().Add(manager.Worksheets().NewSheetId());
    sheet->SetName(s.Name);
    for (const TFakeCell& c : s.Cells) {
      if (c.Number) sheet->Cells().UpdateFloat(c.Col, c.Row, 0, StrToFloat(c.Text));
      else sheet->Cells().UpdateString(c.Col, c.Row, 0, c.Text);
    }
    if (s.StoredLastRow != -2) sheet->Cells().Dimension().Row2 = s.StoredLastRow;
  }
}

std::vector<TFakeSheet> FromModel(TWbManager& manager) {
  std::vector<TFakeSheet> sheets;
  for (int i = 0; i < manager.Worksheets().Count(); ++i) {
    TWbDataWorksheet* ws = manager.Worksheets().GetItems(i);
    TFakeSheet s{ws->Name, {}};
    TXLSCellMMU& cells = ws->Cells();
    cells.BeginIterate(0);
    while (cells.NextCell()) {
      const TXLSCellItem& item = cells.IterItem();
      const TXLSCellType type = TXLSCellMMU::CellTypeOf(item);
      if (type == xctFloat)
        s.Cells.push_back({cells.IterCol(), cells.IterRow(), true, FloatToStr(TXLSCellMMU::GetFloat(item))});
      else if (type == xctString)
        s.Cells.push_back({cells.IterCol(), cells.IterRow(), false, cells.GetString(item)});
    }
    sheets.push_back(std::move(s));
  }
  return sheets;
}
} // namespace

void WriteFakeBook(const std::string& fileName, const std::vector<TFakeSheet>& sheets) {
  if (UFileIO::ReplaceFileBytes(fileName, Serialise(sheets))) throw Exception("cannot write " + fileName);
}

std::vector<TFakeSheet> ReadFakeBook(const std::string& fileName) {
  std::string bytes;
  if (UFileIO::ReadFileBytes(fileName, bytes)) throw Exception("cannot read " + fileName);
  return Parse(bytes);
}

std::vector<std::string> FakeSheetNames(const std::string& fileName) {
  std::vector<std::string> names;
  for (const TFakeSheet& s : ReadFakeBook(fileName)) names.push_back(s.Name);
  return names;
}

std::vector<std::vector<std::string>> FakeRows(const std::string& fileName, const std::string& sheet) {
  std::vector<std::vector<std::string>> rows;
  for (const TFakeSheet& s : ReadFakeBook(fileName)) {
    if (s.Name != sheet) continue;
    for (const TFakeCell& c : s.Cells) {
      if (rows.size() <= static_cast<std::size_t>(c.Row)) rows.resize(static_cast<std::size_t>(c.Row) + 1);
      auto& row = rows[static_cast<std::size_t>(c.Row)];
      if (row.size() <= static_cast<std::size_t>(c.Col)) row.resize(static_cast<std::size_t>(c.Col) + 1);
      row[static_cast<std::size_t>(c.Col)] = c.Number ? "n:" + c.Text : c.Text;
    }
  }
  return rows;
}

void FakeFormat::SetUp() {
  FSaved = XLSBookFormats();
  XLSBookFormats().ReadXLSX = FakeRead;
  XLSBookFormats().WriteXLSXFile = [](TWbManager& manager, TXLSFormulaHandler*, const std::string& fileName,
                                      TXLSRowsAhead*) {
    WriteFakeBook(fileName, FromModel(manager));
  };
  Dir = MakeTestDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
}

void FakeFormat::TearDown() { XLSBookFormats() = FSaved; }

namespace {
bool ReaderNumber(const std::string& text, double& value, bool& integer) {
  const char* end = text.data() + text.size();
  long long n = 0;
  // An integer column writes its canonical text ("-0" only comes of a double).
  if (auto r = std::from_chars(text.data(), end, n); r.ec == std::errc() && r.ptr == end && std::to_string(n) == text) {
    if (n <= -1000000000000000LL || n >= 1000000000000000LL) return false;
    value = static_cast<double>(n);
    integer = true;
    return true;
  }
  double d = 0;
  if (auto r = std::from_chars(text.data(), end, d); r.ec != std::errc() || r.ptr != end || !std::isfinite(d))
    return false;
  char shortest[64];
  const auto w = std::to_chars(shortest, shortest + sizeof shortest, d);
  if (std::string(shortest, w.ptr) != text) return false;
  value = d;
  integer = false;
  return true;
}
} // namespace

std::vector<std::string> RunExport(TExcelExportOptions& options, const std::string& fileName, const TExportData& data,
                                   bool numbersAsNumbers) {
  std::vector<std::string> notices;
  // As the file destination options configure an item.
  options.FileName = fileName;
  options.CreateDataWriter();
  TDirectExcelWriter& writer = *options.ExcelWriter();
  writer.SetFileName(fileName);
  options.TableStruct().FieldNames.Assign(data.Columns);
  options.ConfigDataWriter();
  writer.OnNotify = [&](const std::string& text) { notices.push_back(text); };
  // As the engine runs it.
  TTableStruct source;
  source.FieldNames.Assign(data.Columns);
  for (std::size_t i = 0; i < data.Types.size(); ++i) source.FieldTypes[data.Columns[i]] = data.Types[i];
  writer.InitBySourceTableStruct(source);
  writer.BeforeWork();
  for (const auto& row : data.Rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      double value;
      bool integer;
      if (numbersAsNumbers && ReaderNumber(row[i], value, integer) &&
          writer.SetNumber(static_cast<int>(i), value, integer))
        continue;
      writer.SetValue(static_cast<int>(i), row[i]);
    }
    writer.Write();
  }
  writer.AfterWork();
  return notices;
}

std::map<std::string, std::vector<std::string>> DrawingCountLines(const std::vector<std::string>& files) {
  std::string command = "/usr/bin/python3 -W ignore '" STROVIX_TEST_DATA "/../excel/drawing_counts.py'";
  for (const std::string& file : files) command += " '" + file + "'";
  std::istringstream in(CommandOutput(command + " 2>&1"));
  std::map<std::string, std::vector<std::string>> lines;
  std::vector<std::string> failed;  // lines before the first file's
  std::vector<std::string>* out = &failed;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("file|"))
      out = &lines[line.substr(5)];
    else
      out->push_back(line);
  }
  for (const std::string& file : files)
    if (!failed.empty() || !lines.count(file)) lines[file] = failed.empty() ? std::vector<std::string>{"error|not read"} : failed;
  return lines;
}

void AppendOneRow(const std::string& file, const std::string& sheet) {
  TDirectExcelWriter writer;
  writer.SetFileName(file);
  writer.SetSheetName(sheet);
  writer.SetSaveType("");
  writer.FieldNames = {"ID"};
  writer.BeforeWork();
  writer.SetValue(0, "x");
  writer.Write();
  writer.AfterWork();
}
