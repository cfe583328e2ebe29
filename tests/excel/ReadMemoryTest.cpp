// A workbook to append to whose read runs out of memory: a package may
// unpack into millions of shared strings. The allocation functions are
// replaced in this source file only (AllocationCount.h), for this program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AllocationCount.h"
#include "ExcelFixture.h"
#include "TestSupport.h"
#include "UDirectExcelWriter.h"
#include "UException.h"
#include "UExcelExportOptions.h"
#include "WbManager.h"
#include "WbModel.h"
#include "XLSBook.h"
#include "XLSReadXLSX.h"
#include "XLSSimpleDOM.h"
#include "../xlsx/XlsxTestSupport.h"

namespace {
// A workbook of one empty sheet and count shared strings of four letters each,
// mixed so that the package takes more than a byte for every two strings, as
// much as a workbook may hold for them.
std::string ManyStringsBook(int count) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  std::string sst = "<sst xmlns=\"" + main + "\" count=\"" + std::to_string(count) + "\" uniqueCount=\"" +
                    std::to_string(count) + "\">";
  sst.reserve(sst.size() + static_cast<std::size_t>(count) * 20 + 6);
  uint32_t mix = 1;
  for (int i = 0; i < count; ++i) {
    sst += "<si><t>";
    for (int letter = 0; letter < 4; ++letter) {
      mix = mix * 1103515245u + 12345u;
      sst += static_cast<char>('a' + (mix >> 16) % 26);
    }
    sst += "</t></si>";
  }
  sst += "</sst>";
  return OneSheetBook("sharedStrings", sst);
}

// A workbook of one sheet "Data" whose sheet element holds sheetXml and has
// the relationships sheetRels; the workbook element holds bookXml after its
// sheets and has the relationships bookRels; the other parts last.
std::string KeptPartsBook(const std::string& sheetXml, const std::string& sheetRels, const std::string& bookXml,
                          const std::string& bookRels, const std::vector<std::pair<std::string, std::string>>& others) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
       "<Default Extension=\"bin\" ContentType=\"application/octet-stream\"/>"
       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
       "spreadsheetml.sheet.main+xml\"/></Types>"},
      {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "xl/workbook.xml"))},
      {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + r +
                              "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets>" + bookXml +
                              "</workbook>"},
      {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", OfficeRel + "worksheet", "worksheets/sheet1.xml") + bookRels)},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + r + "\">" + sheetXml + "</worksheet>"},
  };
  if (!sheetRels.empty()) parts.emplace_back("xl/worksheets/_rels/sheet1.xml.rels", Rels(sheetRels));
  parts.insert(parts.end(), others.begin(), others.end());
  return ZipOf(parts);
}

std::string Times(int count, const std::string& item) {
  std::string out;
  out.reserve(item.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out += item;
  return out;
}

// The package read into a model as an append reads it: the most bytes its
// read held at once over what was held before it, and the most its budget
// held.
std::pair<int64_t, int64_t> ReadPeaks(const std::string& bytes) {
  TWbModel owner;
  owner.Manager.CreateObjects();
  std::pair<int64_t, int64_t> peaks;
  ReadXlsxPackage(owner.Manager, bytes, [&peaks](TXLSReadXLSX& reader, TStream& in) {
    const int64_t base = g_liveBytes.load();
    g_peakBytes.store(base);
    reader.Read(in);
    peaks = {g_peakBytes.load() - base, reader.Budget()->PeakBytes()};
  });
  return peaks;
}
} // namespace

