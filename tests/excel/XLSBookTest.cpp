#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "BIFF_Container.h"
#include "ExcelFixture.h"
#include "TestSupport.h"
#include "UFileIO.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "XLSBook.h"
#include "XLSSheetDrawing.h"
#include "XLSUtils.h"

TEST(XLSBook, NewComponentHoldsOneEmptySheetInXlsxForm) {
  TXLSBook book;
  EXPECT_EQ(book.Version(), xvExcel2007);
  ASSERT_EQ(book.Count(), 1);
  EXPECT_EQ(book.GetItems(0)->GetName(), "Sheet1");
  EXPECT_EQ(book.ComponentVersion(), "5.20.46");
}

TEST(XLSBook, ClearSheetsLimitsTheCount) {
  TXLSBook book;
  struct {
    int Asked, Made;
  } cases[] = {{300, 255}, {-1, 0}, {0, 0}, {3, 3}};
  for (const auto& c : cases) {
    book.ClearSheets(c.Asked);
    EXPECT_EQ(book.Count(), c.Made) << c.Asked;
  }
  EXPECT_EQ(book.GetItems(2)->GetName(), "Sheet3");
}

TEST(XLSBook, SwitchingToXlsFormDiscardsDataWithAWarning) {
  TXLSBook book;
  book.Errors().SetSaveToList(true);
  book.SetVersion(xvExcel97);
  EXPECT_EQ(book.Version(), xvExcel97);
  EXPECT_EQ(book.Count(), 1);
  EXPECT_EQ(book.Errors().WarningCount(), 0);
  book.SetVersion(xvExcel97); // nothing changes
  EXPECT_EQ(book.Count(), 1);

  book.GetItems(0)->SetAsString(0, 0, "data");
  book.SetVersion(xvExcel2007);
  EXPECT_EQ(book.Version(), xvExcel2007);
  book.SetVersion(xvExcel97);
  EXPECT_EQ(book.Errors().WarningCount(), 1);
  ASSERT_EQ(book.Errors().Messages().size(), 1u);
  EXPECT_EQ(book.Errors().Messages()[0].Code, 6003);
  ASSERT_EQ(book.Count(), 1);
  EXPECT_TRUE(book.GetItems(0)->IsEmpty());

  // The sheet list and the BIFF sheets stay in step through inserts and deletes.
  book.Insert(1, 2);
  book.Delete(0, 1);
  EXPECT_EQ(book.Count(), 2);
  EXPECT_EQ(book.Biff()->Sheets().Count(), 2);
}

TEST(XLSBook, MissingFormatsAndBinaryWorkbooksFailClearly) {
  const std::string dir = MakeTestDir("XLSBookMissing");
  TXLSBookFormats saved = XLSBookFormats();
  XLSBookFormats() = {};
  TXLSBook book;
  EXPECT_EQ(ErrorOf([&] { book.WriteToFile(dir + "/a.xlsx"); }), "Writing XLSX files is not available: no XLSX writer is registered");
  ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/zip.txt", std::string("PK\x03\x04rest", 8)), 0);
  EXPECT_EQ(ErrorOf([&] { book.ReadFromFile(dir + "/zip.txt"); }), "Reading XLSX files is not available: no XLSX reader is registered");
  EXPECT_EQ(ErrorOf([&] { book.ReadFromFile(dir + "/missing.xlsx"); }),
            "Cannot open file \"" + dir + "/missing.xlsx\". No such file or directory");
  EXPECT_EQ(ErrorOf([&] { book.WriteToFile(dir + "/a.XLSB"); }),
            "Can not use \"" + dir + "/a.XLSB\": Excel binary workbooks (.xlsb) are not supported, please use .xlsx or .xls.");
  XLSBookFormats() = saved;
}

