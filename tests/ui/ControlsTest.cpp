#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>
#include <QTimer>
#include <climits>
#include <functional>
#include <string>

#include "QtTestApp.h"
#include "UException.h"
#include "UIControls.h"
#include "UIForm.h"
#include "UIGrids.h"

STROVIX_QT_TEST_APP;

namespace {
// Collects what reaches the exception handler; restores the handler afterwards.
class HandlerSpy {
public:
  HandlerSpy() : FSaved(TUIEvents::ExceptionHandler) {
    TUIEvents::ExceptionHandler = [this](const std::string& m) { Messages.push_back(m); };
  }
  ~HandlerSpy() { TUIEvents::ExceptionHandler = FSaved; }
  std::vector<std::string> Messages;

private:
  std::function<void(const std::string&)> FSaved;
};

TNotifyEvent Counter(int& count) {
  return TNotifyEvent{[&count](TObject*) { ++count; }, nullptr};
}
} // namespace

TEST(UIForm, ControlsAreNamedComponentsOfTheirForm) {
  TUIForm form("frmDemo");
  TUIEdit& edit = form.Add<TUIEdit>("edtName");
  TUIButton& button = form.Add<TUIButton>("btnNext");
  EXPECT_EQ(form.Widget()->objectName().toStdString(), "frmDemo");
  ASSERT_EQ(form.Components().size(), 2u);
  EXPECT_EQ(form.Components()[0], &edit);
  EXPECT_EQ(form.Components()[1], &button);
  EXPECT_EQ(edit.Name, "edtName");
  // The widget carries the same name, so Qt's own lookup agrees with the form's.
  EXPECT_EQ(form.Widget()->findChild<QWidget*>("edtName"), edit.Widget());
  EXPECT_EQ(edit.Widget()->window(), form.Widget());
}

TEST(UIForm, AFileEditIsNamedByItsFrameAndEditsItsInnerLine) {
  TUIForm form("frmDemo");
  TUIFileNameEdit& file = form.Add<TUIFileNameEdit>("edtDestFile");
  auto* line = file.Widget()->findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);
  line->setText("/tmp/out.xlsx"); // as the user types
  EXPECT_EQ(file.Text(), "/tmp/out.xlsx");
  EXPECT_EQ(file.Widget()->objectName().toStdString(), "edtDestFile");
}

