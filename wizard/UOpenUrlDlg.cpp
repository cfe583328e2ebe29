/*
 * Runs a page that downloads a URL to a local file. Each change of the URL proposes a new save-to
 * name, and the Save File button checks the input and downloads. CheckDownloaded does the same for
 * leaving the page, but skips the download when the progress bar is already full. The bar is
 * therefore more than display: its position is the page's only record that a download was
 * completed.
 */
#include "UOpenUrlDlg.h"

#include <QGridLayout>
#include <QProgressBar>
#include <QWidget>

#include "UException.h"
#include "UFileDownloader.h"
#include "UFileUtil.h"
#include "UGUIProgressMonitor.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "USystemUtil.h"
#include "UStringUtil.h"
#include "UUnicode.h"

TOpenUrlDlg::TOpenUrlDlg(TComponent* owner)
    : TWizardDlg(owner, "OpenUrlDlg"), FMonitor(std::make_unique<TGUIProgressMonitor>()),
      FDownloader(std::make_unique<TFileDownloader>()) {
  QWidget* work = WorkArea();
  auto* grid = new QGridLayout(work);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setColumnMinimumWidth(0, 80);
  grid->setColumnMinimumWidth(1, 150);
  grid->setColumnStretch(2, 1);
  auto label = [&](const char* name, const char* caption) {
    auto& l = Add<TUILabel>(name, work);
    l.SetCaption(caption);
    return &l;
  };
  grid->addWidget(label("Label3", "Url:")->Widget(), 0, 0);
  FUrl = &Add<TUIEdit>("edtUrl", work);
  grid->addWidget(FUrl->Widget(), 0, 1, 1, 2);
  grid->addWidget(label("Label1", "Save To: ")->Widget(), 1, 0);
  FSaveTo = &Add<TUIFileNameEdit>("edtSaveToFileName", work);
  FSaveTo->DialogKind = TUIFileNameEdit::dkSave;
  grid->addWidget(FSaveTo->Widget(), 1, 1, 1, 2);
  FSaveFile = &Add<TUIButton>("btnSaveFile", work);
  FSaveFile->SetCaption("Save File");
  grid->addWidget(FSaveFile->Widget(), 2, 1);
  FStopSave = &Add<TUIButton>("btnStopSave", work);
  FStopSave->SetCaption("Stop");
  FStopSave->Widget()->setToolTip("Stop Save");
  FStopSave->SetEnabled(false);
  grid->addWidget(FStopSave->Widget(), 2, 2, Qt::AlignLeft);
  TUILabel* percent = label("lblPercent", "");
  grid->addWidget(percent->Widget(), 3, 0);
  FProgress = &Add<TUIProgressBar>("pgSaveFile", work);
  static_cast<QProgressBar*>(FProgress->Widget())->setTextVisible(false);
  grid->addWidget(FProgress->Widget(), 3, 1, 1, 2);
  TUILabel* message = label("lblMessage", "");
  grid->addWidget(message->Widget(), 4, 1, 1, 2);
  TUILabel* notify = label("lblNotify", "");
  grid->addWidget(notify->Widget(), 5, 1, 1, 2);
  grid->setRowStretch(6, 1);

  FMonitor->Bind(FProgress, message, percent, notify);
  FMonitor->UnitName = "bytes";
  // The downloader gets a bare pointer to the monitor. FMonitor is declared before FDownloader, so
  // the downloader is destroyed first and the pointer does not outlive its target; keep that
  // order.
  FDownloader->SetProgressMonitor(FMonitor.get());

  FUrl->OnChange = TNotifyEvent{[this](TObject*) { ProposeSaveToFile(); }, this};
  FSaveFile->OnClick = TNotifyEvent{[this](TObject*) { btnSaveFileClick(); }, this};
  FStopSave->OnClick = TNotifyEvent{[this](TObject*) { btnStopSaveClick(); }, this};
}

TOpenUrlDlg::~TOpenUrlDlg() = default;

