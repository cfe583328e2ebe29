// The product's Excel destination pages: one workbook, and many tables into a
// folder or one workbook.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <utime.h>

#include "DestTestSupport.h"
#include "TestSupport.h"
#include "UConvertTypeOptions.h"
#include "UDestFileController.h"
#include "UDestSetController.h"
#include "UDestSetOptions.h"
#include "UExcelDestSetContainController.h"
#include "UExcelDestSetContainOptions.h"
#include "UExcelExportController.h"
#include "UExcelExportOptions.h"
#include "UFileColumnMapController.h"
#include "UFileDestController.h"
#include "UFileUtil.h"
#include "UPreviewController.h"
#include "UIGrids.h"
#include "USaveExcelDlg.h"
#include "USaveExcelSetEnhanceDlg.h"
#include "USystemUtil.h"
#include "UUIUtil.h"
#include "XLSBook.h"

using namespace desttest;

namespace {
// A workbook with a sheet "Other" holding a row, an empty sheet and, when asked, a sheet "Data" with a row.
std::string FixtureWorkbook(const std::string& name, bool withData) {
  const std::string file = MakeTestDir("book-" + name) + "/" + name;
  TXLSBook book;
  book.Insert(1, withData ? 2 : 1);
  book.GetItems(0)->SetName("Empty");
  book.GetItems(1)->SetName("Other");
  book.GetItems(1)->SetAsString(0, 0, "id");
  if (withData) {
    book.GetItems(2)->SetName("Data");
    book.GetItems(2)->SetAsString(0, 0, "x");
  }
  book.WriteToFile(file);
  return file;
}

template <typename T>
T& Control(TUIForm& form, const char* name) {
  return *TRttiUtil::Cast<T>(UUIUtil::GetComponent(form, name));
}

// The one-workbook page with its file destination controller, as the wizard builds it.
struct TExcelPage {
  TFactoryScope Scope;
  TFileDestOptions Options{"Excel"};
  TSaveExcelDlg Form;
  TFileDestUIPackage Package{"Excel"};
  TFileDestController Controller{"Excel"};
  TTableLikeSource Source;
  TMessages Messages;

  TExcelPage() {
    Package.Bind(Form);
    Controller.SetOptions(&Options);
    Controller.SetSourceOptions(&Source);
    Controller.Init(&Package);
  }
  TExcelExportView& View() { return *static_cast<TExcelExportController&>(Controller.ExportController()).ExcelView(); }
  TUIFileNameEdit& File() { return Control<TUIFileNameEdit>(Form, "edtDataFile"); }
  TUISpinEdit& Records() { return Control<TUISpinEdit>(Form, "edtRecordsPerSheet"); }
  TUIComboBox& Sheet() { return Control<TUIComboBox>(Form, "cbbSheetName"); }
  TUICheckBox& Replace() { return Control<TUICheckBox>(Form, "chkNewFile"); }
  TExcelExportOptions& Excel() { return static_cast<TExcelExportOptions&>(Options.ExportOptions()); }
};
} // namespace

// The page limits records per sheet by the form the writer gives the name
// (any letter case, the macro-enabled workbook too), not by the name as typed.
TEST(ExcelDestPage, RecordsPerSheetFollowTheFormTheWriterGivesTheName) {
  TExcelPage page;
  struct TCase {
    std::string File;
    int Typed, Kept;
    std::string Message;
  };
  const TCase cases[] = {
      {"/out/a.xlsx", 2000000, 1048576, "xlsx file sheet max records 1048576."},
      {"/out/a.xlsx", 1048576, 1048576, ""},
      {"/out/a.XLSX", 70000, 70000, ""},
      {"/out/a.XLSX", 2000000, 1048576, "xlsx file sheet max records 1048576."},
      {"/out/a.xlsm", 70000, 70000, ""},
      {"/out/a.xls", 65537, 65536, "xls file sheet max records 65536."},
      {"/out/a.XLS", 70000, 65536, "xls file sheet max records 65536."},
      {"/out/a.csv", 65536, 65536, ""},
      {"/out/a", 70000, 65536, "xls file sheet max records 65536."},
  };
  for (const TCase& c : cases) {
    page.File().SetText(c.File);
    page.Messages.Texts.clear();
    page.Records().SetValue(c.Typed);
    EXPECT_EQ(page.Records().Value(), c.Kept) << c.File;
    EXPECT_EQ(page.Messages.Texts.empty() ? "" : page.Messages.Texts[0], c.Message) << c.File;
  }
  // A name of the other form resets the limit to that form's; one of the
  // same form keeps what the user chose.
  page.File().SetText("/out/b.xlsx");
  EXPECT_EQ(page.Records().Value(), 1048576);
  page.File().SetText("/out/b.xls");
  EXPECT_EQ(page.Records().Value(), 65536);
  page.Records().SetValue(1000);
  page.File().SetText("/out/c.xls");
  EXPECT_EQ(page.Records().Value(), 1000);
  page.File().SetText("/out/c.XLSX");
  EXPECT_EQ(page.Records().Value(), 1048576);
}

