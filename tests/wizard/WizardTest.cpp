// The three wizards walked with Next and Back over stand-in pages; closing;
// the run started from the summary page; one modal loop for the whole wizard.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>
#include <algorithm>

#include "UConvertSession.h"
#include "UConvertSessionViewConfiguration.h"
#include "UDestOptions.h"
#include "UItemMapDlg.h"
#include "UOpenUrlDlg.h"
#include "USummaryDlg.h"
#include "WizardTestParts.h"

using namespace wizardtest;

namespace {
class Wizard : public TWizardFixture {
protected:
  void SetUp() override {
    TWizardFixture::SetUp();
    StandInRuns();
  }
};

// Ends a modal loop that the test failed to end, while the test still lives.
struct TLoopGuard {
  explicit TLoopGuard(TWizardDlg& page) {
    Timer.setSingleShot(true);
    QObject::connect(&Timer, &QTimer::timeout, [&page] { page.Close(TUIForm::mrCancel); });
    Timer.start(5000);
  }
  QTimer Timer;
};

std::vector<std::string> Captions(const TConvertWizard& w) {
  std::vector<std::string> c;
  for (const auto& p : w.Pages()) c.push_back(p->Caption());
  return c;
}
} // namespace

TEST_F(Wizard, EachShapeHasItsPagesStepsAndFirstPageWithoutBack) {
  const struct {
    const char *convertType, *storeType;
    std::vector<std::string> pages, captions, made;
  } cases[] = {
      {"TableToExcel",
       "",
       {"frmSource", "frmDest", "SimpleSummaryDlg", "OutputDlg"},
       {"Source", "Target", "Summary", "Convert"},
       {"Table/Source", "Excel/Dest"}},
      {"TableToExcel",
       "Url",
       {"OpenUrlDlg", "frmSource", "frmDest", "SimpleSummaryDlg", "OutputDlg"},
       {"Url", "Source", "Target", "Summary", "Convert"},
       {"Table/Source", "Excel/Dest"}},
      {"TableSetToExcel",
       "",
       {"frmSourceSet", "frmDest", "SimpleSummaryDlg", "OutputAllDlg"},
       {"Open Source", "Target", "Summary", "Convert"},
       {"TableSet/SourceSet", "Excel/Dest"}},
      {"TableSetToExcelSet",
       "",
       {"frmSourceSet", "frmDestSet", "ItemMapDlg", "SimpleSummaryDlg", "OutputAllDlg"},
       {"Open Source", "Target", "Map", "Summary", "Convert"},
       {"TableSet/SourceSet", "ExcelSet/DestSet"}},
      // File items get the Source First page.
      {"TxtSetToExcel",
       "",
       {"frmSourceSet", "frmSourceFirst", "frmDest", "SimpleSummaryDlg", "OutputAllDlg"},
       {"Open Source", "Source Config", "Target", "Summary", "Convert"},
       {"TxtSet/SourceSet", "TxtSet/SourceFirst", "Excel/Dest"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.convertType) + " " + c.storeType);
    Factory->Made.clear();
    if (std::string(c.convertType).rfind("Txt", 0) == 0) {
      // A file source set: its options come from the test's own classes.
      Factory->RegisterSourceTypeClass("Txt", "SourceOptions", "TestSourceOptions");
      Factory->RegisterSourceTypeClass("Txt", "SourceSetChoiceOptions", "TestSourceSetChoice");
    }
    auto w = NewWizard(c.convertType, c.storeType);
    std::vector<std::string> names;
    for (const auto& p : w->Pages()) names.push_back(p->Name);
    EXPECT_EQ(names, c.pages);
    EXPECT_EQ(Captions(*w), c.captions);
    EXPECT_EQ(Factory->Made, c.made);
    ASSERT_EQ(w->StepNames().size(), w->Pages().size());
    for (std::size_t i = 0; i < w->Pages().size(); ++i) {
      TUIStepPicture* steps = w->Pages()[i]->StepPicture();
      ASSERT_EQ(steps->Count(), static_cast<int>(w->Pages().size()));
      EXPECT_EQ(steps->ItemIndex(), static_cast<int>(i));
    }
    EXPECT_FALSE(Button(*w->Pages().front(), "btnBack").Visible());
  }
}

