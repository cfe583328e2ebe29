// The file part of a destination page and the file destination controller.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "DestTestSupport.h"
#include "QtTestApp.h"
#include "TestSupport.h"
#include "UDestFileController.h"
#include "UDestOptions.h"
#include "UFileDestController.h"
#include "UFileUtil.h"
#include "UFileViewerForm.h"
#include "USystemUtil.h"
#include "UUIUtil.h"

// Tests how a destination page proposes, checks and opens its output file, first through
// TDestFileView alone, then through TFileDestController, and last the file viewer. The two
// fixtures bind a form's controls to the class under test; a test then changes the source, the
// options or a control and reads back the others. The test export part records what it is told in
// Calls, so tests clear that list before the step they measure. TUIDialogs::Opener is shared by
// the process, so a test that replaces it puts the old value back.
STROVIX_QT_TEST_APP;

using namespace desttest;

namespace {
// The view is built in the constructor body because the package must be bound to the form's
// controls first. Reverse destruction then drops the view before the package and form it works on.
struct TFilePart {
  std::unique_ptr<TUIForm> Form = NewFilePage();
  TDestFileUIPackage Package;
  std::unique_ptr<TDestFileView> View;
  TFilePart() {
    Package.Bind(*Form);
    View = std::make_unique<TDestFileView>(Package);
  }
  TUIFileNameEdit& Edit() { return *Package.FileEdit; }
};
} // namespace

// The proposal takes its folder from the current name and its base name from the source. Slash,
// asterisk, backslash and bar each become an underscore, while double quotes are dropped. A
// current name with no folder, empty or plain, falls back to the documents folder.
TEST(DestFileView, ProposesACleanedLowerCaseNameInTheFolderOfTheCurrentName) {
  struct TCase {
    std::string Current, Source, Expected;
  };
  const std::string docs = USystemUtil::GetMyDocumentsFolder();
  const TCase cases[] = {
      {"/data/out/old.xlsx", "SALES/2024", "/data/out/sales_2024.xlsx"},
      {"/data/out/old.xlsx", "A*B\\C|D", "/data/out/a_b_c_d.xlsx"},
      {"/data/out/old.xlsx", "\"Quoted\" Name", "/data/out/quoted name.xlsx"},
      {"", "ORDERS", docs + "/orders.xlsx"},
      {"plain.xlsx", "ORDERS", docs + "/orders.xlsx"},
  };
  for (const TCase& c : cases) {
    TFilePart part;
    // An empty current name has no extension to copy, so the proposal's .xlsx has to come from
    // here.
    part.Edit().DefaultExt = "xlsx";
    part.View->SetFileName(c.Current);
    part.View->SetFileNameFromSource(c.Source);
    EXPECT_EQ(part.View->GetFileName(), c.Expected) << c.Source;
  }
}

TEST(DestFileView, FormatSetsExtensionFilterAndTheNamesExtension) {
  struct TCase {
    std::string Format, Before, After, Ext, Filter;
  };
  // The cases vary the letter case of the format names on purpose. "/r/a.b/report" has its only
  // dot in the folder, so nothing is replaced and no extension is added; an empty name stays empty
  // and does not become ".txt". Json sets an extension but leaves the filter empty.
  const TCase cases[] = {
      {"Xls (Excel)", "/r/report.xlsx", "/r/report.xls", "xls", "Excel file (*.xls)|*.xls"},
      {"xlsx (excel 2007)", "/r/report.xls", "/r/report.xlsx", "xlsx", "Excel 2007 file (*.xlsx)|*.xlsx"},
      {"Sql Loader File", "/r/load.txt", "/r/load.ctl", "ctl", "Control file (*.ctl)|*.ctl"},
      {"CSV", "/r/a.b/report", "/r/a.b/report", "csv", "CSV file (*.csv)|*.csv"},
      {"Json", "/r/x.txt", "/r/x.json", "json", ""},
      {"Txt", "", "", "txt", "Text file (*.txt)|*.txt"},
  };
  for (const TCase& c : cases) {
    TFilePart part;
    part.View->SetFileName(c.Before);
    part.View->SetFormat(c.Format);
    EXPECT_EQ(part.View->GetFileName(), c.After) << c.Format;
    EXPECT_EQ(part.Edit().DefaultExt, c.Ext) << c.Format;
    EXPECT_EQ(part.Edit().Filter, c.Filter) << c.Format;
  }
}

