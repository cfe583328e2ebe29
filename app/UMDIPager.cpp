/*
 * Keeps a tab for each child window it adds to an MDI area and lets the two follow each other. A
 * tag from a counter, stored in the window's property and the tab's data, links them, because tab
 * indexes shift when tabs go. Selecting a tab brings up its window; closing a tab closes the
 * window, whose destruction removes the tab and then calls OnFormClosed. Code that changes the
 * tabs itself blocks the tab bar's signals meanwhile.
 */
#include "UMDIPager.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "UIEvents.h"
#include "UIText.h"
#include "UStringUtil.h"

namespace {
const char* SupportAddress = "support@korvali.com";
}

TTabRenameDlg::TTabRenameDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TTabRenameDlg");
  setWindowTitle("Rename Tab Name");
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Current Tab name: ", this), 0, 0);
  lblCurrentName = new QLabel(this);
  lblCurrentName->setObjectName("lblCurrentName");
  grid->addWidget(lblCurrentName, 0, 1);
  grid->addWidget(new QLabel("New Tab name: ", this), 1, 0);
  edtNewName = new QLineEdit(this);
  edtNewName->setObjectName("edtNewName");
  edtNewName->setMinimumWidth(220);
  grid->addWidget(edtNewName, 1, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("btnCancel");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 2, 0, 1, 2);
  connect(ok, &QPushButton::clicked, this, [this] {
    Accepted = true;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    Accepted = false;
    reject();
  });
}

bool TTabRenameDlg::Execute(const std::string& currentName) {
  lblCurrentName->setText(ToQt(currentName));
  edtNewName->setText(ToQt(currentName));
  // Escape or the title bar ends the dialog without running either button's handler, so a former
  // OK would otherwise count again.
  Accepted = false;
  exec();
  return Accepted;
}

std::string TTabRenameDlg::NewName() const { return ToStd(edtNewName->text()); }

TMDIPager::TMDIPager(QWidget* mainWindow, QTabBar* pageControl, QMdiArea* area)
    : FMainWindow(mainWindow), FPageControl(pageControl), FArea(area) {
  QObject::connect(FPageControl, &QTabBar::currentChanged, FPageControl,
                   [this](int) { TUIEvents::Guard([this] { ShowActiveForm(); }); });
  FPageControl->setContextMenuPolicy(Qt::CustomContextMenu);
  FPopup = new QMenu(FPageControl);
  FPopup->setObjectName("pmTab");
  QAction* close = FPopup->addAction("Close");
  close->setObjectName("mniClose");
  QAction* rename = FPopup->addAction("Rename");
  rename->setObjectName("mniRename");
  QObject::connect(close, &QAction::triggered, FPageControl, [this] { TUIEvents::Guard([this] { CloseTab(); }); });
  QObject::connect(rename, &QAction::triggered, FPageControl, [this] { TUIEvents::Guard([this] { RenameTab(); }); });
  QObject::connect(FPageControl, &QWidget::customContextMenuRequested, FPageControl, [this](const QPoint& pos) {
    const int index = FPageControl->tabAt(pos);
    if (index < 0) return;
    TUIEvents::Guard([&] { TabContextPopup(index); });
    // The menu's popup returns at once; the chosen action runs later and finds its tab through
    // FPopupIndex.
    FPopup->popup(FPageControl->mapToGlobal(pos));
  });
  FRenameDlg = new TTabRenameDlg(FMainWindow);
}

TMDIPager::~TMDIPager() {
  // The MDI area is still read below, so it has to outlive the pager.
  FClosing = true;
  // Children that outlive the pager must not call back into it.
  for (QMdiSubWindow* sub : FArea->subWindowList()) QObject::disconnect(sub, &QObject::destroyed, FPageControl, nullptr);
}

QMdiSubWindow* TMDIPager::ChildOf(int tag) const {
  for (QMdiSubWindow* sub : FArea->subWindowList())
    if (sub->property("tag").toInt() == tag) return sub;
  return nullptr;
}

int TMDIPager::TabOf(int tag) const {
  for (int i = 0; i < FPageControl->count(); ++i)
    if (FPageControl->tabData(i).toInt() == tag) return i;
  return -1;
}

// 0 stands for no tab, and AddForm returns it on failure too, so no window may carry it as its
// tag.
int TMDIPager::TagOfTab(int index) const {
  return index >= 0 && index < FPageControl->count() ? FPageControl->tabData(index).toInt() : 0;
}

