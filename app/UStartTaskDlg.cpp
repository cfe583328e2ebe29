/*
 * Builds a dialog of two columns, new exports on the left and saved sessions on the right, with
 * one row for each kind of export from 0 to 3. The row number is the thread through it all: it
 * indexes the name tables, the registry sub keys and the session buttons, and is captured by the
 * click handlers, which pass it to NewExport, ChooseSession or OpenRecentSession. Those accept the
 * dialog and then call the main window, which must outlive it, being held by reference.
 */
#include "UStartTaskDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "MruList.h"
#include "UDialogFactory.h"
#include "UHyperLink.h"
#include "UIEvents.h"
#include "UIText.h"
#include "UMainForm.h"

namespace {
// These tables run in parallel, and their order must also match SessionListKeys and the switches
// below. Row 1, for example, is "Export From Query", "lbQuery" and "QueryToExcel".
const char* Captions[] = {"Export From Table", "Export From Query", "Export All Tables", "Export Similar Tables"};
const char* NewNames[] = {"lblTable", "lbQuery", "lblAll", "lblSimilarTables"};
const char* SessionNames[] = {"lblSessionTable", "lblSessionQuery", "lblSessionAll", "lblSessionSimilarTables"};
const char* ButtonNames[] = {"btnTableSessions", "btnQuerySessions", "btnAllSessions", "btnSimilarTableSessions"};
const char* ConvertTypes[] = {"TableToExcel", "QueryToExcel", "TableSetToExcelSet", "TableSetToExcel"};

// A picture that acts like the link beside it.
QToolButton* Picture(QWidget* parent, QStyle::StandardPixmap kind, const std::function<void()>& action) {
  auto* b = new QToolButton(parent);
  b->setIcon(parent->style()->standardIcon(kind));
  b->setIconSize(QSize(24, 24));
  b->setAutoRaise(true);
  // With the button itself as context, the connection ends when the button is destroyed. The
  // action is captured by value because the caller's function object is gone by the time of the
  // click.
  QObject::connect(b, &QToolButton::clicked, b, [action] { TUIEvents::Guard(action); });
  return b;
}
} // namespace

const std::vector<std::string>& TStartTaskDlg::SessionListKeys() {
  static const std::vector<std::string> keys = {"TableSessions", "QuerySessions", "AllSessions",
                                                "SimilarTablesSessions"};
  return keys;
}

TStartTaskDlg::TStartTaskDlg(TMainForm& mainForm, QWidget* parent) : QDialog(parent), FMainForm(mainForm) {
  setObjectName("TStartTaskDlg");
  setWindowTitle("Start a task - Strovix");
  auto* outer = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout();
  outer->addLayout(groups);
  auto* fresh = new QGroupBox("New Export Task", this);
  fresh->setObjectName("grpNewTask");
  auto* freshGrid = new QGridLayout(fresh);
  auto* saved = new QGroupBox("Open Saved Session", this);
  saved->setObjectName("grpSavedSession");
  auto* savedGrid = new QGridLayout(saved);
  groups->addWidget(fresh);
  groups->addWidget(saved);
  for (int kind = 0; kind < 4; ++kind) {
    // The kind is copied into the handler, as the loop variable has moved on when a click comes.
    // The picture and the link share one handler.
    const std::function<void()> newExport = [this, kind] { NewExport(kind); };
    freshGrid->addWidget(Picture(fresh, QStyle::SP_FileDialogNewFolder, newExport), kind, 0);
    auto* link = new THyperLink(fresh);
    link->setObjectName(NewNames[kind]);
    link->setText(Captions[kind]);
    link->OnClick = newExport;
    freshGrid->addWidget(link, kind, 1);

    const std::function<void()> choose = [this, kind] { ChooseSession(kind); };
    savedGrid->addWidget(Picture(saved, QStyle::SP_DialogOpenButton, choose), kind, 0);
    auto* sessionLink = new THyperLink(saved);
    sessionLink->setObjectName(SessionNames[kind]);
    sessionLink->setText(Captions[kind]);
    sessionLink->OnClick = choose;
    savedGrid->addWidget(sessionLink, kind, 1);
    auto* arrow = new QToolButton(saved);
    arrow->setObjectName(ButtonNames[kind]);
    arrow->setText("...");
    // In this mode the button has two parts: a click on its face chooses a session, and its arrow
    // opens the menu of recent files.
    arrow->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(arrow);
    // Most recent first, each captioned with the path as stored.
    TMruList list;
    // Kind 1 reads the list whose key ends in "QuerySessions". The menu is filled here once, so a
    // session used later shows up only in a dialog created afterwards.
    list.SetSubKey("Software\\Korvali\\Strovix\\" + SessionListKeys()[static_cast<std::size_t>(kind)]);
    for (const std::string& file : list.GetItems()) {
      QAction* item = menu->addAction(ToQt(file));
      connect(item, &QAction::triggered, this,
              [this, kind, file] { TUIEvents::Guard([&] { OpenRecentSession(kind, file); }); });
    }
    arrow->setMenu(menu);
    connect(arrow, &QToolButton::clicked, this, [choose] { TUIEvents::Guard(choose); });
    FSessionButtons[kind] = arrow;
    savedGrid->addWidget(arrow, kind, 2);
  }
  savedGrid->setColumnStretch(1, 1);
  freshGrid->setColumnStretch(1, 1);
  auto* bottom = new QHBoxLayout();
  chkNotShow = new QCheckBox("Do not show on start", this);
  chkNotShow->setObjectName("chkNotShow");
  // The box says the opposite of the stored value: it is checked when the dialog is not to be
  // shown.
  chkNotShow->setChecked(!TShowLaunch::Value);
  // The clicked signal comes from the user's action and not from setChecked, so setting the box
  // above saves nothing.
  connect(chkNotShow, &QCheckBox::clicked, this, [this] { TUIEvents::Guard([this] { NotShowClick(); }); });
  bottom->addWidget(chkNotShow);
  bottom->addStretch(1);
  auto* close = new QPushButton("Close", this);
  close->setObjectName("btnClose");
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  bottom->addWidget(close);
  outer->addLayout(bottom);
}

void TStartTaskDlg::NewExport(int kind) {
  // The main window's handlers run directly, whatever the actions' state.
  accept();
  FMainForm.NewExport(ConvertTypes[kind]);
}

// The dialog is accepted before the main window starts its work, so it no longer stands in front
// of whatever that opens. Kind 3 takes the default branch.
void TStartTaskDlg::ChooseSession(int kind) {
  accept();
  switch (kind) {
  case 0: FMainForm.ChooseTableToExcelSession(); break;
  case 1: FMainForm.ChooseQueryToExcelSession(); break;
  case 2: FMainForm.ChooseTablesToExcelSession(); break;
  default: FMainForm.ChooseSimilarTablesToExcelSession(); break;
  }
}

void TStartTaskDlg::OpenRecentSession(int kind, const std::string& fileName) {
  accept();
  switch (kind) {
  case 0: FMainForm.OpenTableToExcelSession(fileName); break;
  case 1: FMainForm.OpenQueryToExcelSession(fileName); break;
  case 2: FMainForm.OpenTablesToExcelSession(fileName); break;
  default: FMainForm.OpenSimilarTablesToExcelSession(fileName); break;
  }
}

void TStartTaskDlg::NotShowClick() {
  // Stored at once, so the choice holds however the dialog is closed afterwards.
  TShowLaunch::Value = !chkNotShow->isChecked();
  TShowLaunch::Save();
}