TEST_F(Wizard, StepTextsOfTheUrlAndManyToManyShapes) {
  auto url = NewWizard("TableToExcel", "Url");
  EXPECT_EQ(url->StepNames(), (TWizardSteps{{"Url", "Open Url"},
                                            {"Source", "Config Source"},
                                            {"Target", "Set Target"},
                                            {"Summary", "Summary"},
                                            {"Convert", "Convert Data"}}));
  auto many = NewWizard("TableSetToExcelSet");
  EXPECT_EQ(many->StepNames(), (TWizardSteps{{"Open Source", "Open Source Set"},
                                             {"Target", "Set Target Set"},
                                             {"Map", "Map Items"},
                                             {"Summary", "Summary"},
                                             {"Convert", "Convert Data"}}));
  // The many-to-many run page opens the last item's output; the others their one.
  EXPECT_EQ(Button(*many->ConvertPage(), "btnView").Caption(), "View Last");
  EXPECT_EQ(Button(*url->ConvertPage(), "btnView").Caption(), "View");
}

TEST_F(Wizard, NextAndBackWalkEachShapeOnePageAtATime) {
  for (const char* type : {"TableToExcel", "TableSetToExcel", "TableSetToExcelSet"}) {
    SCOPED_TRACE(type);
    auto w = NewWizard(type);
    const auto& pages = w->Pages();
    pages.front()->ShowPage();
    // Next up to the summary page; the run page is reached only by its own Next.
    for (std::size_t i = 0; i + 2 < pages.size(); ++i) {
      EXPECT_EQ(Shown(*w), std::vector<std::string>{pages[i]->Name});
      Button(*pages[i], "btnNext").Click();
    }
    EXPECT_EQ(Shown(*w), std::vector<std::string>{w->SummaryPage()->Name});
    for (std::size_t i = pages.size() - 2; i > 0; --i) {
      Button(*pages[i], "btnBack").Click();
      EXPECT_EQ(Shown(*w), std::vector<std::string>{pages[i - 1]->Name});
    }
    TCloseAction action = caHide;
    w->CloseAll(*pages.front(), action);
  }
}

// Next and Back leave the wizard where the user has it: each page opens where
// the previous one stood, at its size unless the page needs more room.
TEST_F(Wizard, EachPageOpensInThePlaceAndSizeOfThePreviousUnlessItNeedsMore) {
  auto w = NewWizard("TableSetToExcelSet");
  const auto& pages = w->Pages();
  // The pages are made at sizes of their own; the destination page needs more.
  pages[1]->Widget()->resize(900, 600);
  pages[1]->Widget()->setMinimumSize(720, 560);
  pages[3]->Widget()->resize(300, 200);
  TWizardDlg& first = *pages.front();
  first.Widget()->resize(700, 500);
  first.Widget()->move(130, 90);
  first.ShowPage();
  auto geometry = [](const TWizardDlg& page) {
    const QWidget* window = page.Widget();
    return std::to_string(window->x()) + "," + std::to_string(window->y()) + " " +
           std::to_string(window->width()) + "x" + std::to_string(window->height());
  };
  std::vector<std::string> seen{geometry(first)};
  for (std::size_t i = 0; i + 1 < pages.size(); ++i) {
    Button(*pages[i], "btnNext").Click();
    ASSERT_EQ(Shown(*w), std::vector<std::string>{pages[i + 1]->Name});
    seen.push_back(geometry(*pages[i + 1]));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"130,90 700x500", "130,90 720x560", "130,90 720x560",
                                            "130,90 720x560", "130,90 720x560"}));
  // Moved and made smaller on the run page, the wizard goes back as it stands.
  w->ConvertPage()->Widget()->move(40, 30);
  w->ConvertPage()->Widget()->resize(650, 450);
  Button(*w->ConvertPage(), "btnBack").Click();
  EXPECT_EQ(geometry(*w->SummaryPage()), "40,30 650x450");
  Button(*w->SummaryPage(), "btnBack").Click();
  Button(*pages[2], "btnBack").Click();
  EXPECT_EQ(geometry(*pages[1]), "40,30 720x560");
  Button(*pages[1], "btnBack").Click();
  EXPECT_EQ(geometry(first), "40,30 720x560");
  TCloseAction action = caHide;
  w->CloseAll(first, action);
}

