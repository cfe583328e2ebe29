/*
 * Checks the pager that keeps a tab bar and an area of child windows in step. Adding a form
 * returns a tag that identifies the pair, while tab positions shift as windows close. Tests close
 * windows directly, through the tab's pop-up or all at once, and then compare the tab row with the
 * area. Deletion is deferred, so pending deletes are flushed before the result is read.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTextEdit>

#include "ShellTestSupport.h"
#include "UMDIPager.h"

namespace {
class MDIPager : public ::testing::Test {
protected:
  void SetUp() override {
    Tabs = new QTabBar(&Main);
    Tabs->hide();
    Area = new QMdiArea(&Main);
    Pager = std::make_unique<TMDIPager>(&Main, Tabs, Area);
  }
  int Add(const std::string& caption) { return Pager->AddForm(new QTextEdit(), caption); }
  std::string ActiveCaption() const { return Tabs->tabText(Tabs->currentIndex()).toStdString(); }
  QMdiSubWindow* ActiveChild() const { return Area->activeSubWindow(); }
  // Closing only schedules the deletion, so the flush is needed before counts and the active
  // window are up to date.
  void CloseChild(int tag) {
    Pager->ChildOf(tag)->close();
    FlushDeletes();
  }

  // Owns the tab bar and the area as their Qt parent. The pager is declared last and therefore
  // destroyed first, while the widgets it refers to still exist.
  QWidget Main;
  QTabBar* Tabs = nullptr;
  QMdiArea* Area = nullptr;
  std::unique_ptr<TMDIPager> Pager;
};
} // namespace

TEST_F(MDIPager, ChildAndTabArePairedAndClosingChoosesTheNeighbour) {
  // A widget counts as visible only when its parents are shown, so the checks on the tab row need
  // this.
  Main.show();
  const int a = Add("A"), b = Add("B"), c = Add("C");
  EXPECT_TRUE(Tabs->isVisible());
  EXPECT_EQ(Pager->PageCount(), 3);
  for (int tag : {a, b, c}) EXPECT_EQ(Pager->TagOfTab(Pager->TabOf(tag)), tag);
  Pager->ActivatePage(0);
  EXPECT_EQ(ActiveChild(), Pager->ChildOf(a));
  // The first of three closes: the last becomes active.
  CloseChild(a);
  EXPECT_EQ(Pager->PageCount(), 2);
  EXPECT_EQ(ActiveCaption(), "C");
  EXPECT_EQ(ActiveChild(), Pager->ChildOf(c));
  // The second closes: the one before it becomes active.
  CloseChild(c);
  EXPECT_EQ(ActiveCaption(), "B");
  EXPECT_EQ(ActiveChild(), Pager->ChildOf(b));
  CloseChild(b);
  EXPECT_EQ(Pager->PageCount(), 0);
  EXPECT_FALSE(Tabs->isVisible()); // no tab row without children
}

TEST_F(MDIPager, ClosingTheMiddleTabActivatesTheOneBefore) {
  Add("A");
  const int b = Add("B");
  Add("C");
  std::vector<int> closed;
  Pager->OnFormClosed = [&](int tag) { closed.push_back(tag); };
  // Picks the tab that the pop-up commands act on: position 1, which is B. CloseTab takes no
  // argument and uses this choice.
  Pager->TabContextPopup(1);
  Pager->CloseTab();
  FlushDeletes();
  EXPECT_EQ(closed, std::vector<int>{b});
  EXPECT_EQ(ActiveCaption(), "A");
}

TEST_F(MDIPager, RenameSetsTheNameAsTypedUnlessItIsBlank) {
  const int tag = Add("Query");
  Pager->TabContextPopup(0);
  auto rename = [&](const char* name, bool ok) {
    WhenModal("TTabRenameDlg", [name, ok](QWidget* dialog) {
      // The box for the new name starts with the current name.
      EXPECT_EQ(Child<QLineEdit>(dialog, "edtNewName")->text().toStdString(), dialog->findChild<QLabel*>("lblCurrentName")->text().toStdString());
      Child<QLineEdit>(dialog, "edtNewName")->setText(name);
      Child<QPushButton>(dialog, ok ? "btnOK" : "btnCancel")->click();
    });
    Pager->RenameTab();
  };
  // A blank name confirmed with OK changes nothing, and neither does a good one that is cancelled.
  // Only the third call renames, and it keeps the outer blanks.
  rename("   ", true);
  EXPECT_EQ(Tabs->tabText(0).toStdString(), "Query");
  rename("  Sales  ", false);
  EXPECT_EQ(Tabs->tabText(0).toStdString(), "Query");
  rename("  Sales  ", true);
  EXPECT_EQ(Tabs->tabText(0).toStdString(), "  Sales  ");
  EXPECT_EQ(Pager->ChildOf(tag)->windowTitle().toStdString(), "  Sales  ");
}

TEST_F(MDIPager, CloseAllClosesEveryChild) {
  Add("A");
  Add("B");
  Add("C");
  Pager->CloseAll();
  FlushDeletes();
  EXPECT_EQ(Pager->PageCount(), 0);
  // The area is checked as well as the page count, so a window that merely lost its tab would be
  // found.
  EXPECT_TRUE(Area->subWindowList().isEmpty());
}
