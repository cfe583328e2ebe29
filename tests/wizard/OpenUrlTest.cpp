// The open-URL page against the HTTP test server on 127.0.0.1, alone and as
// the first page of a one-to-one wizard.
#include <gtest/gtest.h>

#include <fstream>

#include "TestHttpServer.h"
#include "UCoreHooks.h"
#include "UFileUtil.h"
#include "UIControls.h"
#include "UOpenUrlDlg.h"
#include "WizardTestParts.h"

using namespace wizardtest;

namespace {
// Downloads files from a local HTTP server through the open-URL page and checks the proposed name,
// the input checks, and complete, stopped and failed downloads. CheckDownloaded decides whether
// the user may go on, using the target file together with the progress bar: a full bar marks a
// finished download. Results are read from the file, the bar and the collected Messages. The last
// test runs the page inside a wizard, where Next hands the file to the source set.
class OpenUrl : public TWizardFixture {
protected:
  // A fatal failure in SetUp makes the test body be skipped, so no test runs against a server
  // without a port.
  void SetUp() override {
    TWizardFixture::SetUp();
    StandInRuns();
    if (Server.Port() <= 0) GTEST_FAIL() << "the HTTP test server (python3 tests/data/http/server.py) did not start";
  }
  // The hook is static and outlives the test, while the lambda one test installs refers to that
  // test's locals. It must be cleared before anything calls it again.
  void TearDown() override {
    TCoreHooks::ProcessMessages = nullptr;
    TWizardFixture::TearDown();
  }
  static TUIProgressBar& Bar(TOpenUrlDlg& page) {
    return *TRttiUtil::Cast<TUIProgressBar>(UUIUtil::GetComponent(page, "pgSaveFile"));
  }
  TTestHttpServer Server;
  // What the server sends for /known: 1000 times ten digits, 10000 bytes.
  const std::string Body = [] {
    std::string s;
    for (int i = 0; i < 1000; ++i) s += "0123456789";
    return s;
  }();
};
} // namespace

TEST_F(OpenUrl, TheProposedFileIsTheUrlsNameWithTheSourceTypesExtension) {
  TOpenUrlDlg page(nullptr);
  const std::string folder = Dir + "/data/Strovix/";
  // The query is cut off and the extension replaced, so report.txt?id=3&x=y becomes report.csv. A
  // URL ending in a slash has no name and gets "a". One page serves all cases, so each new type
  // and URL must renew the proposal.
  const struct {
    const char *sourceType, *url, *file;
  } cases[] = {
      {"Csv", "http://example.org/files/report.txt?id=3&x=y", "report.csv"},
      {"Csv", "http://example.org/files/", "a.csv"},
      {"Excel", "http://example.org/q?name=book", "q.xls"},
      {"Txt", "plain", "plain.txt"},
  };
  for (const auto& c : cases) {
    page.SetSourceType(c.sourceType);
    page.SetUrl(c.url);
    EXPECT_EQ(page.GetSaveToFile(), folder + c.file) << c.url;
  }
}

TEST_F(OpenUrl, EmptyInputIsRefusedWithItsMessage) {
  TOpenUrlDlg page(nullptr);
  page.SetSourceType("Txt");
  EXPECT_FALSE(page.CheckDownloaded());
  page.SetUrl(Server.Url("/known"));
  // Blanks alone count as no filename.
  page.SetSaveToFile("  ");
  EXPECT_FALSE(page.CheckInput());
  EXPECT_EQ(Messages, (std::vector<std::string>{"Please enter URL.", "Please enter \"Save To\" filename."}));
}