TEST_F(Wizard, ManyItemsNextCommitsTheChoiceAndSelectsTheFirstItem) {
  auto w = NewWizard("TableSetToExcelSet");
  w->Pages().front()->ShowPage();
  Calls().clear();
  Button(*w->Pages().front(), "btnNext").Click();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Choice.Commit", "SourceSet.Validate", "DestSet.SourceSetChanged",
                                               "ItemMap.SourceSetChanged", "FieldMap.SourceChanged",
                                               "Preview.SourceChanged"}));
  EXPECT_TRUE(w->Session().DestSetOptions().DestOptions().Shared == false);
  auto n1 = NewWizard("TableSetToExcel");
  // Many items into one destination share it: opened once, closed after the last.
  EXPECT_TRUE(n1->Session().DestSetOptions().DestOptions().Shared);
}

TEST_F(Wizard, APageWhoseInputIsRejectedStaysShown) {
  TGateSourceSet::Pass = false;
  for (const char* type : {"TableToExcel", "TableSetToExcel"}) {
    SCOPED_TRACE(type);
    auto w = NewWizard(type);
    w->Pages().front()->ShowPage();
    Button(*w->Pages().front(), "btnNext").Click();
    EXPECT_EQ(Shown(*w), std::vector<std::string>{w->Pages().front()->Name});
    w->Pages().front()->HidePage();
  }
}

TEST_F(Wizard, SummaryNextRunsAtOnceWithTheRunPagesButtonsDisabled) {
  // What the run page's buttons are while the run goes on.
  struct TButtonsRun : TTestExecute {
    void Execute() override {
      TTestExecute::Execute();
      for (const char* b : {"btnBack", "btnClose", "btnSaveConfig", "btnView", "btnStop"})
        Calls().push_back(std::string(b) + (Button(*Page, b).Enabled() ? " on" : " off"));
    }
    TWizardDlg* Page = nullptr;
  };
  Register<TButtonsRun>("TNItemConvertSessionExecuteController");
  auto w = NewWizard("TableSetToExcelSet");
  TConvertDlg& run = *w->ConvertPage();
  TRttiUtil::Cast<TButtonsRun>(w->ViewConfiguration().ExecuteController())->Page = &run;
  Calls().clear();
  w->SummaryPage()->ShowPage();
  Button(*w->SummaryPage(), "btnNext").Click();
  EXPECT_EQ(Shown(*w), std::vector<std::string>{run.Name});
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Execute", "btnBack off", "btnClose off", "btnSaveConfig off",
                                               "btnView off", "btnStop on", "ItemMap.AfterRun"}));
  // After the run every button is back and Stop is off.
  for (const char* b : {"btnBack", "btnClose", "btnSaveConfig", "btnView"}) EXPECT_TRUE(Button(run, b).Enabled()) << b;
  EXPECT_FALSE(Button(run, "btnStop").Enabled());

  // Stop: the run is told and Close is enabled at once. The run says
  // "Stopped" itself (the run page's test); the page adds no second line.
  run.BeginRun();
  Button(run, "btnStop").Click();
  EXPECT_TRUE(Button(run, "btnClose").Enabled());
  const std::vector<std::string> output = TRttiUtil::Cast<TUIMemo>(UUIUtil::GetComponent(run, "memOutput"))->Lines();
  EXPECT_EQ(std::count(output.begin(), output.end(), "Stopped"), 0);
  EXPECT_EQ(Calls().back(), "Stop");
  run.EndRun();
  // Back from the run page goes to the summary page.
  Button(run, "btnBack").Click();
  EXPECT_EQ(Shown(*w), std::vector<std::string>{w->SummaryPage()->Name});
  w->SummaryPage()->HidePage();
}

// View opens the run's file: after a run (a stopped one too) it is enabled
// when there is a file to open, the new one or the previous one the run left,
// and not when a Stop left none.
TEST_F(Wizard, ViewIsEnabledAfterARunOnlyWhenThereIsAFileToOpen) {
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "a file" : "no file");
    TTestDestSet::OutputExists = exists;
    auto w = NewWizard("TableSetToExcelSet");
    TConvertDlg& run = *w->ConvertPage();
    w->SummaryPage()->ShowPage();
    Button(*w->SummaryPage(), "btnNext").Click();
    EXPECT_EQ(Button(run, "btnView").Enabled(), exists);
    EXPECT_TRUE(Button(run, "btnClose").Enabled());
    run.HidePage();
  }
  TTestDestSet::OutputExists = true;
}

