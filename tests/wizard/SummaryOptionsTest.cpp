// The summary page's rows selection and error options, on the real summary form.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <fstream>

#include "UFileUtil.h"
#include "UConvertMiscController.h"
#include "UConvertRowsSelectController.h"
#include "UConvertSession.h"
#include "UConvertSessionViewConfiguration.h"
#include "USummaryDlg.h"
#include "WizardTestParts.h"

using namespace wizardtest;

namespace {
// Opens a wizard's summary page so that a test can change its controls by name and read the result
// back from the session options. Page, Rows and Misc are plain pointers reached through W, so they
// go stale when W is reset or replaced, and Open fetches them again. Changes counts the rows
// controller's OnChange calls and is not set back by Open.
class SummaryOptions : public TWizardFixture {
protected:
  void SetUp() override {
    TWizardFixture::SetUp();
    StandInRuns();
  }
  void Open(const std::string& type = "TableToExcel") {
    W = NewWizard(type);
    Page = W->SummaryPage();
    Rows = TRttiUtil::Cast<TConvertRowsSelectController>(W->ViewConfiguration().RowsSelectController());
    Misc = TRttiUtil::Cast<TConvertMiscController>(W->ViewConfiguration().MiscController());
    // Hooked up after the wizard is built, so changes made while it was being built are not
    // counted.
    Rows->OnChange = TNotifyEvent{[this](TObject*) { ++Changes; }, this};
  }
  template <typename T>
  T& Control(const char* name) {
    // The name must be that of a control on the page and T its type, since the result is
    // dereferenced at once.
    return *TRttiUtil::Cast<T>(UUIUtil::GetComponent(*Page, name));
  }
  // Takes the row count edit as the reference and expects the skip edit and its label to be shown
  // or hidden with it.
  bool PartShown() {
    const bool rows = Control<TUISpinEdit>("edtConvertRows").Visible();
    EXPECT_EQ(Control<TUISpinEdit>("edtSkipRows").Visible(), rows);
    EXPECT_EQ(Control<TUILabel>("lblSkipRows").Visible(), rows);
    return rows;
  }
  static std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    // Month and day are padded, so 5 March 2024 gives 20240305; the eight digits and the
    // terminator fit in the 16 bytes.
    std::strftime(day, sizeof day, "%Y%m%d", &local);
    return day;
  }

  std::unique_ptr<TConvertWizard> W;
  TSummaryDlg* Page = nullptr;
  TConvertRowsSelectController* Rows = nullptr;
  TConvertMiscController* Misc = nullptr;
  int Changes = 0;
};
} // namespace

TEST_F(SummaryOptions, ChoosingPartShowsTheRowControlsAndAllHidesThem) {
  Open();
  // Shown as its page shows it: the window must be visible for Visible() to tell.
  Page->ShowPage();
  EXPECT_EQ(Control<TUIComboBox>("cbbConvertRows").Text(), "All");
  EXPECT_FALSE(PartShown());
  Control<TUIComboBox>("cbbConvertRows").SetText("Part");
  EXPECT_TRUE(PartShown());
  EXPECT_EQ(Changes, 1);
  Control<TUIComboBox>("cbbConvertRows").SetText("All");
  EXPECT_FALSE(PartShown());
  EXPECT_EQ(Changes, 2);
  // Both spin edits tell the controller too.
  Control<TUISpinEdit>("edtSkipRows").SetValue(3);
  Control<TUISpinEdit>("edtConvertRows").SetValue(7);
  // Two changes from the combo box and one from each spin edit; an edit that was not wired up
  // would leave the count at 3.
  EXPECT_EQ(Changes, 4);
  Page->HidePage();
}