// Values set by the program fire the change events too, as the controllers
// rely on to keep their options in step; the views detach them where not wanted.
TEST(UIControls, ChangeEventsFireForChangesMadeByTheProgram) {
  TUIForm form("frmDemo");
  struct Case {
    const char* what;
    TNotifyEvent* event;
    std::function<void()> change;
  };
  auto& edit = form.Add<TUIEdit>("edt");
  auto& combo = form.Add<TUIComboBox>("cbb");
  combo.SetItems({"All", "Part"});
  auto& editable = form.Add<TUIComboBox>("cbbEditable", nullptr, true);
  editable.SetItems({"SHEET1", "SHEET2"});
  auto& check = form.Add<TUICheckBox>("chk");
  auto& radio = form.Add<TUIRadioGroup>("rg");
  radio.SetItems({"Replace", "Append"});
  auto& spin = form.Add<TUISpinEdit>("spn");
  auto& memo = form.Add<TUIMemo>("mmo");
  auto& sql = form.Add<TUISqlEditor>("sql");
  auto& file = form.Add<TUIFileNameEdit>("edtFile");
  auto& folder = form.Add<TUIFolderEdit>("edtFolder");
  const Case cases[] = {
      {"edit", &edit.OnChange, [&] { edit.SetText("x"); }},
      {"combo by index", &combo.OnChange, [&] { combo.SetItemIndex(1); }},
      {"combo by text", &combo.OnChange, [&] { combo.SetText("Part"); }},
      {"editable combo text", &editable.OnChange, [&] { editable.SetText("Other"); }},
      {"check box", &check.OnClick, [&] { check.SetChecked(true); }},
      {"radio group", &radio.OnClick, [&] { radio.SetItemIndex(1); }},
      {"spin edit", &spin.OnChange, [&] { spin.SetValue(7); }},
      {"memo", &memo.OnChange, [&] { memo.SetText("a\nb"); }},
      {"sql editor", &sql.OnChange, [&] { sql.SetText("SELECT 1"); }},
      {"file edit", &file.OnChange, [&] { file.SetText("/tmp/a.xlsx"); }},
      {"folder edit", &folder.OnChange, [&] { folder.SetText("/tmp"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int count = 0;
    *c.event = Counter(count);
    c.change();
    EXPECT_EQ(count, 1);
    // A detached event (no code) stays silent.
    c.event->Code = nullptr;
    count = 0;
    edit.SetText("y");
    combo.SetItemIndex(0);
    editable.SetText("Again");
    check.SetChecked(false);
    radio.SetItemIndex(0);
    spin.SetValue(8);
    memo.SetText("c");
    sql.SetText("SELECT 2");
    file.SetText("/tmp/b.xlsx");
    folder.SetText("/var");
    EXPECT_EQ(count, 0);
  }
}

TEST(UIControls, TheControlsEventPropertiesAreFoundByName) {
  TUIForm form("frmDemo");
  auto& edit = form.Add<TUIEdit>("edt");
  auto& button = form.Add<TUIButton>("btn");
  auto& check = form.Add<TUICheckBox>("chk");
  auto& label = form.Add<TUILabel>("lbl");
  EXPECT_EQ(edit.Event("OnChange"), &edit.OnChange);
  EXPECT_EQ(button.Event("OnClick"), &button.OnClick);
  EXPECT_EQ(check.Event("OnClick"), &check.OnClick);
  EXPECT_EQ(edit.Event("OnClick"), nullptr);
  EXPECT_EQ(label.Event("OnChange"), nullptr);
}

TEST(UIControls, AnExceptionInAHandlerReachesTheHandlerNotTheEventLoop) {
  HandlerSpy spy;
  TUIForm form("frmDemo");
  auto& button = form.Add<TUIButton>("btnRun");
  button.OnClick = TNotifyEvent{[](TObject*) { throw Exception("Can not load session"); }, nullptr};
  auto& check = form.Add<TUICheckBox>("chk");
  check.OnClick = TNotifyEvent{[](TObject*) { throw 42; }, nullptr};

  // Delivered by the event loop, as a user's click would be.
  QTimer::singleShot(0, [&] { button.Click(); });
  QTimer::singleShot(0, [&] { check.SetChecked(true); });
  QTimer::singleShot(0, [&] { QApplication::exit(0); });
  EXPECT_EQ(QApplication::exec(), 0);

  ASSERT_EQ(spy.Messages.size(), 2u);
  EXPECT_EQ(spy.Messages[0], "Can not load session");
  EXPECT_EQ(spy.Messages[1], "Unknown exception in an event handler");
}

TEST(UIControls, AFailingExceptionHandlerStillDoesNotThrow) {
  auto saved = TUIEvents::ExceptionHandler;
  TUIEvents::ExceptionHandler = [](const std::string&) { throw Exception("report failed"); };
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(TUIEvents::Guard([] { throw Exception("first"); }));
  const std::string err = testing::internal::GetCapturedStderr();
  TUIEvents::ExceptionHandler = saved;
  EXPECT_NE(err.find("first"), std::string::npos);
}

TEST(UIControls, AHandlerMayReplaceItsOwnEvent) {
  TUIForm form("frmDemo");
  auto& edit = form.Add<TUIEdit>("edt");
  int calls = 0;
  edit.OnChange = TNotifyEvent{[&](TObject* sender) {
                                 ++calls;
                                 EXPECT_EQ(sender, &edit);
                                 edit.OnChange = TNotifyEvent{};
                               },
                               nullptr};
  edit.SetText("a");
  edit.SetText("b");
  EXPECT_EQ(calls, 1);
}

TEST(UIControls, SpinEditHasNoUpperBound) {
  TUIForm form("frmDemo");
  auto& spin = form.Add<TUISpinEdit>("edtRecordLimit");
  spin.SetValue(1048576);
  EXPECT_EQ(spin.Value(), 1048576);
  spin.SetValue(INT_MAX);
  EXPECT_EQ(spin.Value(), INT_MAX);
  spin.SetValue(-5); // below the minimum of 0
  EXPECT_EQ(spin.Value(), 0);
  spin.SetMinValue(1);
  EXPECT_EQ(spin.Value(), 1);
}

TEST(UIControls, ComboBoxTextAndIndex) {
  TUIForm form("frmDemo");
  auto& fixed = form.Add<TUIComboBox>("cbbFixed");
  fixed.SetItems({"All", "Part"});
  EXPECT_EQ(fixed.ItemIndex(), -1);
  fixed.SetText("part"); // items are matched without regard to case
  EXPECT_EQ(fixed.ItemIndex(), 1);
  EXPECT_EQ(fixed.Text(), "Part");
  fixed.SetText("Some"); // a fixed list cannot show a text it does not have
  EXPECT_EQ(fixed.ItemIndex(), -1);
  EXPECT_EQ(fixed.Text(), "");
  fixed.SetItemIndex(5);
  EXPECT_EQ(fixed.ItemIndex(), -1);

  auto& editable = form.Add<TUIComboBox>("cbbSheet", nullptr, true);
  EXPECT_TRUE(editable.Editable());
  editable.SetItems({"Sheet1", "Sheet2"});
  editable.SetText("Orders");
  EXPECT_EQ(editable.Text(), "Orders");
  EXPECT_EQ(editable.ItemIndex(), -1);
  EXPECT_EQ(editable.Items(), (std::vector<std::string>{"Sheet1", "Sheet2"})) << "typing adds no item";
  editable.SetText("Sheet2");
  EXPECT_EQ(editable.ItemIndex(), 1);
  // Replacing the list keeps what the user wrote.
  editable.SetText("Mine");
  editable.SetItems({"A", "B"});
  EXPECT_EQ(editable.Text(), "Mine");
  editable.SetItemIndex(-1);
  EXPECT_EQ(editable.Text(), "");
}

TEST(UIControls, RadioGroupSelectsOneOrNone) {
  TUIForm form("frmDemo");
  auto& group = form.Add<TUIRadioGroup>("rgSaveType");
  group.SetCaption("Save type");
  group.SetItems({"Replace", "Append", "New"});
  EXPECT_EQ(group.Count(), 3);
  EXPECT_EQ(group.ItemIndex(), -1);
  group.SetItemIndex(2);
  EXPECT_EQ(group.ItemIndex(), 2);
  group.SetItemIndex(0);
  EXPECT_EQ(group.ItemIndex(), 0);
  group.SetItemIndex(-1);
  EXPECT_EQ(group.ItemIndex(), -1);
  // New items replace the old ones without a checked button left over.
  group.SetItemIndex(1);
  group.SetItems({"X", "Y"});
  EXPECT_EQ(group.Count(), 2);
  EXPECT_EQ(group.ItemIndex(), -1);
}

TEST(UIControls, MemoLines) {
  TUIForm form("frmDemo");
  auto& memo = form.Add<TUIMemo>("mmoLog");
  EXPECT_TRUE(memo.Lines().empty());
  memo.SetLines({"first", "", "ünïcödé"});
  EXPECT_EQ(memo.Text(), "first\n\nünïcödé");
  EXPECT_EQ(memo.Lines(), (std::vector<std::string>{"first", "", "ünïcödé"}));
}

namespace {
// The formats the highlighter gave to the characters of the first line.
struct Span {
  int start, length;
  QTextCharFormat format;
};
std::vector<Span> Formats(TUISqlEditor& editor, int block = 0) {
  auto* edit = static_cast<QPlainTextEdit*>(editor.Widget());
  std::vector<Span> spans;
  for (const QTextLayout::FormatRange& r : edit->document()->findBlockByNumber(block).layout()->formats())
    spans.push_back({r.start, r.length, r.format});
  return spans;
}
bool IsBoldAt(TUISqlEditor& editor, int pos, int block = 0) {
  for (const Span& s : Formats(editor, block))
    if (pos >= s.start && pos < s.start + s.length) return s.format.fontWeight() == QFont::Bold;
  return false;
}
bool IsItalicAt(TUISqlEditor& editor, int pos, int block = 0) {
  for (const Span& s : Formats(editor, block))
    if (pos >= s.start && pos < s.start + s.length) return s.format.fontItalic();
  return false;
}
} // namespace

TEST(UISqlEditor, KeywordsStandOutButNotInsideTextsOrComments) {
  TUIForm form("frmSql");
  auto& sql = form.Add<TUISqlEditor>("mmoSQL");
  sql.SetText("select name from t where x = 'from' -- select\n/* where\nfrom */ order by 1");
  EXPECT_TRUE(IsBoldAt(sql, 0));   // select
  EXPECT_TRUE(IsBoldAt(sql, 12));  // from
  EXPECT_FALSE(IsBoldAt(sql, 7));  // name
  EXPECT_FALSE(IsBoldAt(sql, 31)); // from inside the quotes
  EXPECT_TRUE(IsItalicAt(sql, 40)); // select inside the line comment
  EXPECT_FALSE(IsBoldAt(sql, 40));
  // A block comment runs on into the next line and ends there.
  EXPECT_TRUE(IsItalicAt(sql, 0, 1));
  EXPECT_TRUE(IsItalicAt(sql, 0, 2));
  EXPECT_FALSE(IsItalicAt(sql, 8, 2));
  EXPECT_TRUE(IsBoldAt(sql, 8, 2)); // order
}

TEST(UIStepPicture, StepsWithTheCurrentOneSelected) {
  TUIForm form("frmWizard");
  auto& steps = form.Add<TUIStepPicture>("wimg1");
  steps.AddItem("Source", "Choose the table");
  steps.AddItem("Destination", "Choose the workbook");
  steps.SetItemIndex(1);
  EXPECT_EQ(steps.Count(), 2);
  EXPECT_EQ(steps.ItemIndex(), 1);
  EXPECT_EQ(steps.ItemCaption(1), "Destination");
  EXPECT_EQ(steps.ItemCaption(5), "");
  steps.Clear();
  EXPECT_EQ(steps.Count(), 0);
}

TEST(UIButton, DefaultAndCancelRoles) {
  TUIForm form("frmWizard");
  auto& next = form.Add<TUIButton>("btnNext");
  auto& cancel = form.Add<TUIButton>("btnCancel");
  next.SetDefault(true);
  cancel.SetCancel(true);
  EXPECT_TRUE(next.IsDefault());
  EXPECT_FALSE(cancel.IsDefault());
  EXPECT_TRUE(cancel.IsCancel());
  int cancelled = 0;
  cancel.OnClick = Counter(cancelled);
  // Escape on the shown form presses the cancel button.
  form.Show();
  form.Widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.Widget()));
  QTest::keyClick(next.Widget(), Qt::Key_Escape);
  EXPECT_EQ(cancelled, 1);
  cancel.SetCancel(false);
  EXPECT_FALSE(cancel.IsCancel());
}

TEST(UIForm, ModalResultFollowsTheClosingRole) {
  TUIForm form("frmDlg");
  auto& ok = form.Add<TUIButton>("btnOK");
  ok.OnClick = TNotifyEvent{[&](TObject*) { form.Close(TUIForm::mrOk); }, nullptr};
  QTimer::singleShot(0, [&] { ok.Click(); });
  EXPECT_EQ(form.ShowModal(), TUIForm::mrOk);
  QTimer::singleShot(0, [&] { form.Close(TUIForm::mrCancel); });
  EXPECT_EQ(form.ShowModal(), TUIForm::mrCancel);
}

// Closing a shown form hides and frees its widgets after its controls are
// gone; nothing of the controls may be called then (a colour callback, a
// change handler that points into a page's controller).
TEST(UIForm, AShownFormClosesWithoutCallingItsControls) {
  int calls = 0;
  {
    auto form = std::make_unique<TUIForm>("frmClosing");
    auto& grid = form->Add<TUITypedGrid>("gridItems");
    grid.AddColumn({"Table", TUITypedGrid::ckText, false, {}});
    grid.AddColumn({"Save type", TUITypedGrid::ckList, false, {"Replace", "Append"}});
    grid.AddColumn({"Columns", TUITypedGrid::ckButton, false, {}});
    grid.SetRowCount(2);
    grid.OnCellColor = [&calls](int, int) -> std::optional<TUIColor> {
      ++calls;
      return 0xFFD0D0;
    };
    auto& combo = form->Add<TUIComboBox>("cbbSheet", nullptr, true);
    combo.SetItems({"A", "B"});
    combo.OnChange = TNotifyEvent{[&calls](TObject*) { ++calls; }, nullptr};
    form->Widget()->resize(400, 300);
    form->Show();
    QApplication::processEvents();
    calls = 0;
    form.reset();
  }
  QApplication::processEvents();
  EXPECT_EQ(calls, 0);
}