// Next with a name of no extension: the page's default extension is added
// before the summary shows the name, and the page keeps what the user chose.
TEST(ExcelDestPage, NextGivesANameWithoutExtensionThePagesDefault) {
  TExcelPage page;
  const std::string dir = MakeTestDir("bare-name");
  struct TCase {
    std::string Typed, Taken;
  };
  const TCase cases[] = {
      {dir + "/report", dir + "/report.xls"},
      {dir + "/report.", dir + "/report.xls"},
      {dir + "/report.xlsx", dir + "/report.xlsx"},
      {dir + "/report.csv", dir + "/report.csv"},
  };
  for (const TCase& c : cases) {
    page.File().SetText(c.Typed);
    page.Sheet().SetText("Mine");
    page.Records().SetValue(1000);
    page.Messages.Texts.clear();
    EXPECT_TRUE(page.Controller.Validate()) << c.Typed;
    EXPECT_TRUE(page.Messages.Texts.empty()) << page.Messages.Texts[0];
    EXPECT_EQ(page.File().Text(), c.Taken);
    EXPECT_EQ(page.Options.GetDestFile(), c.Taken);
    EXPECT_EQ(page.Records().Value(), 1000) << c.Typed;
    EXPECT_EQ(page.View().GetSheetName(), "Mine");
    // Checking the name leaves no file behind.
    EXPECT_FALSE(UFileUtil::FileExists(c.Taken));
  }
}

TEST(ExcelDestPage, ANewFileKeepsTheTypedSheetAndCannotBeReplaced) {
  TExcelPage page;
  page.Sheet().SetText("Mine");
  page.File().SetText(MakeTestDir("newfile") + "/new.xlsx");
  EXPECT_FALSE(page.Replace().Enabled());
  EXPECT_TRUE(page.Sheet().Items().empty());
  EXPECT_EQ(page.View().GetSheetName(), "Mine");
  // A new source names the sheet.
  page.Source.SetSourceItem("ORDERS");
  page.Controller.SourceChanged();
  EXPECT_EQ(page.View().GetSheetName(), "ORDERS");
}

TEST(ExcelDestPage, AnExistingWorkbookOffersItsNonEmptySheets) {
  for (bool withData : {false, true}) {
    TExcelPage page;
    const std::string file = FixtureWorkbook(withData ? "with-data.xlsx" : "other.xlsx", withData);
    page.Sheet().SetText("");
    page.File().SetText(file);
    EXPECT_TRUE(page.Replace().Enabled());
    const std::vector<std::string> expected =
        withData ? std::vector<std::string>{"Other", "Data"} : std::vector<std::string>{"Other"};
    EXPECT_EQ(page.Sheet().Items(), expected);
    EXPECT_EQ(page.View().GetSheetName(), withData ? "Data" : "Other");
  }
  // The source's table is chosen when the workbook has it, whatever its case; else the first sheet.
  TExcelPage page;
  page.Source.SetSourceItem("data");
  page.File().SetText(FixtureWorkbook("pick.xlsx", true));
  page.View().SetSheetName("DATA");
  EXPECT_EQ(page.View().GetSheetName(), "Data");
  page.View().SetSheetName("Missing");
  EXPECT_EQ(page.View().GetSheetName(), "Other");
}