TEST(DestFileView, EncodingNotInTheListSelectsNothing) {
  TFilePart part;
  part.View->SetEncoding("UTF-8");
  EXPECT_EQ(part.View->GetEncoding(), "UTF-8");
  part.View->SetEncoding("utf-8"); // items are compared exactly
  EXPECT_EQ(part.Package.EncodingCombo->ItemIndex(), -1);
  // The earlier UTF-8 is not kept: with no item selected, the encoding reads back as empty.
  EXPECT_EQ(part.View->GetEncoding(), "");
}

TEST(DestFileView, ValidationChecksTheFileWithoutLeavingOneBehind) {
  const std::string dir = MakeTestDir("validate");
  const std::string existing = dir + "/existing.xlsx";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before
  // Validate looks at the file.
  std::ofstream(existing) << "workbook bytes";
  TMessages messages;
  TFilePart part;

  part.View->SetFileName("");
  EXPECT_FALSE(part.View->Validate());
  part.View->SetFileName(existing);
  EXPECT_TRUE(part.View->Validate());
  // Checking that a file can be written must not truncate one that is already there.
  EXPECT_EQ(ReadWholeFile(existing), "workbook bytes");
  // A file that could be created is not left there: it would later be read as a workbook.
  part.View->SetFileName(dir + "/new.xlsx");
  EXPECT_TRUE(part.View->Validate());
  EXPECT_FALSE(UFileUtil::FileExists(dir + "/new.xlsx"));
  part.View->SetFileName(dir + "/missing/new.xlsx");
  // A missing folder makes the check fail.
  EXPECT_FALSE(part.View->Validate());

  // Four checks ran and two failed, so two messages also means that the passing ones were silent.
  // The assertion stops the test before the indexes below could run past the end.
  ASSERT_EQ(messages.Texts.size(), 2u);
  EXPECT_EQ(messages.Texts[0], "Please input data file name.");
  // rfind from position 0 compared with 0 is a "starts with" test; the reason after the colon is
  // left out of the comparison.
  EXPECT_EQ(messages.Texts[1].rfind("Can not create data file \"" + dir + "/missing/new.xlsx\" : ", 0), 0u)
      << messages.Texts[1];
  EXPECT_GT(messages.Texts[1].size(), (" : " + dir + "/missing/new.xlsx\"").size() + 25);
}

TEST(DestFileView, WithoutAFileEditEverythingPassesAndNothingIsSet) {
  auto form = NewFilePage(false);
  TDestFileUIPackage package;
  package.Bind(*form);
  TDestFileView view(package);
  view.SetFileName("/x/y.txt");
  view.SetFileNameFromSource("T");
  view.SetFormat("xls (excel)");
  EXPECT_EQ(view.GetFileName(), "");
  // An empty name fails when there is a file edit, as the test above shows; with no edit there is
  // nothing to ask for, so the page passes.
  EXPECT_TRUE(view.Validate());
}

// ---- The file destination controller over a whole page

namespace {
// Scope is declared first, so it is set up before the controller is made and lasts until after it
// is destroyed. Options, Package and Source also outlive nothing but this page, whose controller
// is given their addresses.
struct TFileDestPage {
  TFactoryScope Scope;
  TFileDestOptions Options{"Txt"};
  std::unique_ptr<TUIForm> Form = NewFilePage();
  TFileDestUIPackage Package{"Txt"};
  TFileDestController Controller{"Txt"};
  TTableLikeSource Source;
  int PageChanges = 0;

  TFileDestPage() {
    Package.Bind(*Form);
    // Connected before Init, so the checks that PageChanges is 0 also cover changes raised while
    // the page starts.
    Controller.OnChange = TNotifyEvent{[this](TObject*) { ++PageChanges; }, this};
    Controller.SetOptions(&Options);
    Controller.SetSourceOptions(&Source);
    Controller.Init(&Package);
  }
  // An unchecked cast: it relies on the export part under this controller being the test one.
  TTestExportController& Export() { return static_cast<TTestExportController&>(Controller.ExportController()); }
  TUIFileNameEdit& Edit() { return *Package.DestFileUIPackage().FileEdit; }
};
} // namespace