TEST_F(OpenUrl, NextGoesOnOnlyWithAWholeDownload) {
  TOpenUrlDlg page(nullptr);
  page.SetSourceType("Txt");
  page.SetUrl(Server.Url("/known"));
  const std::string file = Dir + "/known.txt";
  page.SetSaveToFile(file);
  // Nothing downloaded yet.
  EXPECT_FALSE(page.CheckDownloaded());
  EXPECT_EQ(Messages.back(), "File " + file + " not exists.");
  // A file left from an earlier run, with an empty bar: fetched again first.
  std::ofstream(file) << "old";
  // The file exists but the bar is not full, so it is not taken as this page's download and "old"
  // is replaced.
  EXPECT_TRUE(page.CheckDownloaded());
  EXPECT_EQ(ReadWholeFile(file), Body);
  EXPECT_EQ(Bar(page).Position(), Bar(page).Max());
  // Save File, then Next without downloading again.
  page.btnSaveFileClick();
  EXPECT_TRUE(page.CheckDownloaded());
  // The single message is the one about the absent file; both successful checks added none.
  EXPECT_EQ(Messages.size(), 1u);
}

TEST_F(OpenUrl, StopLeavesTheBarNotFullSoNextAsksToTryAgain) {
  TOpenUrlDlg page(nullptr);
  page.SetSourceType("Txt");
  page.SetUrl(Server.Url("/slow"));
  const std::string file = Dir + "/slow.txt";
  page.SetSaveToFile(file);
  // An existing file gets CheckDownloaded past the existence check and into the download.
  std::ofstream(file) << "earlier";
  int works = 0;
  // Called repeatedly while the download runs. The third call presses Stop from inside
  // CheckDownloaded, and comparing with == keeps it to one click.
  TCoreHooks::ProcessMessages = [&] {
    if (++works == 3) TRttiUtil::Cast<TUIButton>(UUIUtil::GetComponent(page, "btnStopSave"))->Click();
  };
  EXPECT_FALSE(page.CheckDownloaded());
  EXPECT_EQ(Messages.back(), "Download not complete, please try again.");
  EXPECT_LT(Bar(page).Position(), Bar(page).Max());
  // The stopped download left the earlier file as it was, and the buttons as before.
  EXPECT_EQ(ReadWholeFile(file), "earlier");
  EXPECT_TRUE(TRttiUtil::Cast<TUIButton>(UUIUtil::GetComponent(page, "btnSaveFile"))->Enabled());
  EXPECT_FALSE(TRttiUtil::Cast<TUIButton>(UUIUtil::GetComponent(page, "btnStopSave"))->Enabled());
}

TEST_F(OpenUrl, ADownloadErrorShowsTheDownloadersMessage) {
  TOpenUrlDlg page(nullptr);
  page.SetSourceType("Txt");
  page.SetUrl(Server.Url("/missing"));
  page.SetSaveToFile(Dir + "/missing.txt");
  page.btnSaveFileClick();
  // Fatal, because the next line reads the first element.
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_FALSE(Messages[0].empty());
  EXPECT_FALSE(UFileUtil::FileExists(Dir + "/missing.txt"));
}

TEST_F(OpenUrl, TheOneToOneWizardGoesOnWithTheDownloadedFileAsItsSource) {
  auto w = NewWizard("TableToExcel", "Url");
  auto& page = *TRttiUtil::Cast<TOpenUrlDlg>(w->Pages().front().get());
  page.ShowPage();
  page.SetUrl(Server.Url("/known"));
  // The test sets no source type here, so the .table extension comes from the wizard.
  const std::string file = Dir + "/data/Strovix/known.table";
  EXPECT_EQ(page.GetSaveToFile(), file);
  TRttiUtil::Cast<TUIButton>(UUIUtil::GetComponent(page, "btnSaveFile"))->Click();
  // Cleared so that the comparison below sees only what Next causes: one call passing on the
  // downloaded file.
  Calls().clear();
  TRttiUtil::Cast<TUIButton>(UUIUtil::GetComponent(page, "btnNext"))->Click();
  EXPECT_EQ(Shown(*w), std::vector<std::string>{"frmSource"});
  EXPECT_EQ(Calls(), std::vector<std::string>{"SourceSet.SetSourceItem " + file});
  // Back from the source page returns to the URL.
  TRttiUtil::Cast<TUIButton>(UUIUtil::GetComponent(*w->Pages()[1], "btnBack"))->Click();
  EXPECT_EQ(Shown(*w), std::vector<std::string>{"OpenUrlDlg"});
  page.HidePage();
}