TEST(ExcelDestPage, TheSheetListIsReadOncePerFileVersion) {
  TExcelPage page;
  const std::string file = FixtureWorkbook("cached.xlsx", true);
  const int before = page.View().WorkbookReads();
  // Typing the name: every key sets the file name again.
  const std::string folder = UFileUtil::ExtractFilePath(file);
  for (const std::string& typed : {file, folder + "c", file, file}) page.File().SetText(typed);
  EXPECT_EQ(page.View().WorkbookReads(), before + 1);
  // The file changed on disk: read again.
  struct utimbuf times{100000, 100000};
  ASSERT_EQ(::utime(file.c_str(), &times), 0);
  page.File().SetText(folder + "c");
  page.File().SetText(file);
  EXPECT_EQ(page.View().WorkbookReads(), before + 2);
}

TEST(ExcelDestPage, NewSheetAddsOnlyAConfirmedName) {
  TExcelPage page;
  page.File().SetText(FixtureWorkbook("newsheet.xlsx", false));
  TUIDialogs::TAnswer answer = TUIDialogs::maCancel;
  TUIDialogs::Responder = [&](const TUIDialogs::TMessage&) { return answer; };
  page.View().NewSheet();
  answer = TUIDialogs::maOk; // confirmed, but the answer is empty
  page.View().NewSheet();
  EXPECT_EQ(page.Sheet().Items(), std::vector<std::string>{"Other"});
  TUIDialogs::Responder = nullptr;
}

TEST(ExcelDestPage, SavesAndLoadsTheWorkbookOptions) {
  TExcelPage page;
  const std::string file = FixtureWorkbook("options.xlsx", true);
  page.File().SetText(file);
  page.Replace().SetChecked(false);
  page.View().SetSheetName("Other");
  page.Records().SetValue(1000);
  page.Controller.SaveSessionOptions();
  EXPECT_EQ(page.Options.GetDestFile(), file);
  EXPECT_EQ(page.Excel().SheetName, "Other");
  EXPECT_EQ(page.Excel().RecordLimit, 1000);
  EXPECT_FALSE(page.Excel().ReplaceExistFile);
  EXPECT_EQ(page.Excel().SaveType, "Replace");

  // A loaded session keeps its own limit although the file name resets it.
  page.Excel().RecordLimit = 500;
  page.Excel().SheetName = "Data";
  page.Excel().FileName = file;
  page.Controller.LoadSessionOptions();
  EXPECT_EQ(page.Records().Value(), 500);
  EXPECT_EQ(page.View().GetSheetName(), "Data");

  page.Sheet().SetText("");
  page.Messages.Texts.clear();
  EXPECT_FALSE(page.Controller.Validate());
  EXPECT_EQ(page.Messages.Texts, std::vector<std::string>{"choice or input sheet name"});
}

// ---- Many tables

namespace {
struct TExcelSetPage {
  TFactoryScope Scope;
  TNItemDestSetOptions Options{"Excel"};
  TSaveExcelSetEnhanceDlg Form;
  TNItemDestSetUIPackage Package{"Excel"};
  TNItemDestSetController Controller{"Excel"};
  TMessages Messages;

  TExcelSetPage() {
    Package.Bind(Form);
    Controller.SetOptions(&Options);
    Controller.Init(&Package);
  }
  TExcelDestSetContainView& View() {
    return *static_cast<TExcelDestSetContainController&>(Controller.ContainController()).ContainView();
  }
  TExcelDestSetContainOptions& Contain() { return static_cast<TExcelDestSetContainOptions&>(Options.ContainOptions()); }
  TUIFileNameEdit& File() { return Control<TUIFileNameEdit>(Form, "edtDataFile"); }
  TUIFolderEdit& Folder() { return Control<TUIFolderEdit>(Form, "edtDataFolder"); }
  TUIRadioGroup& FileType() { return Control<TUIRadioGroup>(Form, "rgFileType"); }
  TUIRadioGroup& StoreType() { return Control<TUIRadioGroup>(Form, "rgStoreType"); }
  TUISpinEdit& Records() { return Control<TUISpinEdit>(Form, "edtRecordsPerSheet"); }
};
} // namespace

TEST(ExcelSetDestPage, StartsInExportTablesWhichIsMadeWhenMissing) {
  const std::string folder = USystemUtil::GetMyDocumentsFolder() + "/export_tables";
  ::rmdir(folder.c_str());
  TExcelSetPage page;
  EXPECT_TRUE(UFileUtil::DirectoryExists(folder));
  EXPECT_EQ(page.Folder().Text(), folder);
  EXPECT_TRUE(page.Folder().Enabled());
  EXPECT_FALSE(page.File().Enabled());
}

