#include "UFormManager.h"

#include <QDialog>
#include <QTabBar>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "UDBConvertApp.h"
#include "UDBObjectFactory.h"
#include "UDebugHelper.h"
#include "UFileUtil.h"
#include "UIText.h"
#include "UMDIPager.h"
#include "UShellSeams.h"

TMDIFormManager::TMDIFormManager(QWidget* mainWindow, QTabBar* pageControl, QMdiArea* area)
    : FMainWindow(mainWindow), FPager(std::make_unique<TMDIPager>(mainWindow, pageControl, area)) {}
TMDIFormManager::~TMDIFormManager() = default;

void TMDIFormManager::ActivatePage(int index) { FPager->ActivatePage(index); }
int TMDIFormManager::PageCount() { return FPager->PageCount(); }
void TMDIFormManager::CloseAll() { FPager->CloseAll(); }

void TConvertFormManager::ShowTaskList() { TShellSeams::Need(TShellSeams::ShowTaskList, "The scheduled-task list")(); }

void TConvertFormManager::ShowLog() {
  QDialog form(FMainWindow);
  form.setObjectName("TLogViewerForm");
  form.setWindowTitle("Log");
  auto* layout = new QVBoxLayout(&form);
  auto* memo = new QPlainTextEdit(&form);
  memo->setObjectName("memLog");
  memo->setReadOnly(true);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setPlainText(ToQt(TDebugHelper::GetLog()));
  layout->addWidget(memo);
  form.resize(760, 520);
  form.exec();
}

TDBConvertFormManager::TDBConvertFormManager(QWidget* mainWindow, QTabBar* pageControl, QMdiArea* area)
    : TConvertFormManager(mainWindow, pageControl, area) {
  FPager->OnFormClosed = [this](int tag) { FWindows.erase(tag); };
}

TDBConvertFormManager::~TDBConvertFormManager() {
  // The windows' widgets go with the main window; their objects go first.
  FPager->OnFormClosed = nullptr;
}

TSqlWindow* TDBConvertFormManager::AddSqlWindow(const std::string& caption) {
  std::unique_ptr<TSqlWindow> window = TShellSeams::Need(TShellSeams::NewSqlWindow, "The SQL window")();
  TDBObjectFactory* factory = SourceDBObjectFactory ? SourceDBObjectFactory : TargetDBObjectFactory;
  window->SetDBObjectFactory(factory);
  const int tag = FPager->AddForm(window->Widget(), caption);
  if (tag == 0) return nullptr;
  TSqlWindow* result = window.get();
  FWindows[tag] = std::move(window);
  return result;
}

namespace {
// The prefix and the name with a blank between them; without a prefix the
// name alone, with no blank before it in the tab and the window's title.
std::string PrefixedCaption(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + " " + name;
}
} // namespace

// A second empty SQL window beside the first gets a number, so that the
// tabs (and the windows' titles) tell them apart: "Query", "Query 2", ...
TSqlWindow* TDBConvertFormManager::NewSqlWindow(const std::string& prefix) {
  const std::string name = PrefixedCaption(prefix, "Query");
  std::string caption = name;
  const QTabBar* tabs = FPager->PageControl();
  const auto taken = [&](const std::string& text) {
    for (int i = 0; tabs && i < tabs->count(); ++i)
      if (ToStd(tabs->tabText(i)) == text) return true;
    return false;
  };
  for (int n = 2; taken(caption); ++n) caption = name + " " + std::to_string(n);
  return AddSqlWindow(caption);
}

TSqlWindow* TDBConvertFormManager::OpenSqlFile(const std::string& prefix, const std::string& fileName) {
  TSqlWindow* window = AddSqlWindow(PrefixedCaption(prefix, UFileUtil::ExtractFileName(fileName)));
  if (window) window->LoadFromFile(fileName);
  return window;
}

TSqlWindow* TDBConvertFormManager::RunSql(const std::string& prefix, const std::string& sql) {
  TSqlWindow* window = AddSqlWindow(PrefixedCaption(prefix, sql));
  if (window) window->RunSql(sql);
  return window;
}