TEST_F(FakeFormat, AZipArchiveOfAnyNameIsReadAsXlsxAndWrittenBackInItsForm) {
  WriteFakeBook(Dir + "/data.txt", {{"One", {{0, 0, false, "a"}}}, {"Two", {{1, 2, true, "2.5"}}}});
  TXLSBook book;
  book.SetVersion(xvExcel97);
  book.ReadFromFile(Dir + "/data.txt");
  EXPECT_EQ(book.Version(), xvExcel2007);
  ASSERT_EQ(book.Count(), 2);
  EXPECT_EQ(book.GetItems(1)->GetAsString(1, 2), "2.5");
  book.GetItems(0)->SetAsString(0, 1, "b");
  book.WriteToFile(Dir + "/out.xls"); // the held form decides, not the name
  EXPECT_EQ(FakeRows(Dir + "/out.xls", "One"), (std::vector<std::vector<std::string>>{{"a"}, {"b"}}));
}

TEST(XLSBook, ABiffFileIsReadAndWrittenAsBiffWhateverItsName) {
  const std::string dir = MakeTestDir("XLSBookBiffNames");
  std::string bytes;
  ASSERT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/sheetjs-biff8.xls", bytes), 0);
  for (const char* name : {"data.XLS", "data.xlsx", "data.txt"}) {
    ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/" + name, bytes), 0);
    TXLSBook book;
    book.ReadFromFile(dir + "/" + name);
    EXPECT_EQ(book.Version(), xvExcel97) << name;
    ASSERT_EQ(book.Count(), 2) << name;
    EXPECT_EQ(book.GetItems(1)->GetName(), "Second") << name;
    book.WriteToFile(dir + "/out.xlsx");
    std::string written;
    ASSERT_EQ(UFileIO::ReadFileBytes(dir + "/out.xlsx", written), 0);
    EXPECT_EQ(written.substr(0, 4), std::string("\xD0\xCF\x11\xE0", 4)) << name;
  }
}

// A workbook stream outside any compound file reads alike by a BIFF name, by
// any other name and through a stream (left at its end by whoever filled it).
TEST(XLSBook, ARawWorkbookStreamReadsAlikeOnEveryRoad) {
  const std::string dir = MakeTestDir("XLSBookRawStream");
  std::string bytes;
  ASSERT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/xls/raw-biff8-stream.xls", bytes), 0);
  const auto seen = [](TXLSBook& book) {
    std::string text;
    for (int i = 0; i < book.Count(); ++i)
      text += book.GetItems(i)->GetName() + ":" + book.GetItems(i)->GetAsString(0, 0) + "," +
              book.GetItems(i)->GetAsString(1, 0) + ";";
    return text;
  };
  const std::string expected = "Data:name,2.5;After:1,t0;";
  for (const char* name : {"raw.xls", "raw.bin"}) {
    ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/" + name, bytes), 0);
    TXLSBook book;
    book.ReadFromFile(dir + "/" + name);
    EXPECT_EQ(book.Version(), xvExcel97) << name;
    EXPECT_EQ(seen(book), expected) << name;
  }
  for (const bool rewound : {true, false}) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    if (rewound) stream.SetPosition(0);
    TXLSBook book;
    book.ReadFromStream(stream, true);
    EXPECT_EQ(book.Version(), xvExcel97) << rewound;
    EXPECT_EQ(seen(book), expected) << rewound;
  }
}

// After a read the sheets' drawings show their pictures (named by sheet and
// picture, with their blobs and anchors) and the notes become plain-text
// comments at their cells; a sheet without any has none.
TEST(XLSBook, AReadWorkbooksPicturesAndNotesReachItsSheets) {
  TXLSBook book;
  book.ReadFromFile(std::string(STROVIX_TEST_DATA) + "/xls/features/libreoffice-features.xls");
  TWbDataWorksheet* data = book.Model().Worksheets().GetItems(0);
  auto* drawing = dynamic_cast<TXLSSheetDrawing*>(data->Drawing());
  ASSERT_NE(drawing, nullptr);
  ASSERT_EQ(drawing->Pictures.size(), 1u);
  EXPECT_EQ(drawing->Pictures[0].Name, "Pict1_1.png");
  ASSERT_GT(drawing->Pictures[0].Data.size(), 8u);
  EXPECT_EQ(std::string(drawing->Pictures[0].Data.begin(), drawing->Pictures[0].Data.begin() + 8),
            std::string("\x89PNG\r\n\x1a\n", 8));
  // The anchor's bottom-right corner lies below and right of its top-left one.
  const uint16_t* a = drawing->Pictures[0].Anchor;
  EXPECT_TRUE(a[4] > a[0] || (a[4] == a[0] && a[5] > a[1]));
  EXPECT_TRUE(a[6] > a[2] || (a[6] == a[2] && a[7] > a[3]));
  const TWbComments& comments = data->Comments;
  ASSERT_EQ(comments.Count(), 2);
  const struct { int Col, Row; const char* Text; } expected[] = {{0, 4, "Second note"}, {4, 1, "Check this"}};
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(comments.GetItems(k)->Col, expected[k].Col);
    EXPECT_EQ(comments.GetItems(k)->Row, expected[k].Row);
    EXPECT_EQ(comments.GetItems(k)->Text, expected[k].Text);
  }
  TWbDataWorksheet* other = book.Model().Worksheets().GetItems(1);
  EXPECT_TRUE(dynamic_cast<TXLSSheetDrawing*>(other->Drawing())->Pictures.empty());
  EXPECT_EQ(other->Comments.Count(), 0);
}