// The budget promises that a read holds no more memory than it has taken
// from it over what the program held before: what each kind of kept part
// costs is taken in full. The same workbook without the kept content is read
// first, so that what every read costs (the model's defaults) is not counted.
TEST(ExcelReadMemory, WhatAReadKeepsCostsNoMoreThanItsBudgetTakes) {
  constexpr int Count = 20000;
  const std::string vmlRel = Rel("rId1", OfficeRel + "vmlDrawing", "../drawings/vmlDrawing1.vml");
  const auto extension = [](const std::string& items) {
    return KeptPartsBook("<sheetData/><extLst><ext uri=\"{B}\">" + items + "</ext></extLst>", "", "", "", {});
  };
  const auto vml = [&](const std::string& items) {
    return KeptPartsBook("<sheetData/><legacyDrawing r:id=\"rId1\"/>", vmlRel, "", "",
                         {{"xl/drawings/vmlDrawing1.vml", "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\">" + items + "</xml>"}});
  };
  const auto pivot = [](const std::string& items) {
    return KeptPartsBook("<sheetData/>", "", "<pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId2\"/></pivotCaches>",
                         Rel("rId2", OfficeRel + "pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml"),
                         {{"xl/pivotCache/pivotCacheDefinition1.xml",
                           "<pivotCacheDefinition xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<cacheFields>" + items + "</cacheFields></pivotCacheDefinition>"}});
  };
  const auto link = [](const std::string& items) {
    return KeptPartsBook("<sheetData/>", "", "<externalReferences><externalReference r:id=\"rId2\"/></externalReferences>",
                         Rel("rId2", OfficeRel + "externalLink", "externalLinks/externalLink1.xml"),
                         {{"xl/externalLinks/externalLink1.xml",
                           "<externalLink xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<externalBook><sheetNames><sheetName val=\"S\"/></sheetNames><sheetDataSet><sheetData "
                           "sheetId=\"0\">" + items + "</sheetData></sheetDataSet></externalBook></externalLink>"}});
  };
  const auto keptBytes = [](int count) {
    return KeptPartsBook("<sheetData/>", Rel("rId1", OfficeRel + "image", "../media/blob.bin"), "", "",
                         {{"xl/media/blob.bin", PatternBytes(static_cast<std::size_t>(count), 7)}});
  };
  const struct {
    const char* Kind;
    std::string Empty;
    std::string Full;
  } cases[] = {
      {"extension elements", extension(""), extension(Times(Count, "<x/>"))},
      {"extension elements with attributes", extension(""),
       extension(Times(Count, "<x a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"a value longer than a string holds\"/>"))},
      {"extension elements with text", extension(""), extension(Times(Count, "<x>a text longer than a string holds</x>"))},
      {"VML drawing", vml(""), vml(Times(Count / 4, "<v:shape id=\"_x0000_s1025\" fillcolor=\"#ffffe1\"><v:fill "
                                                    "color2=\"#ffffe1\"/><x:Row>0</x:Row><x:Column>0</x:Column></v:shape>"))},
      {"pivot cache definition", pivot(""), pivot(Times(Count, "<cacheField name=\"A\" numFmtId=\"0\"/>"))},
      {"external link", link(""), link(Times(Count / 4, "<row r=\"1\"><cell r=\"A1\"><v>1</v></cell></row>"))},
      {"kept part's bytes", keptBytes(0), keptBytes(3 << 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Kind);
    const auto [emptyCost, emptyCharge] = ReadPeaks(c.Empty);
    const auto [fullCost, fullCharge] = ReadPeaks(c.Full);
    EXPECT_LE(fullCost - emptyCost, fullCharge - emptyCharge);
  }
}


// The export that appends to the workbook ends with a message that names the
// workbook and the part it was reading (not a bare std::bad_alloc), and the
// file stays as it was. The same workbook reads where memory is not short.
TEST(ExcelReadMemory, ExhaustedMemoryWhileReadingTheWorkbookToAppendToNamesItAndThePart) {
  const std::string dir = MakeTestDir("read-memory");
  const std::string file = dir + "/strings.xlsx";
  std::ofstream(file, std::ios::binary) << ManyStringsBook(1 << 20);
  const std::string before = Bytes(file);
  ASSERT_LT(before.size(), 4u << 20);
  TDirectExcelWriter writer;
  writer.SetFileName(file);
  writer.SetSheetName("Data");
  writer.SetSaveType("");
  writer.FieldNames = {"ID"};
  // The strings' table grows past 4 MiB; nothing else of this read does.
  g_failFromSize = std::size_t{4} << 20;
  std::string error;
  try {
    writer.BeforeWork();
  } catch (const std::exception& e) {
    error = e.what();
  }
  g_failFromSize = 0;
  EXPECT_EQ(error, "Not enough memory to read \"xl/sharedStrings.xml\" of \"" + file + "\"");
  EXPECT_TRUE(Bytes(file) == before);
  TXLSBook book;
  book.SetFilename(file);
  book.Read();
  ASSERT_EQ(book.Count(), 1);
  EXPECT_EQ(book.GetItems(0)->GetName(), "Data");
}

// The save of the workbook appended to runs out of memory: the export ends
// with a message that names the workbook, not a bare std::bad_alloc, and the
// file stays as it was.
TEST(ExcelReadMemory, ExhaustedMemoryWhileWritingTheWorkbookAppendedToNamesIt) {
  const std::string dir = MakeTestDir("write-memory");
  const std::string file = dir + "/strings.xlsx";
  std::ofstream(file, std::ios::binary) << ManyStringsBook(1 << 18);
  const std::string before = Bytes(file);
  TDirectExcelWriter writer;
  writer.SetFileName(file);
  writer.SetSheetName("Data");
  writer.SetSaveType("");
  writer.FieldNames = {"ID"};
  writer.BeforeWork();
  writer.SetValue(0, "x");
  writer.Write();
  g_failFromSize = std::size_t{1} << 20;
  std::string error;
  try {
    writer.AfterWork();
  } catch (const std::exception& e) {
    error = e.what();
  }
  g_failFromSize = 0;
  EXPECT_EQ(error, "Can not save \"" + file + "\" (sheet \"Data\"): Not enough memory to write \"" + file + "\"");
  EXPECT_TRUE(Bytes(file) == before);
}

// A file at the name of the workbook to add to that is no workbook (zeros,
// a sparse file that claims a gigabyte, nothing) is refused at once by name, as
// the export opens the workbook: before a row is taken, with no backup
// made, and at no cost of a buffer of the size the file claims. A backup
// copied whole was such a buffer; so was the read.
TEST(ExcelReadMemory, AFileThatIsNoWorkbookIsRefusedByNameWithoutABufferOfItsSize) {
  const std::string dir = MakeTestDir("no-workbook");
  const struct {
    const char* Name;
    off_t Size;
    bool Sparse;
  } cases[] = {
      {"sparse.xlsx", off_t{1} << 30, true},
      {"sparse.xls", off_t{1} << 30, true},
      {"zeros.xlsx", 4096, false},
      {"zeros.xls", 4096, false},
      {"empty.xlsx", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir + "/" + c.Name;
    if (c.Sparse) {
      std::ofstream(file, std::ios::binary).close();
      ASSERT_EQ(::truncate(file.c_str(), c.Size), 0);
    } else {
      std::ofstream(file, std::ios::binary) << std::string(static_cast<std::size_t>(c.Size), '\0');
    }
    TExcelExportOptions options;
    options.SheetName = "Data";
    options.SaveType = "";
    g_failFromSize = std::size_t{16} << 20;
    std::string error;
    try {
      RunExport(options, file, {{"ID"}, {}, {{"1"}}});
    } catch (const std::exception& e) {
      error = e.what();
    }
    g_failFromSize = 0;
    EXPECT_EQ(error, "\"" + file + "\" is not an XLSX or XLS workbook.");
    EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, c.Size);
    if (c.Sparse) {
      EXPECT_EQ(st.st_blocks, 0);
    }
  }
}
