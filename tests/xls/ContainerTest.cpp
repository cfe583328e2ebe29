#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "BIFF_Container.h"
#include "BIFF_Stream.h"
#include "TestSupport.h"
#include "WbManager.h"
#include "WbModel.h"
#include "XLSWorkbook.h"

namespace {

// A model root as the spreadsheet component makes one.
struct TModel : TWbModel {
  TModel() { Manager.CreateObjects(); }
};

// The sheet list of a new workbook over the model, as the spreadsheet component makes it.
class TBook : public TXLSWorkbook {
public:
  explicit TBook(TWbManager& manager) {
    SetManager(&manager);
    CreateObjects();
    manager.Clear();
    Clear();
    Add();
  }
};

// A reader that runs a test's steps on the container it reads into.
class TScriptedReader : public TBIFFReaderIntf {
public:
  TScriptedReader(TBIFFContainer& container, std::function<void(TBIFFContainer&, TStream*)> steps)
      : FContainer(container), FSteps(std::move(steps)) {}
  void Read(TStream* stream) override { FSteps(FContainer, stream); }

private:
  TBIFFContainer& FContainer;
  std::function<void(TBIFFContainer&, TStream*)> FSteps;
};

class TScriptedWriter : public TBIFFWriterIntf {
public:
  TScriptedWriter(TBIFFContainer& container, std::function<void(TBIFFContainer&)> steps)
      : FContainer(container), FSteps(std::move(steps)) {}
  void Write(TStream*) override { FSteps(FContainer); }

private:
  TBIFFContainer& FContainer;
  std::function<void(TBIFFContainer&)> FSteps;
};

// Registers scripted readers and writers for one test and puts back the
// registered ones after it.
class Container : public ::testing::Test {
protected:
  void SetUp() override {
    FRegistered = BIFFServices();
    BIFFServices() = {};
  }
  void TearDown() override { BIFFServices() = FRegistered; }

  void ReadWith(std::function<void(TBIFFContainer&, TStream*)> steps) {
    BIFFServices().CreateReader = [steps](TBIFFContainer& container) {
      return std::make_unique<TScriptedReader>(container, steps);
    };
  }
  void WriteWith(std::function<void(TBIFFContainer&)> steps) {
    BIFFServices().CreateWriter = [steps](TBIFFContainer& container) {
      return std::make_unique<TScriptedWriter>(container, steps);
    };
  }

  TModel Model;

private:
  TBIFFServices FRegistered;
};

// What a reader of a two-sheet BIFF8 file does to the container.
void ReadTwoSheets(TBIFFContainer& container, TStream*) {
  container.NoFileRead = false;
  container.SetVersion(xvExcel97);
  container.Globals().StoreDefault(BIFFHeader(BIFFId::BOF, 16), std::vector<uint8_t>(16, 0).data());
  for (const char* name : {"Data", "More"}) {
    TSheet* sheet = container.Sheets().Add(0);
    sheet->Read = true;
    sheet->SetName(name);
    const std::vector<uint8_t> dimensions = {0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 3, 0, 0, 0};
    sheet->Records().StoreDefault(BIFFHeader(BIFFId::DIMENSIONS, 14), dimensions.data());
  }
}

std::vector<std::string> SheetNames(TBIFFContainer& container) {
  std::vector<std::string> names;
  for (int i = 0; i < container.Sheets().Count(); ++i) names.push_back(container.GetSheet(i)->GetName());
  return names;
}

} // namespace

TEST_F(Container, StartsWithOneWorksheetTheDefaultsAndTheDefaultPalette) {
  Model.Manager.Palette().Colors[10] = 0x123456;
  Model.Manager.Palette().Colors[3] = 0x654321;
  TBIFFContainer container(&Model.Manager);
  EXPECT_EQ(SheetNames(container), std::vector<std::string>{"Sheet1"});
  EXPECT_EQ(container.Version(), xvExcel97);
  EXPECT_EQ(container.MaxRecordSize(), 8224);
  EXPECT_TRUE(container.NoFileRead);
  EXPECT_TRUE(container.SaveVBA);
  EXPECT_EQ(container.Globals().Count(), 0);
  EXPECT_EQ(container.Globals().Defaults().Count(), 25);
  for (int i = 0; i < 66; ++i) EXPECT_EQ(Model.Manager.Palette().Colors[i], WbUtils::DefaultPalette[i]) << i;
  EXPECT_EQ(container.FormulaHandler().TrueText, "TRUE");
  EXPECT_EQ(container.FormulaHandler().FalseText, "FALSE");
}

