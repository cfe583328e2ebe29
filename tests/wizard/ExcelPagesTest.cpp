// The product's Excel destination pages: one workbook, and many tables into a
// folder or one workbook.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLayout>
#include <QTableWidget>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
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
#include "UExcelSheetList.h"
#include "UFileColumnMapController.h"
#include "UFileDestController.h"
#include "UFileUtil.h"
#include "UPreviewController.h"
#include "UIGrids.h"
#include "USaveExcelDlg.h"
#include "USaveExcelSetEnhanceDlg.h"
#include "UIEvents.h"
#include "UNativeExcelObject.h"
#include "USystemUtil.h"
#include "UWizardDlg.h"
#include "UUIUtil.h"
#include "XLSBook.h"

using namespace desttest;

namespace {
// A workbook with a sheet "Other" holding a row, an empty sheet and, when asked, a sheet "Data" with a row.
std::string FixtureWorkbook(const std::string& name, bool withData) {
  const std::string file = MakeTestDir("book-" + name) + "/" + name;
  TXLSBook book;
  if (UFileUtil::ExtractFileExt(name) == ".xls") book.SetVersion(xvExcel97);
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
  // Lets the window's event loop run until the sheets of the named workbook are shown.
  void WaitForSheets() {
    while (View().ListingSheets()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
};

// The messages of exceptions that reach the window's exception report.
struct TReported {
  std::vector<std::string> Messages;
  std::function<void(const std::string&)> Saved = TUIEvents::ExceptionHandler;
  TReported() {
    TUIEvents::ExceptionHandler = [this](const std::string& m) { Messages.push_back(m); };
  }
  ~TReported() { TUIEvents::ExceptionHandler = Saved; }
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

// Next with a name of no workbook's extension: the page's default extension
// is added before the summary shows the name, and the page keeps what the
// user chose.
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
      {dir + "/report.XLS", dir + "/report.XLS"},
      {dir + "/x6c.2024", dir + "/x6c.2024.xls"},
      {dir + "/report.csv", dir + "/report.csv.xls"},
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
  for (const std::string ext : {".xlsx", ".xls"})
    for (bool withData : {false, true}) {
      TExcelPage page;
      const std::string file = FixtureWorkbook((withData ? "with-data" : "other") + ext, withData);
      page.Sheet().SetText("");
      page.File().SetText(file);
      EXPECT_TRUE(page.Replace().Enabled());
      page.WaitForSheets();
      const std::vector<std::string> expected =
          withData ? std::vector<std::string>{"Other", "Data"} : std::vector<std::string>{"Other"};
      EXPECT_EQ(page.Sheet().Items(), expected) << file;
      EXPECT_EQ(page.View().GetSheetName(), withData ? "Data" : "Other") << file;
      // The list the workbook's summary gives.
      TNativeExcelObject summary;
      summary.Open(file);
      EXPECT_EQ(page.Sheet().Items(), summary.SheetNames.Items()) << file;
    }
  // The source's table is chosen when the workbook has it, whatever its case; else the first sheet.
  TExcelPage page;
  page.Source.SetSourceItem("data");
  page.File().SetText(FixtureWorkbook("pick.xlsx", true));
  page.WaitForSheets();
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
  page.WaitForSheets();
  EXPECT_EQ(page.Sheet().Items(), (std::vector<std::string>{"Other", "Data"}));
  // Listed: the name typed again shows the list at once.
  page.File().SetText(folder + "c");
  page.File().SetText(file);
  EXPECT_FALSE(page.View().ListingSheets());
  EXPECT_EQ(page.Sheet().Items(), (std::vector<std::string>{"Other", "Data"}));
  EXPECT_EQ(page.View().WorkbookReads(), before + 1);
  // The file changed on disk: read again.
  struct utimbuf times{100000, 100000};
  ASSERT_EQ(::utime(file.c_str(), &times), 0);
  page.File().SetText(folder + "c");
  page.File().SetText(file);
  EXPECT_EQ(page.View().WorkbookReads(), before + 2);
}

// The page shows again (Back to it from a later page) after its workbook was
// written beside it, under the same name (a sheet appended by a run, the
// file replaced through a rename): the sheets are listed again. A workbook
// as it was listed is not read again.
TEST(ExcelDestPage, ShownAgainThePageListsAWorkbookThatChangedMeanwhile) {
  TExcelPage page;
  const std::string file = FixtureWorkbook("shown-again.xlsx", false);
  page.Form.Widget()->show();
  page.File().SetText(file);
  page.WaitForSheets();
  ASSERT_EQ(page.Sheet().Items(), std::vector<std::string>{"Other"});
  const int reads = page.View().WorkbookReads();
  page.Form.Widget()->hide();
  page.Form.Widget()->show();
  EXPECT_FALSE(page.View().ListingSheets());
  EXPECT_EQ(page.View().WorkbookReads(), reads);

  // Written again with a sheet more, keeping the time of the listed file.
  struct stat before{};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  page.Form.Widget()->hide();
  const std::string other = FixtureWorkbook("shown-again-2.xlsx", true);
  ASSERT_EQ(std::rename(other.c_str(), file.c_str()), 0);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  page.Form.Widget()->show();
  page.WaitForSheets();
  EXPECT_EQ(page.View().WorkbookReads(), reads + 1);
  EXPECT_EQ(page.Sheet().Items(), (std::vector<std::string>{"Other", "Data"}));
}

TEST(ExcelDestPage, NewSheetAddsOnlyAConfirmedName) {
  TExcelPage page;
  page.File().SetText(FixtureWorkbook("newsheet.xlsx", false));
  page.WaitForSheets();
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
  page.WaitForSheets();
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
  page.WaitForSheets();
  EXPECT_EQ(page.View().GetSheetName(), "Data");
  EXPECT_EQ(page.Sheet().ItemIndex(), 1);

  page.Sheet().SetText("");
  page.Messages.Texts.clear();
  EXPECT_FALSE(page.Controller.Validate());
  EXPECT_EQ(page.Messages.Texts, std::vector<std::string>{"choice or input sheet name"});
}

// The target page opened after a smaller page (the source page's 624 x 442)
// takes that page's place at no less than its own content needs: every
// column of the map and more than a handful of its rows; made larger, its
// file name grows with it.
TEST(ExcelDestPage, OpensLargeEnoughForItsContentAndItsFieldsGrowWithIt) {
  TExcelPage page;
  auto& grid = Control<TUITypedGrid>(page.Form, "grdFields");
  grid.SetRowCount(30);
  TWizardDlg source(nullptr, "frmSource");
  source.Widget()->resize(624, 442);
  source.Widget()->move(100, 80);
  source.ShowPage();
  page.Form.ShowPageInPlaceOf(source);
  source.HidePage();
  QCoreApplication::processEvents();
  QWidget* window = page.Form.Widget();
  EXPECT_EQ(window->pos(), QPoint(100, 80));
  EXPECT_GE(window->width(), window->sizeHint().width());
  EXPECT_GE(window->height(), window->sizeHint().height());
  // Every column in sight, NullIf included, and ten rows.
  auto* table = static_cast<QTableWidget*>(grid.Widget());
  int columns = 0;
  for (int c = 0; c < table->columnCount(); ++c) columns += table->columnWidth(c);
  EXPECT_GE(table->viewport()->width(), columns);
  EXPECT_GE(table->viewport()->height(), 10 * table->verticalHeader()->defaultSectionSize());

  QWidget* file = page.File().Widget();
  const int narrow = file->width();
  window->resize(window->width() + 300, window->height());
  QCoreApplication::processEvents();
  window->layout()->activate();
  EXPECT_GE(file->width(), narrow + 250) << narrow;
  page.Form.HidePage();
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

namespace {
// The file a many-tables run from the command line writes for one workbook of
// all tables, from the options a session holds.
std::string CommandLineWorkbook(const std::string& folder, const std::string& file, const std::string& type) {
  TExcelDestSetContainOptions options;
  options.StoreType = "1 Table 1 Sheet";
  options.DestFolder = folder;
  options.DestFile = file;
  options.FileType = type;
  TFileDestOptions dest("Excel");
  options.BeginRun();
  options.ConfigItemDest(dest, {"T", "T"});
  return dest.GetDestFile();
}
} // namespace

// The page names the workbook by the command line's rule: a session run from
// either writes the same file, the macro-enabled form and a name whose dot is
// no workbook's extension included.
TEST(ExcelSetDestPage, TheWorkbooksNameTakesTheFileTypeByTheCommandLinesRule) {
  TExcelSetPage page;
  const std::string dir = MakeTestDir("settyperule");
  const char* types[] = {"Xls (Excel)", "Xlsx (Excel 2007)"};
  for (const char* name : {"report.xlsm", "sales.2024", "all.xls", "all.XLSX", "all.xlsx", "all", "all."}) {
    for (int type = 0; type < 2; ++type) {
      SCOPED_TRACE(std::string(name) + " as " + types[type]);
      page.StoreType().SetItemIndex(1);
      page.Folder().SetText(dir);
      page.FileType().SetItemIndex(1 - type);
      page.File().SetText(dir + "/" + name);
      // The user chooses the type, then goes on.
      page.FileType().SetItemIndex(type);
      ASSERT_TRUE(page.View().Validate());
      EXPECT_EQ(page.File().Text(), CommandLineWorkbook(dir, dir + "/" + name, types[type]));
    }
  }
}

// A session loads with the workbook's name as it was saved: the page shows
// it, and saving the session again keeps it.
TEST(ExcelSetDestPage, LoadingASessionKeepsTheWorkbooksName) {
  TExcelSetPage page;
  for (const char* type : {"Xls (Excel)", "Xlsx (Excel 2007)"}) {
    for (const char* file : {"/saved/report.xlsm", "/saved/sales.2024", "/saved/all.xls", "/saved/all"}) {
      SCOPED_TRACE(std::string(file) + " as " + type);
      page.Contain().DestFolder = "/saved";
      page.Contain().DestFile = file;
      page.Contain().FileType = type;
      page.Contain().StoreType = "1 Table 1 Sheet";
      page.Controller.LoadSessionOptions();
      EXPECT_EQ(page.File().Text(), file);
      page.Controller.SaveSessionOptions();
      EXPECT_EQ(page.Contain().DestFile, file);
    }
  }
}

// A workbook name typed without a folder goes into the page's data folder
// (the documents' "export_tables" when it has none), never into the
// program's working folder, and the summary shows the whole path.
TEST(ExcelSetDestPage, AWorkbookNameWithoutAFolderGoesIntoTheDataFolder) {
  TExcelSetPage page;
  const std::string dir = MakeTestDir("setbarename");
  const std::string standard = USystemUtil::GetMyDocumentsFolder() + "/export_tables";
  EXPECT_EQ(page.Folder().Text(), standard);
  page.StoreType().SetItemIndex(1);
  page.FileType().SetItemIndex(1);
  EXPECT_FALSE(page.Folder().Enabled());
  page.File().SetText("d_many");
  ASSERT_TRUE(page.View().Validate());
  EXPECT_EQ(page.File().Text(), standard + "/d_many.xlsx");
  EXPECT_EQ(page.Contain().DestFile, standard + "/d_many.xlsx");
  EXPECT_EQ(page.Options.GetDescription(), standard + "/d_many.xlsx");

  page.StoreType().SetItemIndex(0);
  page.Folder().SetText(dir);
  page.StoreType().SetItemIndex(1);
  page.File().SetText("d_many.xls");
  ASSERT_TRUE(page.View().Validate());
  EXPECT_EQ(page.File().Text(), dir + "/d_many.xlsx");

  // The page's name is the one the command line writes.
  EXPECT_EQ(CommandLineWorkbook(dir, page.File().Text(), "Xlsx (Excel 2007)"), dir + "/d_many.xlsx");
  // A session saved elsewhere with a name of no folder: the summary shows
  // the whole path the run writes.
  page.Contain().DestFile = "d_many";
  page.Contain().FileType = "Xls (Excel)";
  EXPECT_EQ(page.Options.GetDescription(), UFileUtil::ExpandFileName("d_many.xls"));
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
  // The reason reaches the exception report once the listing is done.
  TReported reported;
  page.View().SetFileName(file);
  page.WaitForSheets();
  ASSERT_EQ(reported.Messages.size(), 1u);
  EXPECT_EQ(reported.Messages[0].rfind("Can not read file \"" + file + "\" as Excel file: ", 0), 0u)
      << reported.Messages[0];
  // A failed read is not kept as the file's sheet list.
  const int reads = page.View().WorkbookReads();
  page.View().SetFileName(file);
  page.WaitForSheets();
  EXPECT_EQ(reported.Messages.size(), 2u);
  EXPECT_EQ(page.View().WorkbookReads(), reads + 1);
  EXPECT_TRUE(page.Sheet().Items().empty());
}

// ---- Listing a workbook's sheets off the window's thread

namespace {
// Holds a listing on the listing's thread until the test opens it.
struct TGate {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Entered = false, Open = false;
  std::thread::id Thread;

  void Pass() {
    std::unique_lock<std::mutex> lock(Lock);
    Entered = true;
    Thread = std::this_thread::get_id();
    Changed.notify_all();
    Changed.wait(lock, [this] { return Open; });
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(Lock);
    Changed.wait(lock, [this] { return Entered; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(Lock);
    Open = true;
    Changed.notify_all();
  }
};

// A lister that stops at the gate of the file's name, then lists the file as the page would.
TSheetListing::TLister GatedLister(std::map<std::string, TGate*> gates) {
  const std::thread::id window = std::this_thread::get_id();
  return [gates, window](const std::string& file, const std::atomic<bool>&) {
    // Held on the window's thread, the page could never answer again: that
    // thread lists at once and the test sees where it ran.
    auto gate = gates.find(file);
    if (gate != gates.end()) {
      if (std::this_thread::get_id() != window) gate->second->Pass();
      else gate->second->Thread = window;
    }
    TNativeExcelObject summary;
    summary.Open(file);
    return summary.SheetNames.Items();
  };
}
} // namespace

TEST(ExcelDestPage, TheWindowAnswersWhileAWorkbookIsListed) {
  TExcelPage page;
  const std::string file = FixtureWorkbook("held.xlsx", true);
  TGate gate;
  page.View().SetSheetLister(GatedLister({{file, &gate}}));
  page.File().SetText(file);
  gate.WaitEntered();
  EXPECT_NE(gate.Thread, std::this_thread::get_id());
  EXPECT_TRUE(page.View().ListingSheets());
  EXPECT_TRUE(page.Replace().Enabled());
  // Events posted to the window are served, and the user types a sheet name,
  // while the listing is held.
  bool served = false;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { served = true; }, Qt::QueuedConnection);
  while (!served) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  page.Sheet().SetText("Mine");
  EXPECT_TRUE(page.Sheet().Items().empty());
  gate.Release();
  page.WaitForSheets();
  EXPECT_EQ(page.Sheet().Items(), (std::vector<std::string>{"Other", "Data"}));
  EXPECT_EQ(page.View().GetSheetName(), "Mine");
}

TEST(ExcelDestPage, AListingOfAnEarlierNameDoesNotOverwriteTheNewerOne) {
  TExcelPage page;
  const std::string older = FixtureWorkbook("older.xlsx", false);
  const std::string newer = FixtureWorkbook("newer.xlsx", true);
  TGate first, second;
  page.View().SetSheetLister(GatedLister({{older, &first}, {newer, &second}}));
  page.Sheet().SetText("");
  page.File().SetText(older);
  first.WaitEntered();
  page.File().SetText(newer);
  // The older listing ends and hands its sheets over before the newer one starts.
  first.Release();
  second.WaitEntered();
  QCoreApplication::processEvents();
  EXPECT_TRUE(page.Sheet().Items().empty());
  EXPECT_EQ(page.View().GetSheetName(), "");
  EXPECT_TRUE(page.View().ListingSheets());
  second.Release();
  page.WaitForSheets();
  EXPECT_EQ(page.Sheet().Items(), (std::vector<std::string>{"Other", "Data"}));
  EXPECT_EQ(page.View().GetSheetName(), "Data");
  // Naming the older file again shows its own sheets.
  page.View().SetSheetLister(GatedLister({}));
  page.File().SetText(older);
  page.WaitForSheets();
  EXPECT_EQ(page.Sheet().Items(), std::vector<std::string>{"Other"});
}

TEST(ExcelDestPage, TheSourcesSheetIsChosenAmongSheetsListedLater) {
  // The file is named, then the source's table proposed, before the sheets come.
  for (const char* table : {"data", "Missing"}) {
    TExcelPage page;
    const std::string file = FixtureWorkbook("later.xlsx", true);
    TGate gate;
    page.View().SetSheetLister(GatedLister({{file, &gate}}));
    page.File().SetText(file);
    gate.WaitEntered();
    page.View().SetSheetName(table);
    gate.Release();
    page.WaitForSheets();
    EXPECT_EQ(page.View().GetSheetName(), std::string(table) == "data" ? "Data" : "Other");
  }
}

TEST(ExcelDestPage, ClosingThePageWhileAWorkbookIsListedIsSafe) {
  const std::string file = FixtureWorkbook("closing.xlsx", true);
  // Held until the page stops the listing as it goes.
  {
    auto page = std::make_unique<TExcelPage>();
    std::atomic<bool> entered{false};
    page->View().SetSheetLister([&](const std::string&, const std::atomic<bool>& stop) -> std::vector<std::string> {
      entered = true;
      while (!stop) std::this_thread::yield();
      throw UExcelSheetList::EListingStopped();
    });
    page->File().SetText(file);
    while (!entered) std::this_thread::yield();
    page.reset();
    QCoreApplication::processEvents();
  }
  // Listed, its result not yet delivered when the page goes.
  {
    auto page = std::make_unique<TExcelPage>();
    TReported reported;
    page->File().SetText(file);
    page.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(reported.Messages.empty());
  }
}