TEST_F(Wizard, ClosingAnyPageClosesEveryOtherOnceAndEndsTheModalLoop) {
  auto w = NewWizard("TableSetToExcelSet");
  std::vector<std::string> closed;
  for (const auto& p : w->Pages()) {
    auto wizardHandler = p->OnClose;
    p->OnClose = [&closed, wizardHandler](TWizardDlg& page, TCloseAction& a) {
      closed.push_back(page.Name);
      wizardHandler(page, a);
    };
  }
  TUIForm::TModalResult result = TUIForm::mrOk;
  // Inside the loop: walk to the item map page and cancel there.
  QTimer::singleShot(0, [&] {
    Button(*w->Pages()[0], "btnNext").Click();
    Button(*w->Pages()[1], "btnNext").Click();
    EXPECT_EQ(Shown(*w), std::vector<std::string>{"ItemMapDlg"});
    Button(*w->Pages()[2], "btnCancel").Click();
  });
  TLoopGuard guard(*w->Pages().front());
  result = w->ShowModal();
  EXPECT_EQ(result, TUIForm::mrCancel);
  EXPECT_EQ(closed, (std::vector<std::string>{"ItemMapDlg", "frmSourceSet", "frmDestSet", "SimpleSummaryDlg",
                                              "OutputAllDlg"}));
  EXPECT_TRUE(Shown(*w).empty());
}

TEST_F(Wizard, HidingTheFirstPageDoesNotEndTheModalLoop) {
  auto w = NewWizard("TableToExcel");
  bool stillRunning = false;
  QTimer::singleShot(0, [&] {
    Button(*w->Pages()[0], "btnNext").Click(); // the first page hides
    QTimer::singleShot(20, [&] {
      stillRunning = true;
      Button(*w->Pages()[1], "btnCancel").Click();
    });
  });
  TLoopGuard guard(*w->Pages().front());
  w->ShowModal();
  EXPECT_TRUE(stillRunning);
}

TEST_F(Wizard, ClosingDuringARunStopsItAndTheWizardLivesUntilTheRunReturns) {
  // A run that closes the window half-way, as the close box would.
  struct TClosingRun : TTestExecute {
    void Execute() override {
      Calls().push_back("Execute");
      Page->Close(TUIForm::mrCancel);
      Calls().push_back(std::string("after close, pages shown: ") + (Page->IsShown() ? "yes" : "no"));
    }
    TWizardDlg* Page = nullptr;
  };
  Register<TClosingRun>("TConvertSessionExecuteController");
  auto w = NewWizard("TableToExcel");
  auto* run = TRttiUtil::Cast<TClosingRun>(w->ViewConfiguration().ExecuteController());
  run->Page = w->ConvertPage();
  QTimer::singleShot(0, [&] {
    w->Pages().front()->HidePage();
    w->SummaryPage()->ShowPage();
    Button(*w->SummaryPage(), "btnNext").Click();
  });
  TLoopGuard guard(*w->Pages().front());
  w->ShowModal();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Execute", "Stop", "after close, pages shown: no", "ItemMap.AfterRun"}));
  EXPECT_FALSE(w->Running());
}

TEST_F(Wizard, ASavedSessionOpensOnItsSummaryPageAndBackGoesToTheDestination) {
  for (const char* type : {"TableToExcel", "TableSetToExcelSet"}) {
    SCOPED_TRACE(type);
    auto w = NewWizard(type);
    const std::string file = Dir + "/saved." + (std::string(type) == "TableToExcel" ? "uld" : "ula");
    w->ViewConfiguration().SaveSessionOptions();
    w->Session().SaveToFile(file);
    auto loaded = NewWizard(type);
    std::vector<std::string> shownAtStart, shownAfterBack;
    QTimer::singleShot(0, [&] {
      shownAtStart = Shown(*loaded);
      std::string description = loaded->Session().GetDescription();
      description.erase(std::remove(description.begin(), description.end(), '\r'), description.end());
      EXPECT_EQ(TRttiUtil::Cast<TUIMemo>(UUIUtil::GetComponent(*loaded->SummaryPage(), "memSummary"))->Text(),
                description);
      Button(*loaded->SummaryPage(), "btnBack").Click();
      shownAfterBack = Shown(*loaded);
      loaded->Pages().front()->Close(TUIForm::mrCancel);
    });
    TLoopGuard guard(*loaded->Pages().front());
    loaded->LoadSessionFile(file);
    EXPECT_EQ(loaded->Session().FileName(), file);
    EXPECT_EQ(shownAtStart, std::vector<std::string>{loaded->SummaryPage()->Name});
    const std::string before = std::string(type) == "TableToExcel" ? "frmDest" : "ItemMapDlg";
    EXPECT_EQ(shownAfterBack, std::vector<std::string>{before});
  }
}
