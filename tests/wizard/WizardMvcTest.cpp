/*
 * Exercises the event, option and error flow between the wizard's controllers, its view and real
 * controls. The controller tests build nodes or small trees whose steps append a line to one
 * shared trace, and then mostly compare that trace with an exact expected order. A child's change
 * climbs through its OnChange handler to the parent and on to the parent's owner, while saving,
 * loading and validating walk down the SubControllers list. The remaining tests cover the
 * saved-handler map, silencing and restoring control events, and finding controls by name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QtTestApp.h"
#include "UDataConvertController.h"
#include "UDataConvertModel.h"
#include "UDataConvertView.h"
#include "UException.h"
#include "UIControls.h"
#include "UIForm.h"
#include "ULog.h"
#include "UMemoryLogAppender.h"
#include "UNotifyEventMap.h"
#include "UUIPackage.h"
#include "UUIUtil.h"

STROVIX_QT_TEST_APP;

namespace {
// Points at the running fixture's Lines from SetUp to TearDown and is null otherwise, so Note does
// nothing outside a WizardMvc test rather than writing into a vector that is gone.
std::vector<std::string>* Trace = nullptr;
void Note(const std::string& s) {
  if (Trace) Trace->push_back(s);
}

class TTraceModel : public TDataConvertModel {
public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool IsEqual(TDataConvertModel&) override { return true; }
  void Refresh() override { Note("Refresh"); }
};

// A controller of a tree whose every step leaves a line in the trace.
class TNode : public TDataConvertController {
public:
  explicit TNode(std::string name) : FName(std::move(name)) {}
  void UIToOptions() override { Note(FName + ".UIToOptions"); }
  void OptionsToUI() override {
    // Noted before the throw, so a failing step still shows in the trace.
    Note(FName + ".OptionsToUI");
    if (FailLoad) throw Exception(FName + " failed");
  }
  bool ValidateOptions() override {
    Note(FName + ".ValidateOptions");
    return Valid;
  }
  bool Valid = true;
  bool FailLoad = false;

private:
  std::string FName;
};

// A parent that gives its children their handler and packages, as
// controllers with sub-controllers must.
class TParentNode : public TNode {
public:
  TParentNode() : TNode("Parent"), A("A"), B("B") {
    // The list holds the addresses of the member nodes, so it is valid only while this parent
    // lives and stays where it is. Handing each child the parent's ViewChangedEvent is what makes
    // a child's change run the parent's own ViewChanged.
    SubControllers() = {&A, &B};
    A.OnChange = ViewChangedEvent();
    B.OnChange = ViewChangedEvent();
  }
  // Passes the parent's package down, which is why A.UIPackage() equals the one given to
  // parent.Init. Leaving this override out makes Init throw, as the forgetful parent shows.
  void InitUIForSubControllers() override {
    A.Init(UIPackage());
    B.Init(UIPackage());
  }
  TNode A, B;
};

// One that forgets to.
class TForgetfulParent : public TNode {
public:
  TForgetfulParent() : TNode("Forgetful"), Child("Child") { SubControllers() = {&Child}; }
  TNode Child;
};

class WizardMvc : public ::testing::Test {
protected:
  void SetUp() override { Trace = &Lines; }
  void TearDown() override { Trace = nullptr; }
  std::vector<std::string> Lines;
};
} // namespace

TEST(NotifyEventMap, FirstSavedHandlerWinsAndKeysIgnoreCase) {
  TNotifyEventMap map;
  int first = 0, second = 0;
  int data = 0;
  map.Add("edtName.OnChange", [&](TObject*) { ++first; }, &data);
  map.Add("EDTNAME.onchange", [&](TObject*) { ++second; }, nullptr);
  // The same key in another case is added as a second entry, not merged or overwritten; Get then
  // returns the earlier one, handler and data word together.
  EXPECT_EQ(map.Count(), 2u);
  TNotifyEvent e = map.Get("edtname.OnChange");
  EXPECT_EQ(e.Data, &data);
  e(nullptr);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  try {
    map.Get("cbbRows.OnChange");
    ADD_FAILURE() << "no error for a key never added";
  } catch (const Exception& ex) {
    // The -1 is the index of a failed search, so a missing key raises an error instead of yielding
    // an empty event.
    EXPECT_STREQ(ex.what(), "List index out of bounds (-1)");
  }
}

TEST(DataConvertView, RegisteredEventsAreSilencedAndRestoredOnRealControls) {
  TUIForm form("frmRows");
  auto& combo = form.Add<TUIComboBox>("cbbConvertRows");
  combo.SetItems({"All", "Part"});
  auto& edit = form.Add<TUISpinEdit>("edtConvertRows");
  auto& other = form.Add<TUISpinEdit>("edtSkipRows");
  TDataConvertView view;
  int changes = 0;
  int data = 0;
  // All three controls share one counter and one data word, so the count alone tells which of them
  // fired.
  for (TNotifyEvent* e : {&combo.OnChange, &edit.OnChange, &other.OnChange})
    *e = TNotifyEvent{[&](TObject*) { ++changes; }, &data};
  view.RegisterEvent(&combo, "OnChange");
  view.RegisterEvent(&edit, "OnChange");
  ASSERT_EQ(view.RegisteredEvents.size(), 2u);
  EXPECT_EQ(view.RegisteredEvents[0].first, "cbbConvertRows.OnChange");

  view.DetachEvents();
  EXPECT_EQ(combo.OnChange.Data, &data) << "the data word stays";
  combo.SetItemIndex(1);
  edit.SetValue(10);
  EXPECT_EQ(changes, 0);
  other.SetValue(3); // not registered: fires
  EXPECT_EQ(changes, 1);
  view.RestoreEvents();
  combo.SetItemIndex(0);
  edit.SetValue(11);
  // One change came from the unregistered edit; the restored combo and edit add one each, giving
  // 3. Their new values differ from those set while silenced (1 to 0, 10 to 11), so both are real
  // changes.
  EXPECT_EQ(changes, 3);
}

TEST(DataConvertView, DetachingTwiceStillRestoresTheRealHandler) {
  TUIForm form("frmRows");
  auto& edit = form.Add<TUIEdit>("edtSheet");
  int changes = 0;
  edit.OnChange = TNotifyEvent{[&](TObject*) { ++changes; }, nullptr};
  TDataConvertView view;
  view.RegisterEvent(&edit, "OnChange");
  view.DetachEvents();
  // This detach saves the already silenced handler under the same key, hence two entries.
  // Restoring still brings back the real handler because the first one saved wins.
  view.DetachEvents();
  EXPECT_EQ(view.EventMap().Count(), 2u);
  view.RestoreEvents();
  edit.SetText("Orders");
  EXPECT_EQ(changes, 1);
}

TEST(DataConvertView, RestoringWithoutDetachingIsAListIndexError) {
  TUIForm form("frmRows");
  auto& edit = form.Add<TUIEdit>("edtSheet");
  TDataConvertView view;
  view.RegisterEvent(&edit, "OnChange");
  // Registering only records the control and event; the handler is saved on detaching, so here the
  // map has nothing to give back.
  EXPECT_THROW(view.RestoreEvents(), Exception);
  // A control without such an event is named in the error.
  auto& label = form.Add<TUILabel>("lblSkipRows");
  try {
    view.DetachEvent(&label, "OnChange");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Event 'OnChange' not found in 'lblSkipRows'");
  }
}

TEST(UIPackageBinding, AMissingRequiredControlIsReportedByNameAndForm) {
  TUIForm form("frmDest");
  form.Add<TUIEdit>("edtDestFile");
  EXPECT_EQ(UUIUtil::GetComponent(form, "EDTDESTFILE"), form.Components()[0]) << "names compare without case";
  // FindComponent answers null for a missing name, where GetComponent throws; use the latter for
  // controls a page can't do without.
  EXPECT_EQ(UUIUtil::FindComponent(form, "cbbSheetName"), nullptr);
  try {
    UUIUtil::GetComponent(form, "cbbSheetName");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not find 'cbbSheetName' in 'frmDest'");
  }
}

TEST_F(WizardMvc, ViewChangedWithoutAnOwnerCopiesButRefreshesNothing) {
  TTraceModel model;
  TNode node("N");
  node.SetOptions(&model);
  // No OnChange is set, so the options are copied from the UI but the model is not refreshed,
  // although one is present.
  node.ViewChanged(nullptr);
  EXPECT_EQ(Lines, (std::vector<std::string>{"N.UIToOptions"}));
  Lines.clear();
  TObject* seen = nullptr;
  node.OnChange = TNotifyEvent{[&](TObject* s) { seen = s; Note("Owner"); }, nullptr};
  node.ViewChanged(&model);
  // The owner is told last, after the copy and the refresh, and receives the sender unchanged.
  EXPECT_EQ(Lines, (std::vector<std::string>{"N.UIToOptions", "Refresh", "Owner"}));
  EXPECT_EQ(seen, &model);
}

TEST_F(WizardMvc, AChildsChangeReachesTheParentsOwner) {
  TParentNode parent;
  TPartUIPackage package;
  parent.Init(&package);
  EXPECT_EQ(parent.A.UIPackage(), &package);
  int told = 0;
  parent.OnChange = TNotifyEvent{[&](TObject*) { ++told; }, nullptr};
  // B copies its own UI, then its OnChange runs the parent's ViewChanged, which copies the
  // parent's UI and tells the owner once. A is not involved, and with no options set there is no
  // Refresh line.
  parent.B.ViewChanged(nullptr);
  EXPECT_EQ(Lines, (std::vector<std::string>{"B.UIToOptions", "Parent.UIToOptions"}));
  EXPECT_EQ(told, 1);
}

TEST_F(WizardMvc, SaveGoesLeavesFirstAndLoadParentFirst) {
  TParentNode parent;
  parent.SaveSessionOptions();
  EXPECT_EQ(Lines, (std::vector<std::string>{"A.UIToOptions", "B.UIToOptions", "Parent.UIToOptions"}));
  Lines.clear();
  parent.LoadSessionOptions();
  EXPECT_EQ(Lines, (std::vector<std::string>{"Parent.OptionsToUI", "A.OptionsToUI", "B.OptionsToUI"}));
  Lines.clear();
  int told = 0;
  parent.OnChange = TNotifyEvent{[&](TObject* s) { EXPECT_EQ(s, nullptr); ++told; }, nullptr};
  // Commit makes the same children-first walk as saving, then tells the owner once, with a null
  // sender.
  parent.Commit();
  EXPECT_EQ(Lines, (std::vector<std::string>{"A.UIToOptions", "B.UIToOptions", "Parent.UIToOptions"}));
  EXPECT_EQ(told, 1);
}

TEST_F(WizardMvc, ValidateStopsAtTheFirstFailure) {
  TParentNode parent;
  parent.A.Valid = false;
  EXPECT_FALSE(parent.Validate());
  // No view: only the options and the children are asked; B never.
  EXPECT_EQ(Lines, (std::vector<std::string>{"Parent.ValidateOptions", "A.ValidateOptions"}));
  Lines.clear();
  parent.A.Valid = true;
  EXPECT_TRUE(parent.Validate());
  // With A valid again the walk passes Parent, A and B, one line each.
  EXPECT_EQ(Lines.size(), 3u);
}

TEST_F(WizardMvc, AFailedLoadLogsOneLinePerLevelDeepestFirst) {
  TMemoryLogAppender log;
  TLog::Global().AddAppender(&log);
  TParentNode parent;
  parent.B.FailLoad = true;
  try {
    parent.LoadSessionOptions();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not load session");
  }
  // The appender is a local whose address the global log was given, so it has to be taken out
  // before this test returns.
  TLog::Global().RemoveAppender(&log);
  std::vector<std::string> mine;
  for (const std::string& line : log.Lines)
    if (line.find("LoadSessionOptions") != std::string::npos) mine.push_back(line);
  ASSERT_EQ(mine.size(), 2u);
  // B logs its original error and throws the general "Can not load session" in its place; the
  // parent catches that and logs it in turn. A loaded without error and adds no line, so two lines
  // remain.
  EXPECT_NE(mine[0].find("Class: TNode.LoadSessionOptions, B failed"), std::string::npos) << mine[0];
  EXPECT_NE(mine[1].find("Class: TParentNode.LoadSessionOptions, Can not load session"), std::string::npos) << mine[1];
}

TEST_F(WizardMvc, AFailedSaveIsCanNotSaveSession) {
  struct TFailingSave : TNode {
    TFailingSave() : TNode("S") {}
    void UIToOptions() override { throw Exception("disk full"); }
  } node;
  // The inner catch checks the text and rethrows, so that EXPECT_THROW can still check the type.
  EXPECT_THROW(
      {
        try {
          node.SaveSessionOptions();
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), "Can not save session");
          throw;
        }
      },
      Exception);
  // Errors of other kinds pass unchanged.
  struct TOtherError : TNode {
    TOtherError() : TNode("O") {}
    void OptionsToUI() override { throw std::logic_error("other"); }
  } other;
  EXPECT_THROW(other.LoadSessionOptions(), std::logic_error);
}

TEST_F(WizardMvc, AParentThatDoesNotInitItsChildrenFailsAtInit) {
  TForgetfulParent parent;
  try {
    parent.Init(nullptr);
    ADD_FAILURE();
  } catch (const Exception& e) {
    // The message carries the derived class's name, pointing to the class that lacks the override.
    EXPECT_STREQ(e.what(), "Should inherited InitUIForSubControllers for TForgetfulParent");
  }
}
