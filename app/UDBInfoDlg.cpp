#include "UDBInfoDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "UDBConvertApp.h"
#include "UIEvents.h"
#include "UIText.h"

TDBInfoDlg::TDBInfoDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TDBInfoDlg");
  setWindowTitle("Database Information");
  auto* layout = new QVBoxLayout(this);
  auto* tools = new QToolBar(this);
  tools->setObjectName("tlbInfo");
  tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QAction* close = tools->addAction("Close");
  close->setObjectName("btnClose");
  QAction* copy = tools->addAction("Copy");
  copy->setObjectName("btnCopy");
  layout->addWidget(tools);
  auto* tabs = new QTabWidget(this);
  memInfo = new QPlainTextEdit(this);
  memInfo->setObjectName("memInfo");
  memInfo->setReadOnly(true);
  tabs->addTab(memInfo, " Info");
  layout->addWidget(tabs);
  connect(close, &QAction::triggered, this, &QDialog::accept);
  connect(copy, &QAction::triggered, this, [this] { TUIEvents::Guard([this] { CopyInfo(); }); });
  resize(460, 320);
  LoadInfo();
}

void TDBInfoDlg::LoadInfo() {
  memInfo->clear();
  std::string text;
  TDBConvertApp* app = dynamic_cast<TDBConvertApp*>(TApp::Current());
  if (app) {
    if (const std::string source = app->GetSourceDBInfo(); !source.empty()) text += "[Source DB]\n" + source + "\n\n";
    if (const std::string target = app->GetTargetDBInfo(); !target.empty()) text += "[Target DB]\n" + target + "\n\n";
  }
  QString shown = ToQt(text);
  shown.replace("\r\n", "\n");
  memInfo->setPlainText(shown);
}

std::string TDBInfoDlg::InfoText() const { return ToStd(memInfo->toPlainText()); }

void TDBInfoDlg::CopyInfo() { QApplication::clipboard()->setText(memInfo->toPlainText()); }