namespace {
const std::string RC4Fixture = std::string(STROVIX_TEST_DATA) + "/fixtures/encrypted/xlwt-rc4-password.xls";
} // namespace

// The password of an encrypted XLS file is asked through OnPassword, once per
// read; a wrong one fails the read with error 1004, none with error 1003.
TEST(XLSBook, AnEncryptedXlsOpensOnlyWithThePasswordTheEventGives) {
  TXLSBook book;
  int asked = 0;
  book.SetOnPassword([&](TWbManager* sender, std::string& password) {
    ++asked;
    EXPECT_EQ(sender, &book.Model());
    password = "Secret 1";
  });
  EXPECT_TRUE(static_cast<bool>(book.OnPassword()));
  book.ReadFromFile(RC4Fixture);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(book.Count(), 2);
  EXPECT_EQ(book.GetItems(0)->GetName(), "Secret");
  EXPECT_EQ(book.GetItems(0)->GetAsString(0, 0), "hidden text");
  EXPECT_EQ(book.GetItems(0)->GetAsString(0, 1), "2.5");
  EXPECT_EQ(book.GetItems(0)->GetAsString(1, 2), "42");
  EXPECT_EQ(book.GetItems(1)->GetAsString(0, 0), "second sheet.");

  // The reader names the FILEPASS record, the second of the file.
  const std::string at = "Error on reading record # 1, 002F Offs: 00000014. ";
  const std::string wrong = at + "E1004: File is encrypted, password is wrong.";
  const std::string missing =
      at + "E1003: File is encrypted, password missing. If you think the file is unencrypted, try \"SilverWaterfall\"";
  const struct {
    const char* Password;
    std::string Error;
  } refused[] = {{"secret 1", wrong}, {"Secret 1 ", wrong}, {"", missing}};
  for (const auto& c : refused) {
    TXLSBook other;
    other.SetOnPassword([&](TWbManager*, std::string& password) { password = c.Password; });
    EXPECT_EQ(ErrorOf([&] { other.ReadFromFile(RC4Fixture); }), c.Error) << c.Password;
  }
  // Without the event only the default password is tried.
  TXLSBook unasked;
  EXPECT_EQ(ErrorOf([&] { unasked.ReadFromFile(RC4Fixture); }), missing);
}

// The user-function event is kept by the formula handler; OnFunction takes
// nothing and stays unassigned.
TEST(XLSBook, FunctionEventsGoToTheFormulaHandlerOrNowhere) {
  TXLSBook book;
  EXPECT_FALSE(static_cast<bool>(book.OnUserFunction()));
  std::string called;
  book.SetOnUserFunction([&](TObject*, const std::string& name, const std::vector<TXLSFormulaValue>&, TXLSFormulaValue& result) {
    called = name;
    result = 2.0;
  });
  ASSERT_TRUE(static_cast<bool>(book.FormulaHandler().OnUserFunction));
  TXLSFormulaValue result;
  book.FormulaHandler().OnUserFunction(&book, "MYFUNC", {}, result);
  EXPECT_EQ(called, "MYFUNC");
  EXPECT_EQ(std::get<double>(result), 2.0);
  book.ClearSheets(2);
  book.SetVersion(xvExcel97);
  EXPECT_TRUE(static_cast<bool>(book.OnUserFunction()));  // kept through the workbook's changes

  book.SetOnFunction([](TObject*, const std::string&, const std::vector<TXLSFormulaValue>&, TXLSFormulaValue&) {});
  EXPECT_FALSE(static_cast<bool>(book.OnFunction()));
}