// For a URL file name of "report.csv?v=2" and the source type "Excel", the query part is cut to
// leave "report.csv", the base name is "report" and the proposal ends in "report.xls". Other types
// are just lowercased, so "Txt" gives "txt". A URL without a file name falls back to "a". Text the
// user typed as the save-to file is replaced.
void TOpenUrlDlg::ProposeSaveToFile() {
  std::string base = FileNameFromUrl(GetUrl());
  const std::size_t question = base.find('?');
  if (question != std::string::npos) base.resize(question);
  if (base.empty()) base = "a";
  base = UFileUtil::ExtractFileBaseName(base);
  const std::string ext = FSourceType == "Excel" ? "xls" : UUnicode::LowerCase(FSourceType);
  SetSaveToFile(USystemUtil::GetAppDataSubFolder("Strovix") + base + "." + ext);
}

bool TOpenUrlDlg::CheckInput() {
  if (UStringUtil::Trim(GetUrl()).empty()) {
    TUIDialogs::ShowMessage("Please enter URL.");
    FUrl->SetFocus();
    return false;
  }
  if (UStringUtil::Trim(GetSaveToFile()).empty()) {
    TUIDialogs::ShowMessage("Please enter \"Save To\" filename.");
    FSaveTo->SetFocus();
    return false;
  }
  return true;
}

void TOpenUrlDlg::Download() {
  FSaveFile->SetEnabled(false);
  FStopSave->SetEnabled(true);
  // The destructor puts the buttons back on every way out, including an exception from the
  // downloader, so the page cannot be left with Save File disabled.
  struct TRestore {
    TOpenUrlDlg& Page;
    ~TRestore() {
      Page.FSaveFile->SetEnabled(true);
      Page.FStopSave->SetEnabled(false);
    }
  } restore{*this};
  TBusyCursor busy;
  FDownloader->Download(GetUrl(), GetSaveToFile());
}

void TOpenUrlDlg::Stop() { FDownloader->Stop(); }

void TOpenUrlDlg::btnSaveFileClick() {
  if (!CheckInput()) return;
  // Download passes failures on, so they are turned into an error box here instead of leaving the
  // click handler.
  try {
    Download();
  } catch (const std::exception& e) {
    TUIDialogs::MessageBox(e.what(), TUIDialogs::mkError);
  }
}

void TOpenUrlDlg::btnStopSaveClick() { Stop(); }

bool TOpenUrlDlg::CheckDownloaded() {
  if (!CheckInput()) return false;
  const std::string file = GetSaveToFile();
  if (!UFileUtil::FileExists(file)) {
    TUIDialogs::ShowMessage("File " + file + " not exists.");
    FSaveTo->SetFocus();
    return false;
  }
  // A maximum of 0 means nothing was measured yet, and without the first test 0 of 0 would pass as
  // full. 500 of 500 is full, 499 of 500 is not.
  auto full = [this] { return FProgress->Max() > 0 && FProgress->Position() >= FProgress->Max(); };
  if (!full()) {
    try {
      Download();
    } catch (const EDownloadStopped&) {
      // The bar is not full: the message below asks to try again.
    } catch (const std::exception& e) {
      TUIDialogs::MessageBox(e.what(), TUIDialogs::mkError);
      FSaveTo->SetFocus();
      return false;
    }
  }
  // The bar is read again because a Download that returns normally is not taken as proof that the
  // whole file came.
  if (full()) return true;
  TUIDialogs::ShowMessage("Download not complete, please try again.");
  FSaveTo->SetFocus();
  return false;
}

std::string TOpenUrlDlg::GetUrl() const { return FUrl->Text(); }
void TOpenUrlDlg::SetUrl(const std::string& url) { FUrl->SetText(url); }
std::string TOpenUrlDlg::GetSaveToFile() const { return FSaveTo->Text(); }
void TOpenUrlDlg::SetSaveToFile(const std::string& fileName) { FSaveTo->SetText(fileName); }