TEST_F(Container, VersionDecidesTheMaximumRecordSizeAndWhetherItCanBeSaved) {
  int writes = 0;
  WriteWith([&](TBIFFContainer&) { ++writes; });
  TBIFFContainer container(&Model.Manager);
  struct {
    TExcelVersion Version;
    int MaxRecordSize;
    bool Saves;
  } cases[] = {
      {xvExcel21, 2080, false}, {xvExcel30, 2080, false}, {xvExcel40, 2080, true},
      {xvExcel50, 2080, true},  {xvExcel97, 8224, true},  {xvExcel2007, 8224, true},
  };
  for (const auto& c : cases) {
    container.SetVersion(c.Version);
    EXPECT_EQ(container.MaxRecordSize(), c.MaxRecordSize) << int(c.Version);
    const int before = writes;
    const std::string error = ErrorOf([&] { container.SaveToFile(); });
    EXPECT_EQ(error, c.Saves ? "(no error)" : "Can not write Excel 2.1/3.0 files") << int(c.Version);
    EXPECT_EQ(writes - before, c.Saves ? 1 : 0);
  }
}

TEST_F(Container, SaveReportsProgressAroundTheWriterAndTellsTheSheetCount) {
  std::vector<std::string> events;
  WriteWith([&](TBIFFContainer& c) {
    events.push_back("write, abort " + std::to_string(c.Abort) + ", sheets " +
                     std::to_string(c.FormulaHandler().SheetCount()));
  });
  TBIFFContainer container(&Model.Manager);
  container.OnProgress = [&](TObject* sender, int percent) {
    EXPECT_EQ(sender, &container);
    events.push_back("progress " + std::to_string(percent));
  };
  container.AddSheet(0);
  container.Abort = true;
  container.SaveToStream(nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"progress 0", "write, abort 0, sheets 2", "progress 100"}));
}

TEST_F(Container, LoadReplacesTheSheetsAndTakesTheirDimensions) {
  ReadWith(ReadTwoSheets);
  TBIFFContainer container(&Model.Manager);
  container.SetFilename("/data/in/book.xls");
  container.PasswordToOpen = "secret"; // left by an earlier read
  container.FileSharing = {1, 2};
  int afterRead = 0;
  container.OnAfterRead = [&] { ++afterRead; };

  container.LoadFromStream(nullptr);
  EXPECT_EQ(SheetNames(container), (std::vector<std::string>{"Data", "More"}));
  EXPECT_FALSE(container.NoFileRead);
  EXPECT_EQ(afterRead, 1);
  EXPECT_EQ(container.FormulaHandler().FilePath(), "/data/in/");
  EXPECT_EQ(container.GetSheet(1)->LastRow, 9);
  EXPECT_EQ(container.GetSheet(1)->LastCol, 2);
  EXPECT_EQ(container.Globals().Count(), 1);
  EXPECT_EQ(container.PasswordToOpen, "");
  EXPECT_TRUE(container.FileSharing.empty());
  EXPECT_EQ(container.VersionRead(), xvNone); // only a file read records it

  container.LoadFromFile();
  EXPECT_EQ(container.VersionRead(), xvExcel97);

  // The formula code finds the sheets by name and index.
  int index = 0, count = 0;
  container.FormulaHandler().SheetIndexByName("MORE", index, count);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(count, 2);
  container.FormulaHandler().SheetIndexByName("Missing", index, count);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(container.FormulaHandler().SheetNameByIndex(0, 1), "More");
  EXPECT_EQ(container.FormulaHandler().SheetNameByIndex(1, 1), "");
}