// In direct-read mode the values of an XLS file go to the read-cell event and
// not into the sheets.
TEST(XLSBook, DirectReadHandsTheFilesValuesToTheReadCellEvent) {
  const std::string dir = MakeTestDir("XLSBookDirectRead");
  {
    TXLSBook written;
    written.SetVersion(xvExcel97);
    written.GetItems(0)->SetAsString(0, 0, "text");
    written.GetItems(0)->SetAsFloat(2, 1, 42.5);
    written.WriteToFile(dir + "/d.xls");
  }
  TXLSBook book;
  std::vector<std::string> seen;
  book.SetDirectRead(true);
  book.Model().OnReadCell = [&](void*, TXLSEventCell& cell) {
    seen.push_back(cell.SheetName + "!" + std::to_string(cell.Col) + "," + std::to_string(cell.Row) + "=" +
                   (cell.ValueType() == xctFloat ? std::to_string(cell.AsFloat()) : cell.AsString()));
  };
  EXPECT_TRUE(book.DirectRead());
  book.ReadFromFile(dir + "/d.xls");
  EXPECT_EQ(seen, (std::vector<std::string>{"Sheet1!0,0=text", "Sheet1!2,1=42.500000"}));
  ASSERT_EQ(book.Count(), 1);
  EXPECT_TRUE(book.GetItems(0)->IsEmpty());

  // Switched off again, the next read fills the sheet.
  book.SetDirectRead(false);
  seen.clear();
  book.ReadFromFile(dir + "/d.xls");
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(book.GetItems(0)->GetAsString(2, 1), "42.5");
}

// In direct-write mode the served sheet of an XLSX file takes its cells from
// the write-cell event instead of its cell store.
TEST(XLSBook, DirectWriteTakesTheServedSheetsCellsFromTheWriteCellEvent) {
  const std::string dir = MakeTestDir("XLSBookDirectWrite");
  TXLSBook book;
  book.GetItems(0)->SetAsString(3, 3, "stored");
  TWbManager& model = book.Model();
  model.EventCell().SheetIndex = 0;
  model.EventCell().Area.Assign(0, 0, 1, 0);
  model.OnWriteCell = [](void*, TXLSEventCell& cell) {
    if (cell.Col == 0) cell.SetAsFloat(1.5);
    if (cell.Col == 1) cell.SetAsString("served");
  };
  book.SetDirectWrite(true);
  EXPECT_TRUE(book.DirectWrite());
  book.WriteToFile(dir + "/d.xlsx");

  TXLSBook read;
  read.ReadFromFile(dir + "/d.xlsx");
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read.GetItems(0)->GetAsString(0, 0), "1.5");
  EXPECT_EQ(read.GetItems(0)->GetAsString(1, 0), "served");
  EXPECT_EQ(read.GetItems(0)->GetAsString(3, 3), "");
}