TEST(FileDestController, StartsAsQueryAndFollowsTheSourceUntilANameIsTyped) {
  TFileDestPage page;
  const std::string docs = USystemUtil::GetMyDocumentsFolder();
  // The start name must be in the control and in the options alike, since either could be set
  // without the other.
  EXPECT_EQ(page.Edit().Text(), docs + "/query.txt");
  EXPECT_EQ(page.Options.GetDestFile(), docs + "/query.txt");

  // Drops what starting the page recorded, so that the entries below come from this source change.
  page.Export().Calls.clear();
  page.Source.SetSourceItem("SALES");
  page.Controller.SourceChanged();
  EXPECT_EQ(page.Options.GetDestFile(), docs + "/sales.txt");
  // Guards the size() - 2 below, which is unsigned and would wrap round with fewer than two
  // entries.
  ASSERT_GE(page.Export().Calls.size(), 2u);
  // The proposal reached the export part as a file change, then the source itself.
  EXPECT_EQ(page.Export().Calls[page.Export().Calls.size() - 2], "DestFileChanged " + docs + "/sales.txt");
  EXPECT_EQ(page.Export().Calls.back(), "SourceChanged SALES");
  // File name changes stay inside the page.
  EXPECT_EQ(page.PageChanges, 0);

  // Several sources into one file: named after the caption.
  page.Options.Shared = true;
  // The item name and the caption differ so that the result tells which one was used: similar.txt,
  // not t1.txt.
  page.Source.ItemName = "T1";
  page.Source.Caption = "SIMILAR";
  page.Controller.SourceChanged();
  EXPECT_EQ(page.Options.GetDestFile(), docs + "/similar.txt");

  // A name the user typed stays whatever source comes next; the export part
  // still hears of the source.
  page.Edit().SetText("/out/first.txt");
  // Cleared after the typing, so that the last entry can only come from the source change that
  // follows.
  page.Export().Calls.clear();
  // With sharing off again the item name counts, so without the typed name the proposal would be
  // orders.txt.
  page.Options.Shared = false;
  page.Source.SetSourceItem("ORDERS");
  page.Controller.SourceChanged();
  EXPECT_EQ(page.Options.GetDestFile(), "/out/first.txt");
  EXPECT_EQ(page.Export().Calls.back(), "SourceChanged ORDERS");

  // So does the name of a loaded session.
  TFileDestPage loaded;
  loaded.Options.DestFileOptions().DestFile = "/loaded/file.txt";
  // Loading brings the name set in the options to the page, and from then on it counts as chosen,
  // not as a proposal.
  loaded.Controller.LoadSessionOptions();
  loaded.Source.SetSourceItem("ORDERS");
  loaded.Controller.SourceChanged();
  EXPECT_EQ(loaded.Options.GetDestFile(), "/loaded/file.txt");
}

TEST(FileDestController, ATextSourceIsNotProposedAsItsOwnDestination) {
  TFileDestPage page;
  const std::string docs = USystemUtil::GetMyDocumentsFolder();
  TTextFileSource source;
  source.SetSourceFile(docs + "/data*.txt");
  source.ItemName = "data*";
  page.Controller.SetSourceOptions(&source);
  // The first proposal would be the source itself: "data*" cleans to "data_", and the folder is the same.
  source.SourceFile = docs + "/data_.txt";
  page.Controller.SourceChanged();
  // The proposal data_.txt equals the source file, so "_1" goes in before the extension. The first
  // underscore of data__1.txt is the cleaned asterisk, the second belongs to the suffix.
  EXPECT_EQ(page.Options.GetDestFile(), docs + "/data__1.txt");
}

TEST(FileDestController, EncodingChangesReachTheOptionsNotThePage) {
  TFileDestPage page;
  page.Package.DestFileUIPackage().EncodingCombo->SetText("Unicode");
  EXPECT_EQ(page.Options.DestFileOptions().Encoding, "Unicode");
  EXPECT_EQ(page.PageChanges, 0);
  // Loading shows the options without raising changes.
  page.Options.DestFileOptions().DestFile = "/loaded/file.txt";
  page.Options.DestFileOptions().Encoding = "ANSI";
  // Cleared just before loading, so an empty list afterwards shows that filling the file edit was
  // not reported as a file change.
  page.Export().Calls.clear();
  page.Controller.LoadSessionOptions();
  EXPECT_EQ(page.Edit().Text(), "/loaded/file.txt");
  EXPECT_TRUE(page.Export().Calls.empty());
}

TEST(FileDestController, APackageOfAnotherClassIsRefused) {
  TFactoryScope scope;
  TFileDestController controller("Txt");
  TPartUIPackage wrong;
  // Init has to reject the package by its class with an error; only the start of the text is
  // compared.
  EXPECT_EQ(ErrorOf([&] { controller.Init(&wrong); }).rfind("Cast Error: TObject to TFileDestUIPackage", 0), 0u);
}