TEST_F(SummaryOptions, SavedOptionsFollowTheChosenRowsType) {
  Open();
  Control<TUISpinEdit>("edtConvertRows").SetValue(40);
  Control<TUISpinEdit>("edtSkipRows").SetValue(5);
  Control<TUISpinEdit>("edtErrorsToAllow").SetValue(9);
  W->ViewConfiguration().SaveSessionOptions();
  // Held by reference, so the checks after the second save see the new values without fetching the
  // options again.
  TConvertRowsSelectOptions& rows = W->Session().RowsSelectOptions();
  // "All": no row count, but the skip rows are kept.
  EXPECT_EQ(rows.LoadRowsType, "All");
  EXPECT_EQ(rows.LoadRows, 0);
  EXPECT_EQ(rows.SkipRows, 5);
  EXPECT_EQ(W->Session().MiscOptions().ErrorsToAllow, 9);
  Control<TUIComboBox>("cbbConvertRows").SetText("Part");
  W->ViewConfiguration().SaveSessionOptions();
  EXPECT_EQ(rows.LoadRowsType, "Part");
  // The 40 entered before the first save is still in the edit; choosing All had only zeroed the
  // saved count.
  EXPECT_EQ(rows.LoadRows, 40);
  // The spin edits refuse negative counts.
  Control<TUISpinEdit>("edtSkipRows").SetValue(-4);
  EXPECT_EQ(Control<TUISpinEdit>("edtSkipRows").Value(), 0);
}

TEST_F(SummaryOptions, ALoadedRowsTypeIsMatchedWithoutRegardToCase) {
  Open();
  Page->ShowPage();
  const struct {
    const char* type;
    const char* shown;
    bool part;
  } cases[] = {{"PART", "Part", true}, {"all", "All", true /* a visible part stays visible */}};
  // The order of the cases matters: PART makes the row controls visible, and the second case
  // relies on finding them so.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    W->Session().RowsSelectOptions().LoadRowsType = c.type;
    W->Session().RowsSelectOptions().LoadRows = 12;
    W->Session().RowsSelectOptions().SkipRows = 2;
    Rows->LoadSessionOptions();
    EXPECT_EQ(Control<TUIComboBox>("cbbConvertRows").Text(), c.shown);
    EXPECT_EQ(PartShown(), c.part);
    EXPECT_EQ(Control<TUISpinEdit>("edtConvertRows").Value(), 12);
    EXPECT_EQ(Control<TUISpinEdit>("edtSkipRows").Value(), 2);
  }
  Page->HidePage();
}

TEST_F(SummaryOptions, TheDefaultLogFileIsOnePerDayAndAnExistingOneIsLeftAsItIs) {
  Open();
  const std::string expected = Dir + "/data/Strovix/" + Today() + ".log";
  EXPECT_EQ(Control<TUIFileNameEdit>("edtLogFile").Text(), expected);
  // The check made the file; a run appends to it.
  ASSERT_TRUE(UFileUtil::FileExists(expected));
  // The added line marks the file, so a second opening that truncated or rewrote it would fail the
  // comparison below.
  std::ofstream(expected, std::ios::app) << "earlier run\n";
  const std::string before = ReadWholeFile(expected);
  // Open builds the new wizard before it assigns W, so without this reset two wizards would be
  // alive at once.
  W.reset();
  Open();
  EXPECT_EQ(Control<TUIFileNameEdit>("edtLogFile").Text(), expected);
  EXPECT_EQ(ReadWholeFile(expected), before);
  W->ViewConfiguration().SaveSessionOptions();
  EXPECT_EQ(W->Session().MiscOptions().LogFile, expected);
}

TEST_F(SummaryOptions, ALogFileThatCannotBeCreatedIsRefusedAndEmptied) {
  Open();
  // A folder that is a file: no user, root included, can create a file in it.
  const std::string locked = Dir + "/locked";
  std::ofstream(locked) << "a file";
  Control<TUIFileNameEdit>("edtLogFile").SetText(locked + "/run.log");
  // Setting the text is enough to trigger the check. This must be an ASSERT, because the next
  // lines index Messages[0].
  ASSERT_EQ(Messages.size(), 1u);
  // Finding the text at position 0 makes this a prefix check; what follows the colon is left open.
  EXPECT_EQ(Messages[0].rfind("Can not create log file \"" + locked + "/run.log\": ", 0), 0u) << Messages[0];
  EXPECT_NE(Messages[0].find(", please select another file."), std::string::npos);
  EXPECT_EQ(Control<TUIFileNameEdit>("edtLogFile").Text(), "");
}