TEST(ExcelSetDestPage, FileTypeDecidesExtensionFilterAndRecords) {
  TExcelSetPage page;
  page.File().SetText("/out/my.dir/all.xls");
  page.FileType().SetItemIndex(1);
  EXPECT_EQ(page.File().Text(), "/out/my.dir/all.xlsx");
  EXPECT_EQ(page.File().Filter, "Excel 2007 file (*.xlsx)|*.xlsx");
  EXPECT_EQ(page.Records().Value(), 1048576);
  page.FileType().SetItemIndex(0);
  EXPECT_EQ(page.File().Text(), "/out/my.dir/all.xls");
  EXPECT_EQ(page.Records().Value(), 65536);
  page.Records().SetValue(70000);
  EXPECT_EQ(page.Records().Value(), 65536);
  EXPECT_EQ(page.Messages.Texts.back(), "xls file sheet max records 65536.");
  // A name without a dot keeps its name until Next; the file type's limit holds all the same.
  page.File().SetText("/out/my.dir/all");
  page.FileType().SetItemIndex(1);
  EXPECT_EQ(page.File().Text(), "/out/my.dir/all");
  page.Messages.Texts.clear();
  page.Records().SetValue(2000000);
  EXPECT_EQ(page.Records().Value(), 1048576);
  EXPECT_EQ(page.Messages.Texts, std::vector<std::string>{"xlsx file sheet max records 1048576."});
}

// The file type decides the form: the limit follows it in either store type,
// and Next gives the workbook's name the type's extension before the summary
// shows it.
TEST(ExcelSetDestPage, TheFileTypeDecidesTheLimitAndTheWorkbooksExtension) {
  TExcelSetPage page;
  const std::string dir = MakeTestDir("settype");
  struct TCase {
    int Store, Type;
    std::string File;
    int Typed, Kept;
    std::string Taken;
  };
  const TCase cases[] = {
      // A folder of workbooks: the file edit is empty and off.
      {0, 1, "", 2000000, 1048576, ""},
      {0, 0, "", 70000, 65536, ""},
      // One workbook.
      {1, 1, dir + "/all", 1048576, 1048576, dir + "/all.xlsx"},
      {1, 1, dir + "/all.XLSX", 70000, 70000, dir + "/all.XLSX"},
      {1, 0, dir + "/all", 70000, 65536, dir + "/all.xls"},
      {1, 0, dir + "/sales.2024", 1000, 1000, dir + "/sales.2024.xls"},
      {1, 1, dir + "/sales.2024", 1000, 1000, dir + "/sales.2024.xlsx"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File + " " + std::to_string(c.Type));
    page.StoreType().SetItemIndex(c.Store);
    page.Folder().SetText(dir);
    page.FileType().SetItemIndex(c.Type);
    page.File().SetText(c.File);
    page.Records().SetValue(c.Typed);
    EXPECT_EQ(page.Records().Value(), c.Kept);
    EXPECT_TRUE(page.View().Validate());
    EXPECT_EQ(page.File().Text(), c.Taken);
    EXPECT_EQ(page.Contain().DestFile, c.Taken);
    EXPECT_EQ(page.Contain().FileType, page.View().GetFileType());
  }
}

TEST(ExcelSetDestPage, LoadsASessionWithoutLosingItsRecordLimit) {
  TExcelSetPage page;
  page.Contain().DestFolder = "/saved";
  page.Contain().DestFile = "/saved/all.xlsx";
  page.Contain().FileType = "Xlsx (Excel 2007)";
  page.Contain().StoreType = "1 Table 1 Sheet";
  page.Contain().RecordLimit = 1000;
  page.Controller.LoadSessionOptions();
  EXPECT_EQ(page.Records().Value(), 1000);
  EXPECT_TRUE(page.File().Enabled());
  EXPECT_FALSE(page.Folder().Enabled());
  EXPECT_EQ(page.Contain().RecordLimit, 1000);
  page.Controller.SaveSessionOptions();
  EXPECT_EQ(page.Contain().RecordLimit, 1000);
  EXPECT_EQ(page.Contain().StoreType, "1 Table 1 Sheet");
  EXPECT_EQ(page.Contain().FileType, "Xlsx (Excel 2007)");

  page.Contain().FileType = "Csv";
  page.Controller.LoadSessionOptions();
  EXPECT_EQ(page.View().GetFileType(), "Xls (Excel)");
}