TEST_F(Container, ALoadThatLeavesNoSheetEndsWithOneDefaultSheet) {
  TBIFFContainer container(&Model.Manager);
  // A file without worksheets.
  ReadWith([](TBIFFContainer& c, TStream*) { c.NoFileRead = false; });
  container.LoadFromStream(nullptr);
  EXPECT_EQ(container.Sheets().Count(), 1);
  EXPECT_TRUE(container.GetSheet(0)->Records().Count() == 0);

  // A read that fails half way: the error passes, one sheet remains.
  ReadWith([](TBIFFContainer& c, TStream*) {
    c.SetVersion(xvExcel30);
    throw Exception("Error on reading record # 3");
  });
  EXPECT_EQ(ErrorOf([&] { container.LoadFromStream(nullptr); }), "Error on reading record # 3");
  EXPECT_EQ(container.Sheets().Count(), 1);
  EXPECT_EQ(container.Version(), xvExcel30);
  EXPECT_EQ(ErrorOf([&] { container.SaveToFile(); }), "Can not write Excel 2.1/3.0 files");

  // A failure after the sheets were read keeps them.
  ReadWith([](TBIFFContainer& c, TStream* s) {
    ReadTwoSheets(c, s);
    throw Exception("broken");
  });
  EXPECT_EQ(ErrorOf([&] { container.LoadFromStream(nullptr); }), "broken");
  EXPECT_EQ(SheetNames(container), (std::vector<std::string>{"Data", "More"}));
}

TEST_F(Container, ClearGoesBackToTheStateAfterCreation) {
  ReadWith(ReadTwoSheets);
  TBIFFContainer container(&Model.Manager);
  container.LoadFromFile();
  container.Styles().Add(std::vector<uint8_t>{0x10, 0x80, 3, 0xFF}.data(), 4);
  container.Abort = true;
  container.Clear();
  EXPECT_EQ(container.Sheets().Count(), 1);
  EXPECT_FALSE(container.GetSheet(0)->Read);
  EXPECT_TRUE(container.NoFileRead);
  EXPECT_EQ(container.Styles().Count(), 0);
  EXPECT_EQ(container.Globals().Count(), 0);
  EXPECT_EQ(container.Globals().Defaults().Count(), 25);
  EXPECT_FALSE(container.Abort);
  EXPECT_EQ(container.VersionRead(), xvNone);
  EXPECT_EQ(container.Version(), xvExcel97); // the version to write stays
}

TEST_F(Container, StylesKeepAsManyBytesAsTheirContentSays) {
  struct {
    std::vector<uint8_t> Data;
    size_t Kept;
  } cases[] = {
      {{0x00, 0x80, 0x03, 0xFF, 0xAA}, 4},                       // built-in
      {{0x10, 0x00, 0x00, 0x00, 0x00}, 4},                       // user-defined, empty name
      {{0x10, 0x00, 0x02, 0x00, 0x00, 'a', 'b', 0xAA}, 7},       // 8-bit characters
      {{0x10, 0x00, 0x02, 0x00, 0x01, 'a', 0, 'b', 0, 0xAA}, 9}, // UTF-16
      {{0x10, 0x00, 0x02, 0x00, 0x05, 'a', 'b'}, 6},             // another option byte: the count
      {{0x10, 0x00, 0x50, 0x00, 0x00, 'a'}, 6},                  // claims more than the record holds
  };
  TStyles styles;
  for (const auto& c : cases) styles.Add(c.Data.data(), static_cast<int>(c.Data.size()));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& kept = styles.GetItems(static_cast<int>(i));
    EXPECT_EQ(kept.size(), cases[i].Kept) << i;
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), cases[i].Data.begin())) << i;
  }
}