TEST(FileDestController, WorkbookAndHtmlOutputGoToTheDesktopsOpener) {
  TFactoryScope scope;
  const std::string dir = MakeTestDir("opener");
  const std::string script = dir + "/opener.sh", seen = dir + "/seen.txt";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << seen << "'\n";
  ::chmod(script.c_str(), 0755);
  const std::string saved = TUIDialogs::Opener;
  TUIDialogs::Opener = script;

  TFileDestOptions options("Html");
  options.DestFileOptions().DestFile = dir + "/book.html";
  TFileDestController controller("Html");
  controller.SetOptions(&options);
  controller.ViewOutput();
  // The opener runs as a process of its own, so its file may appear after ViewOutput returns. The
  // loop waits up to 100 times 50 ms, about 5 seconds, and ends as soon as there is content.
  for (int i = 0; i < 100 && ReadWholeFile(seen).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  TUIDialogs::Opener = saved;
  EXPECT_EQ(ReadWholeFile(seen), dir + "/book.html");
}

// View has a file to open only when the destination file exists: the new
// one, or the previous one a stopped run left as it was.
TEST(FileDestController, ThereIsOutputToViewOnlyWhenTheFileExists) {
  TFactoryScope scope;
  const std::string dir = MakeTestDir("has-output");
  TFileDestOptions options("Excel");
  TFileDestController controller("Excel");
  controller.SetOptions(&options);
  options.DestFileOptions().DestFile = dir + "/book.xlsx";
  EXPECT_FALSE(controller.HasOutput());
  std::ofstream(dir + "/book.xlsx") << "x";
  // The same controller now answers yes with no run in between, so the answer follows the disk at
  // the time of the call.
  EXPECT_TRUE(controller.HasOutput());
  // An empty name means no output, although the workbook made above is still in the folder.
  options.DestFileOptions().DestFile = "";
  EXPECT_FALSE(controller.HasOutput());
}

// "View" with no program to open the workbook: a plain message, no error.
TEST(FileDestController, ViewWithNoOpenerSaysNothingCanOpenTheWorkbook) {
  TFactoryScope scope;
  TMessages messages;
  const std::string saved = TUIDialogs::Opener;
  TUIDialogs::Opener = "/nonexistent/xdg-open";
  TFileDestOptions options("Excel");
  options.DestFileOptions().DestFile = "/out/book.xlsx";
  TFileDestController controller("Excel");
  controller.SetOptions(&options);
  // ErrorOf gives "(no error)" when nothing was thrown: the failed start must reach the user as a
  // message, not as an exception.
  EXPECT_EQ(ErrorOf([&] { controller.ViewOutput(); }), "(no error)");
  TUIDialogs::Opener = saved;
  // Comparing the whole list also proves that exactly one message was shown.
  EXPECT_EQ(messages.Texts, std::vector<std::string>{"No program to open \"/out/book.xlsx\" was found: "
                                                     "/nonexistent/xdg-open could not be started."});
}

TEST(FileViewerForm, ShowsTheFileWithTheHighlighterOfItsExtension) {
  const std::string dir = MakeTestDir("viewer");
  // The extension is in capitals to show that the highlighter is chosen without regard to case.
  std::ofstream(dir + "/out.SQL") << "select 1;\n";
  TFileViewerForm form;
  form.ShowFile(dir + "/out.SQL");
  EXPECT_EQ(form.Caption(), dir + "/out.SQL");
  EXPECT_EQ(form.Highlighter(), "synSQL");
  EXPECT_EQ(form.Content().Text(), "select 1;\n");
  // Only names are passed here and none of these files is created. The first pair is spelled out
  // to give the list its element type; a .txt name and one without an extension get no
  // highlighter.
  for (auto [name, highlighter] : {std::pair{"a.xml", "synXML"}, {"a.json", "synJS"}, {"a.ini", "synINI"},
                                   {"a.bat", "synBat"}, {"a.txt", ""}, {"noext", ""}})
    EXPECT_EQ(TFileViewerForm::HighlighterFor(name), highlighter) << name;
  // A file that can not be read must raise an error instead of showing an empty viewer.
  EXPECT_NE(ErrorOf([&] { form.ShowFile(dir + "/missing.txt"); }), "(no error)");
}
