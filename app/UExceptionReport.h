#pragma once
// The exception report of the window road: an error dialog that can send the
// message, a screenshot of the active window and the debug log to the
// maker's report service, and shows the service's answer as an HTML page.
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QDialog;
class QImage;
class QLabel;
class QCheckBox;
class QPlainTextEdit;
class QTextBrowser;
class TMemoryLogAppender;

// Whether anything was logged at error level since the last report: an error
// memory log on the global logger, on the window road only.
class TExceptionStat {
public:
  static constexpr int MaxSize = 1024;
  static void Start();
  static void Stop();
  static bool HasErrors();
  static void Clear();
  // Shows the report with the message when errors were logged, then clears.
  static void ReportIfErrors(const std::string& message);
};

// Takes the screenshot of the active window, shows the report dialog and,
// when the service answered, its reply page.
void ShowExceptionReport(const std::string& message);
// The screenshot file of the last report; empty when none was taken.
std::string& ScreenshotPath();
// Saves the active window as "screenshot.jpg" in the program's folder; clears
// the path when no window is active.
void CaptureActiveForm();
// Writes the image as a baseline JPEG of the quality; raises on failure.
void SaveJpeg(const QImage& image, const std::string& fileName, int quality);

// The hint for errors a missing Access Database Engine causes.
class TOfficeVersionSolution {
public:
  std::string Message;
  std::string AppArch;
  std::string AccessArch;
  std::string AccessVersion;
  std::string Hint;
  std::string Keyword;
  bool Solve(const std::string& message);
};

class TExceptionReportDlg {
public:
  TExceptionReportDlg();
  ~TExceptionReportDlg();

  // The report service: the site given by STROVIX_REPORT_SITE (else the
  // maker's) + "report_exception.php".
  static std::string ReportServiceUrl();
  // "Assertion failure", "Memory Error", "Database Error" or the message itself.
  static std::string ShownMessage(const std::string& message);

  void SetMessage(const std::string& message) { FMessage = message; }
  void SetScreenshot(const std::string& path);
  // Fills the fields, looks for a hint and shows the dialog modally.
  void Execute();
  void SendReport();
  void PostReport();
  void FillReportFields();
  void FindSolution();
  void SetScreenshotField();
  void SetLogField();

  // An empty value removes the field: empty fields are never sent.
  void SetField(const std::string& name, const std::string& value);
  std::string Field(const std::string& name) const;
  const std::vector<std::pair<std::string, std::string>>& Fields() const { return FFields; }
  const std::string& ReplyText() const { return FReplyText; }

  QDialog* Widget() const { return FDialog.get(); }
  QCheckBox* ScreenshotBox() const { return FChkScreenshot; }
  QCheckBox* LogBox() const { return FChkLog; }
  QLabel* MessageLabel() const { return FLblMessage; }
  QLabel* NotifyLabel() const { return FLblNotify; }

private:
  std::unique_ptr<QDialog> FDialog;
  QLabel* FLblMessage = nullptr;
  QLabel* FLblNotify = nullptr;
  QLabel* FImgScreenshot = nullptr;
  QCheckBox* FChkScreenshot = nullptr;
  QCheckBox* FChkLog = nullptr;
  QPlainTextEdit* FMemLog = nullptr;
  std::string FMessage;
  std::string FScreenshot;
  std::vector<std::pair<std::string, std::string>> FFields;
  std::string FReplyText;
};

// The HTML text a reply page shows: trimmed, "<html>" put in front unless it
// starts with it (case-sensitive).
std::string PrepareHtml(const std::string& text);
void LoadHtml(QTextBrowser* browser, const std::string& text);
// A modal "Web Browser" window showing the text.
void ShowHtmlForm(const std::string& text, bool maximized);
