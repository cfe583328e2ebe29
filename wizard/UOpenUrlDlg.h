#pragma once
// The first page of a 1-to-1 wizard whose source is a file on the web: the
// URL, the local file it is saved to, and the download with its progress.
#include <memory>
#include <string>

#include "UWizardDlg.h"

class TFileDownloader;
class TGUIProgressMonitor;
class TUIButton;
class TUIEdit;
class TUIFileNameEdit;
class TUIProgressBar;

class TOpenUrlDlg : public TWizardDlg {
public:
  explicit TOpenUrlDlg(TComponent* owner);
  ~TOpenUrlDlg() override;

  // The item type of the session ("Txt", "Excel"): the proposed file's extension.
  void SetSourceType(const std::string& sourceType) { FSourceType = sourceType; }
  const std::string& SourceType() const { return FSourceType; }

  // On every change of the URL: the save-to file becomes the product's
  // application-data folder + the URL's file name + the source type's extension.
  void ProposeSaveToFile();
  // False, with a message and the focus on the edit, when the URL or the
  // save-to file is empty.
  bool CheckInput();
  // Fetches the URL into the save-to file; a failure is passed on.
  void Download();
  void Stop();
  // Next: true only when the save-to file exists and was downloaded whole
  // (downloading again first when the bar is not full).
  bool CheckDownloaded();

  std::string GetUrl() const;
  void SetUrl(const std::string& url);
  std::string GetSaveToFile() const;
  void SetSaveToFile(const std::string& fileName);

  // "Save File" and "Stop".
  void btnSaveFileClick();
  void btnStopSaveClick();

  TFileDownloader& Downloader() { return *FDownloader; }

private:
  std::string FSourceType;
  TUIEdit* FUrl;
  TUIFileNameEdit* FSaveTo;
  TUIButton* FSaveFile;
  TUIButton* FStopSave;
  TUIProgressBar* FProgress;
  std::unique_ptr<TGUIProgressMonitor> FMonitor;
  std::unique_ptr<TFileDownloader> FDownloader;
};