int TMDIPager::AddForm(QWidget* form, const std::string& caption) {
  try {
    const int tag = ++FNextTag;
    QMdiSubWindow* sub = FArea->addSubWindow(form);
    // Children are always maximised under their tabs: no window menu, whose
    // icon (the toolkit's logo, as the program has none) would stand at the
    // left of the main window's menu bar.
    sub->setWindowFlag(Qt::WindowSystemMenuHint, false);
    // Removing the tab depends on the window being destroyed when closed, not just hidden.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setProperty("tag", tag);
    sub->setWindowTitle(ToQt(caption));
    form->setWindowTitle(ToQt(caption));
    // Each child's end takes its tab with it.
    QObject::connect(sub, &QObject::destroyed, FPageControl, [this, tag] {
      if (!FClosing) TUIEvents::Guard([this, tag] { FormClosed(tag); });
    });
    sub->showMaximized();
    // The first tab becomes current inside addTab, before its tag is set, so a signal would find
    // no window. The new window is already showing and needs no activation.
    const QSignalBlocker quiet(FPageControl);
    const int index = FPageControl->addTab(ToQt(caption));
    FPageControl->setTabData(index, tag);
    FPageControl->setCurrentIndex(index);
    if (FPageControl->isHidden()) FPageControl->show();
    return tag;
  } catch (const std::exception&) {
    QMessageBox::critical(FMainWindow, "System Error",
                          QString("Form create error, please send mail to %1!").arg(SupportAddress));
    return 0;
  }
}

void TMDIPager::FormClosed(int tag) {
  const int index = TabOf(tag);
  if (index >= 0) {
    const QSignalBlocker quiet(FPageControl);
    FPageControl->removeTab(index);
    // The left neighbour takes over, or the last tab when the first one went: of three tabs,
    // closing index 2 selects 1, and closing index 0 also selects 1, the last of the two left.
    if (FPageControl->count() > 0) FPageControl->setCurrentIndex(index == 0 ? FPageControl->count() - 1 : index - 1);
  }
  if (FPageControl->count() > 0) ShowActiveForm();
  else FPageControl->hide();
  // Called once the tab is gone, so that the owner can drop its object for the tag.
  if (OnFormClosed) OnFormClosed(tag);
}

void TMDIPager::ShowActiveForm() {
  if (QMdiSubWindow* sub = ChildOf(TagOfTab(FPageControl->currentIndex()))) {
    FArea->setActiveSubWindow(sub);
    sub->showMaximized();
    sub->raise();
  }
}

void TMDIPager::ActivatePage(int index) {
  // The window is brought up directly because the tab bar signals only a real change; this also
  // works for the tab that is already current, and blocking avoids doing it twice.
  const QSignalBlocker quiet(FPageControl);
  FPageControl->setCurrentIndex(index);
  ShowActiveForm();
}

void TMDIPager::TabContextPopup(int index) {
  FPopupIndex = index;
  ActivatePage(index);
}

void TMDIPager::RenameTab() {
  if (FPopupIndex < 0 || FPopupIndex >= FPageControl->count()) return;
  const int tag = TagOfTab(FPopupIndex);
  if (!FRenameDlg->Execute(ToStd(FPageControl->tabText(FPopupIndex)))) return;
  const std::string name = FRenameDlg->NewName();
  if (UStringUtil::Trim(name).empty()) return;
  // Looked up again by tag, as tabs may have moved or gone while the dialog ran.
  const int index = TabOf(tag);
  if (index >= 0) FPageControl->setTabText(index, ToQt(name));
  if (QMdiSubWindow* sub = ChildOf(tag)) {
    sub->setWindowTitle(ToQt(name));
    if (sub->widget()) sub->widget()->setWindowTitle(ToQt(name));
  }
}

void TMDIPager::CloseTab() {
  // The tab is not touched here, so a window that refuses to close keeps it.
  if (QMdiSubWindow* sub = ChildOf(TagOfTab(FPopupIndex))) sub->close();
}

void TMDIPager::CloseAll() {
  // A copy of the list, unaffected by the closing, walked from the newest window to the oldest.
  const QList<QMdiSubWindow*> children = FArea->subWindowList(QMdiArea::CreationOrder);
  for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->close();
}

int TMDIPager::PageCount() const { return FPageControl->count(); }