TEST_F(Container, TheSheetListFollowsTheWorkbookModel) {
  // A workbook with an XLS container, as the spreadsheet component holds one.
  TBook book(Model.Manager);
  auto owned = std::make_unique<TBIFFContainer>(&Model.Manager);
  TBIFFContainer& container = *owned;
  book.SetBiffContainer(std::move(owned));

  book.Add();
  book.Insert(0, 1);
  ASSERT_EQ(book.Count(), 3);
  ASSERT_EQ(container.Sheets().Count(), 3);
  EXPECT_EQ(container.FormulaHandler().SheetCount(), 3);
  book.GetItems(0)->SetName("Front");
  book.GetItems(2)->SetName("Back");
  EXPECT_EQ(container.GetSheet(0)->GetName(), "Front");
  EXPECT_EQ(container.GetSheet(2)->GetName(), "Back");

  // A name the BIFF side refuses leaves both sides as they were.
  container.GetSheet(1)->SetName("Middle");
  EXPECT_EQ(ErrorOf([&] { book.GetItems(0)->SetName("MIDDLE"); }), "Sheet name \"MIDDLE\" allready exists");
  EXPECT_EQ(book.GetItems(0)->GetName(), "Front");
  EXPECT_EQ(container.GetSheet(0)->GetName(), "Front");

  book.Delete(0, 1);
  EXPECT_EQ(SheetNames(container), (std::vector<std::string>{"Middle", "Back"}));
  book.Delete(0, 2);
  EXPECT_EQ(container.Sheets().Count(), 0);
}

TEST_F(Container, AKeptVBAProjectGoesFromTheReadFileIntoTheNextOne) {
  TBIFFContainer container(&Model.Manager);
  EXPECT_EQ(container.VBAHolder(), nullptr);
  container.SetKeepVBA(true);
  TXLSVBAHolder* holder = container.VBAHolder();
  ASSERT_NE(holder, nullptr);
  EXPECT_FALSE(holder->HasProject());

  TCfbEntry root("Root Entry", TCfbEntryType::Root);
  TCfbEntry& project = root.AddStorage("_VBA_PROJECT_CUR");
  project.Clsid[0] = 7;
  project.AddStorage("VBA").AddStream("dir", "compressed");
  holder->ReadProject(root);
  EXPECT_TRUE(holder->HasProject());
  TCfbEntry written("_VBA_PROJECT_CUR", TCfbEntryType::Storage);
  holder->WriteProject(written);
  EXPECT_EQ(written.Clsid[0], 7);
  ASSERT_NE(written.Find("VBA"), nullptr);
  ASSERT_NE(written.Find("VBA")->Find("dir"), nullptr);
  EXPECT_EQ(written.Find("VBA")->Find("dir")->Data, "compressed");

  // Clearing forgets the project but keeps keeping VBA; not keeping it frees the holder.
  container.Clear();
  ASSERT_NE(container.VBAHolder(), nullptr);
  EXPECT_FALSE(container.VBAHolder()->HasProject());
  container.SetKeepVBA(false);
  EXPECT_EQ(container.VBAHolder(), nullptr);
}