// A workbook read from an XLS file and saved as XLSX: its texts take the
// escapes of the format they go to, so each reads back as it was.
TEST(XLSBook, TextsOfAnXlsSavedAsXlsxReadBackExactly) {
  const std::string dir = MakeTestDir("xls-texts-xlsx");
  const std::vector<std::string> texts = {"_x0041_", std::string("a\x01" "b", 3), "a_x0041\r", "line\r\nnext",
                                          "_x005F_x0041_", "plain"};
  {
    TXLSBook xls;
    xls.SetVersion(xvExcel97);
    for (std::size_t i = 0; i < texts.size(); ++i) xls.GetItems(0)->SetAsString(0, static_cast<int>(i), texts[i]);
    xls.WriteToFile(dir + "/texts.xls");
  }
  TXLSBook book;
  book.ReadFromFile(dir + "/texts.xls");
  book.SetVersion(xvExcel2007);
  ASSERT_EQ(ErrorOf([&] { book.WriteToFile(dir + "/texts.xlsx"); }), "(no error)");
  TXLSBook back;
  back.ReadFromFile(dir + "/texts.xlsx");
  for (std::size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(back.GetItems(0)->GetAsString(0, static_cast<int>(i)), texts[i]) << i;
}

// A number cell of an XLS workbook that is no finite number (NaN, either
// infinity) has no number an XLSX file can hold: the copy holds the error
// such a value shows, #NUM!, where it would otherwise read back as 0; the
// finite numbers beside it stay as they were. openpyxl reads the copy.
TEST(XLSBook, NumbersThatAreNotFiniteGoIntoXlsxAsAnError) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "python3 with openpyxl");
  const std::string dir = MakeTestDir("xls-not-finite-xlsx");
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1.5, -1e300};
  {
    TXLSBook xls;
    xls.SetVersion(xvExcel97);
    for (int i = 0; i < 5; ++i) xls.GetItems(0)->SetAsFloat(0, i, values[i]);
    xls.WriteToFile(dir + "/numbers.xls");
  }
  TXLSBook book;
  book.ReadFromFile(dir + "/numbers.xls");
  book.SetVersion(xvExcel2007);
  ASSERT_EQ(ErrorOf([&] { book.WriteToFile(dir + "/numbers.xlsx"); }), "(no error)");
  std::string seen;
  EXPECT_EQ(CaptureOutput("/usr/bin/python3 -c 'import sys, openpyxl; s = openpyxl.load_workbook(sys.argv[1]).active; "
                          "print([(s.cell(r, 1).value, s.cell(r, 1).data_type) for r in range(1, 6)])' '" +
                              dir + "/numbers.xlsx' 2>&1",
                          seen),
            0)
      << seen;
  EXPECT_EQ(seen, "[('#NUM!', 'e'), ('#NUM!', 'e'), ('#NUM!', 'e'), (1.5, 'n'), (-1e+300, 'n')]\n");
}

// The runs of an XLS file's rich text keep their fonts when the workbook is
// saved as XLSX, even fonts that no cell format uses (the purge before the
// write must not free them under the runs).
TEST(XLSBook, RichTextRunsOfAnXlsKeepTheirFontsInXlsx) {
  const std::string dir = MakeTestDir("xls-rich-text-xlsx");
  // Each run as "start name bold italic size".
  const auto runs = [](TXLSBook& book) {
    std::vector<std::string> found;
    TWbDataSST& sst = book.Manager()->SST();
    TWbDataSST::TItemCursor items(sst);
    for (int i = 0; i < sst.Count(); ++i) {
      const TXLSString* item = items.Next();
      if (!item || !(item->Options & 8)) continue;
      for (int r = 0; r < TWbDataSST::ItemRunCount(item); ++r) {
        const TWbFontRun run = TWbDataSST::ItemRun(item, r);
        if (!run.Font) continue;
        std::ostringstream line;
        line << run.Index << " " << run.Font->GetName() << " " << ((run.Font->GetStyle() & xfsBold) != 0) << " "
             << ((run.Font->GetStyle() & xfsItalic) != 0) << " " << run.Font->GetSize();
        found.push_back(line.str());
      }
    }
    return found;
  };
  const std::vector<std::string> expected = {"6 Arial 1 0 10", "10 Arial 0 0 10", "11 Courier New 0 1 14"};
  TXLSBook book;
  book.ReadFromFile(STROVIX_TEST_DATA "/xls/rich-text-run-fonts.xls");
  EXPECT_EQ(runs(book), expected);
  book.SetVersion(xvExcel2007);
  ASSERT_EQ(ErrorOf([&] { book.WriteToFile(dir + "/rich.xlsx"); }), "(no error)");
  EXPECT_EQ(runs(book), expected) << "the runs' fonts after the write";
  TXLSBook back;
  back.ReadFromFile(dir + "/rich.xlsx");
  EXPECT_EQ(back.GetItems(0)->GetAsString(0, 0), "plain bold red");
  EXPECT_EQ(runs(back), expected);
}