TEST(ExcelSetDestPage, ValidationChecksTheFolderOrTheWorkbooksFolder) {
  TExcelSetPage page;
  const std::string dir = MakeTestDir("setvalidate");
  struct TCase {
    int Store;
    std::string Folder, File, Message;
  };
  const TCase cases[] = {
      {0, "", "", "Please choice data file folder."},
      {0, dir + "/nope", "", "Directory \"" + dir + "/nope\" not exists."},
      {0, dir, "", ""},
      {1, dir, "", "Please choice data file."},
      {1, dir, dir + "/nope/all.xls", "Directory \"" + dir + "/nope\" not exists."},
      {1, "", dir + "/all.xls", ""},
  };
  for (const TCase& c : cases) {
    page.StoreType().SetItemIndex(c.Store);
    page.Folder().SetText(c.Folder);
    page.File().SetText(c.File);
    page.Messages.Texts.clear();
    EXPECT_EQ(page.View().Validate(), c.Message.empty()) << c.Message;
    EXPECT_EQ(page.Messages.Texts.empty() ? "" : page.Messages.Texts[0], c.Message);
  }
}

TEST(ProductRegistrations, ExcelDestinationPartsAndPagesAreMadeByName) {
  TFactoryScope scope;
  TTestFactory& f = *scope.Factory;
  auto one = TConvertTypeOptions::CreateFromConvertType("TableSetToExcel");
  auto many = TConvertTypeOptions::CreateFromConvertType("TableSetToExcelSet");
  const std::pair<std::function<std::unique_ptr<TObject>()>, const char*> made[] = {
      {[&] { return f.NewDestUIPackage("Excel"); }, "TFileDestUIPackage"},
      {[&] { return f.NewDestController("Excel"); }, "TFileDestController"},
      {[&] { return f.NewFileExportUIPackage("Excel"); }, "TExcelExportUIPackage"},
      {[&] { return f.NewFileExportController("Excel"); }, "TExcelExportController"},
      {[&] { return f.NewDestSetContainUIPackage("Excel"); }, "TExcelDestSetContainUIPackage"},
      {[&] { return f.NewDestSetContainController("Excel"); }, "TExcelDestSetContainController"},
      {[&] { return f.NewDestAreaUIPackage(*one); }, "TFileDestUIPackage"},
      {[&] { return f.NewDestSetController(*one); }, "T1ItemDestSetController"},
      {[&] { return f.NewDestAreaUIPackage(*many); }, "TNItemDestSetUIPackage"},
      {[&] { return f.NewDestSetController(*many); }, "TNItemDestSetController"},
      {[&] { return f.NewFieldMapUIPackage(*many); }, "TFieldMapUIPackage"},
      {[&] { return f.NewFieldMapController(*many); }, "TFileColumnMapController"},
      {[&] { return f.NewPreviewController(*many); }, "TNullPreviewController"},
      {[&] { return f.NewDlg("Excel", "Dest"); }, "TSaveExcelDlg"},
      {[&] { return f.NewDlg("ExcelSet", "DestSet"); }, "TSaveExcelSetEnhanceDlg"},
  };
  for (const auto& [make, className] : made) EXPECT_EQ(make()->ClassName(), className);
  auto form = f.NewDlg("Excel", "Dest");
  EXPECT_EQ(static_cast<TUIForm*>(form.get())->Owner(), nullptr);
}

TEST(ExcelDestPage, AFileThatIsNoWorkbookRaisesEachTimeItIsChosen) {
  TExcelPage page;
  const std::string file = MakeTestDir("notabook") + "/notes.xlsx";
  std::ofstream(file) << "plain text, no workbook";
  EXPECT_NE(ErrorOf([&] { page.View().SetFileName(file); }), "(no error)");
  // A failed read is not kept as the file's sheet list.
  const int reads = page.View().WorkbookReads();
  EXPECT_NE(ErrorOf([&] { page.View().SetFileName(file); }), "(no error)");
  EXPECT_EQ(page.View().WorkbookReads(), reads + 1);
  EXPECT_TRUE(page.Sheet().Items().empty());
}