// Formulas address names by their place in the name table; a deleted sheet's
// local names leave it, and the kept formulas follow the names that move.
TEST_F(Container, KeptFormulasFollowTheirNamesWhenASheetTakesItsNamesAlong) {
  TBook book(Model.Manager);
  auto owned = std::make_unique<TBIFFContainer>(&Model.Manager);
  TBIFFContainer& container = *owned;
  book.SetBiffContainer(std::move(owned));
  book.Add();
  book.Add();
  TWbDefinedNames& names = Model.Manager.Workbook().DefinedNames();
  // Name 1 goes with sheet 0; name 4 is local to a sheet that stays.
  names.Add("Here", 0);
  names.Add("Keep", -1)->Ptgs = {0xFF, 0x3A, 0, 0, 0, 0, 0, 0};
  names.Add("Uses", -1)->Ptgs = {0xFF, 0x23, 2, 0, 0, 0, 0x43, 1, 0, 0, 0, 0x03};  // Keep + Here
  names.Add("Late", 1);

  // A validation whose texts hold the bytes of a name token: U+0223 as a
  // 16-bit character and "#" as an 8-bit one.
  const std::vector<uint8_t> dv = {0x03, 0x01, 0x0C, 0x00,  // options
                                   1, 0, 1, 0x23, 0x02,     // prompt title: one 16-bit character
                                   1, 0, 0, 0x23,           // error title: one 8-bit character
                                   1, 0, 0, 0,              // prompt
                                   1, 0, 0, 0,              // error
                                   5, 0, 0, 0, 0x23, 2, 0, 0, 0,  // formula 1: Keep
                                   5, 0, 0, 0, 0x43, 1, 0, 0, 0,  // formula 2: Here
                                   1, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // one range
  // A conditional format whose format block holds the same bytes; its two
  // formulas come last.
  const std::vector<uint8_t> cf = {0x02, 0x03, 5, 0, 5, 0,  // type, operator, formula sizes
                                   0x23, 0x02, 0, 0, 0, 0x23, 0x04, 0, 0, 0,  // format block
                                   0x63, 4, 0, 0, 0,        // formula 1: Late
                                   0x23, 1, 0, 0, 0};       // formula 2: Here
  // A newer conditional format: its formulas come after its format block,
  // the formula that switches it on after them, then the rule's settings.
  const std::vector<uint8_t> cf12 = {0x7A, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // header
                                     0x02, 0x00, 5, 0, 0, 0,                     // type, operator, formula sizes
                                     6, 0, 0, 0, 0x23, 0x02, 0, 0, 0, 0x23,     // format block of 6 bytes
                                     0x23, 2, 0, 0, 0,                           // formula 1: Keep
                                     5, 0, 0x43, 1, 0, 0, 0,                     // switched on by: Here
                                     0x02, 1, 0, 0, 0, 0x23, 4, 0, 0, 0};        // settings
  TSheet& second = *container.GetSheet(1);
  second.Validations().Add(BIFFHeader(BIFFId::DV, static_cast<uint16_t>(dv.size())), dv.data());
  second.ConditionalFormats().Add(BIFFHeader(BIFFId::CF, static_cast<uint16_t>(cf.size())), cf.data());
  second.ConditionalFormats().Add(BIFFHeader(BIFFId::CF12, static_cast<uint16_t>(cf12.size())), cf12.data());

  book.Delete(0, 1);

  ASSERT_EQ(names.Count(), 3);
  EXPECT_EQ(names.GetItems(0)->GetName(), "Keep");
  EXPECT_EQ(names.GetItems(0)->Ptgs, (std::vector<uint8_t>{0xFF, 0x3A, 0, 0, 0, 0, 0, 0}));
  // Keep is name 1 now; Here is gone, its reference an error of the same class.
  EXPECT_EQ(names.GetItems(1)->Ptgs, (std::vector<uint8_t>{0xFF, 0x23, 1, 0, 0, 0, 0x4A, 0, 0, 0, 0, 0x03}));
  EXPECT_EQ(names.GetItems(2)->LocalSheetId, 0);

  std::vector<uint8_t> dvAfter = dv;
  dvAfter[26] = 1;  // Keep: 2 -> 1
  std::copy_n(std::vector<uint8_t>{0x4A, 0, 0, 0, 0}.begin(), 5, dvAfter.begin() + 34);  // Here is gone
  EXPECT_EQ(container.GetSheet(0)->Validations().GetItems(0)->Data, dvAfter);
  std::vector<uint8_t> cfAfter = cf;
  cfAfter[17] = 3;  // Late: 4 -> 3
  std::copy_n(std::vector<uint8_t>{0x2A, 0, 0, 0, 0}.begin(), 5, cfAfter.begin() + 21);  // Here is gone
  EXPECT_EQ(container.GetSheet(0)->ConditionalFormats().GetItems(0)->Data, cfAfter);
  std::vector<uint8_t> cf12After = cf12;
  cf12After[29] = 1;  // Keep: 2 -> 1
  std::copy_n(std::vector<uint8_t>{0x4A, 0, 0, 0, 0}.begin(), 5, cf12After.begin() + 35);  // Here is gone
  EXPECT_EQ(container.GetSheet(0)->ConditionalFormats().GetItems(1)->Data, cf12After);
}
