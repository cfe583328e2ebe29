/*
 * Gathers logged errors and offers the user a dialog that posts them to a web service.
 * TExceptionStat buffers errors in memory, and ReportIfErrors passes on to ShowExceptionReport,
 * which pictures the active window, runs the dialog and then shows the server's reply as a page.
 * The report itself is a list of named fields: Execute fills the basic ones and looks for a known
 * solution, and SendReport adds the picture and log if ticked before PostReport sends them. The
 * path of the last picture is shared by the whole process.
 */
#include "UExceptionReport.h"

#include <jpeglib.h>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "HttpPost.h"
#include "UApp.h"
#include "UDebugHelper.h"
#include "UException.h"
#include "UFileIO.h"
#include "UFormatSettings.h"
#include "UIDialogs.h"
#include "UIEvents.h"
#include "UIText.h"
#include "ULog.h"
#include "UMemoryLogAppender.h"
#include "UStringUtil.h"
#include "USystemUtil.h"
#include "UUnicode.h"

// ---- TExceptionStat

namespace {
// Created on first use, so it does not depend on the order of static initialization. Null means
// that collecting has not been started.
std::unique_ptr<TMemoryLogAppender>& ErrorLog() {
  static std::unique_ptr<TMemoryLogAppender> log;
  return log;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool TextStartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }
} // namespace

void TExceptionStat::Start() {
  // Removes an earlier appender first, so a second Start does not leave two on the log.
  Stop();
  auto log = std::make_unique<TMemoryLogAppender>();
  log->SetErrorLevel();
  log->MaxSize = MaxSize;
  TLog::Global().AddAppender(log.get());
  // The log was given a plain pointer. Moving the unique_ptr leaves the object at its address, so
  // that pointer stays valid until Stop.
  ErrorLog() = std::move(log);
}

void TExceptionStat::Stop() { ErrorLog().reset(); } // the appender detaches itself

bool TExceptionStat::HasErrors() { return ErrorLog() && !ErrorLog()->GetText().empty(); }

void TExceptionStat::Clear() {
  if (ErrorLog()) ErrorLog()->Clear();
}

void TExceptionStat::ReportIfErrors(const std::string& message) {
  if (!HasErrors()) return;
  ShowExceptionReport(message);
  // Runs after the dialog has closed, so errors logged while it was open are discarded as well.
  Clear();
}

// ---- screenshot

std::string& ScreenshotPath() {
  static std::string path;
  return path;
}

void SaveJpeg(const QImage& image, const std::string& fileName, int quality) {
  // Gives three bytes per pixel in the order red, green, blue, which is what input_components and
  // JCS_RGB announce below.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull() || rgb.width() == 0 || rgb.height() == 0) throw Exception("There is no picture to save.");
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // The error handler must be in place before jpeg_create_compress, which may already report
  // through it.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  // With a null buffer and size 0 the library allocates the memory itself, and the caller has to
  // free it. Both variables hold their final values after jpeg_finish_compress.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
  cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Must follow jpeg_set_defaults, which would otherwise reset the quality.
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Rows are fetched one by one because QImage pads them to multiples of four bytes: a width of
    // 5 has 15 bytes of pixels in a 16-byte row. The cast is for the library's parameter type;
    // compressing just reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  const std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  // The window may show a logon with its password: for the owner's eyes only.
  if (const int error = UFileIO::ReplaceFileBytes(fileName, bytes, 0600))
    throw Exception("Cannot write \"" + fileName + "\": " + UFileIO::ErrorText(error));
}

void CaptureActiveForm() {
  // Cleared first, so that without an active window, or after a failed save, the picture of an
  // earlier error is not sent with this one.
  ScreenshotPath().clear();
  // The cast gives null when there is no application object or it has no GUI, and then there is no
  // window to ask for.
  QWidget* active = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeWindow() : nullptr;
  if (!active) return;
  const std::string file = USystemUtil::GetAppDataSubFolder(USystemUtil::AppFolderName) + "screenshot.jpg";
  SaveJpeg(active->grab().toImage(), file, 70);
  // Set after the file has been written, so a path here means that the picture was saved.
  ScreenshotPath() = file;
}

void ShowExceptionReport(const std::string& message) {
  try {
    // Comes before the dialog is created, so the picture shows the window that failed and not the
    // report.
    CaptureActiveForm();
  } catch (const std::exception& e) {
    // A report without its picture is still worth sending.
    ScreenshotPath().clear();
    TLog::LogInHandler(TLog::Global(), 0, std::string("No screenshot: ") + e.what());
  }
  // Lets the window that failed finish painting before the dialog covers it.
  QEventLoop wait;
  QTimer::singleShot(300, &wait, &QEventLoop::quit);
  wait.exec();
  std::string keyword, reply;
  {
    TExceptionReportDlg dlg;
    dlg.SetMessage(message);
    dlg.SetScreenshot(ScreenshotPath());
    dlg.Execute();
    // Read while the dialog still exists. The block ends its life before the reply page opens.
    keyword = dlg.Field("keyword");
    reply = dlg.ReplyText();
  }
  // The reply is empty when nothing was sent or the sending failed, and then no page opens. A
  // found solution opens it maximized.
  if (!reply.empty()) ShowHtmlForm(reply, !keyword.empty());
}

// ---- TOfficeVersionSolution

bool TOfficeVersionSolution::Solve(const std::string& message) {
  // The message and the versions are stored even when the result is false.
  Message = message;
  AppArch = USystemUtil::GetAppArch();
  AccessArch = USystemUtil::GetAccessArch();
  AccessVersion = USystemUtil::GetAccessVersion();
  if (!Contains(message, ".mdb") && !Contains(message, ".accdb") && !Contains(message, "Cannot create ODBC alias"))
    return false;
  if (!Contains(message, ".accdb")) return false;
  bool applies = false;
  if (AccessArch == "x86") {
    // The major number sits between the "v" and the first point.
    int major = -1;
    const std::size_t v = AccessVersion.find('v');
    if (v != std::string::npos) {
      const std::size_t dot = AccessVersion.find('.', v + 1);
      int value = 0;
      // For "v14.0" the "v" is at 0 and the point at 3, so two characters from position 1 are
      // read, giving 14.
      if (TryStrToInt(AccessVersion.substr(v + 1, dot == std::string::npos ? std::string::npos : dot - v - 1), value))
        major = value;
    }
    // A 32-bit Access of version 12 or later needs no hint, while a missing version or a lower one
    // does. The 64-bit case applies whatever the version.
    applies = AccessVersion.empty() || major < 12;
  } else if (AccessArch == "x64") {
    applies = true;
  }
  if (!applies) return false;
  Hint = "If you can not open Office 2007 and above file (*.accdb, *.xlsx), please download and install Microsoft "
         "Access Database Engine.";
  Keyword = "office_engine";
  return true;
}

// ---- TExceptionReportDlg

namespace {
// A label whose click opens the screenshot file in the desktop's viewer.
class TClickLabel : public QLabel {
public:
  using QLabel::QLabel;
  std::function<void()> OnClick;

protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The label's own handling runs first. The button is not checked, so releasing any mouse
    // button counts as a click.
    QLabel::mouseReleaseEvent(event);
    if (OnClick) TUIEvents::Guard(OnClick);
  }
};
} // namespace

// The widgets are created with the dialog as parent, which deletes them, so the member pointers do
// not own them.
TExceptionReportDlg::TExceptionReportDlg() : FDialog(std::make_unique<QDialog>()) {
  QDialog* d = FDialog.get();
  d->setObjectName("TExceptionReportDlg");
  d->setWindowTitle("Error Message");
  auto* outer = new QVBoxLayout(d);
  FLblMessage = new QLabel(d);
  FLblMessage->setObjectName("lblMessage");
  FLblMessage->setWordWrap(true);
  FLblMessage->setMinimumHeight(40);
  QFont bold = FLblMessage->font();
  bold.setBold(true);
  FLblMessage->setFont(bold);
  outer->addWidget(FLblMessage);
  FLblNotify = new QLabel(d);
  FLblNotify->setObjectName("lblNotify");
  // The target "report" is a marker and not a page: a QLabel does not open links by default but
  // emits linkActivated, which is handled below. FindSolution may replace this text with a hint.
  FLblNotify->setText("<a href=\"report\">Report error and search the solution</a>");
  FLblNotify->setTextFormat(Qt::RichText);
  FLblNotify->setWordWrap(true);
  outer->addWidget(FLblNotify);
  auto* image = new TClickLabel(d);
  image->setObjectName("imgScreenshot");
  image->setAlignment(Qt::AlignCenter);
  image->setMinimumSize(360, 200);
  image->setCursor(Qt::PointingHandCursor);
  image->OnClick = [this] {
    if (!FScreenshot.empty()) TUIDialogs::OpenDocument(FScreenshot);
  };
  FImgScreenshot = image;
  outer->addWidget(FImgScreenshot, 1);
  auto* boxes = new QHBoxLayout();
  FChkScreenshot = new QCheckBox("Include Screenshot", d);
  FChkScreenshot->setObjectName("chkScreenshot");
  FChkScreenshot->setChecked(true);
  FChkLog = new QCheckBox("Include Log", d);
  FChkLog->setObjectName("chkLog");
  FChkLog->setChecked(true);
  boxes->addWidget(FChkScreenshot);
  boxes->addWidget(FChkLog);
  boxes->addStretch(1);
  outer->addLayout(boxes);
  FMemLog = new QPlainTextEdit(d);
  FMemLog->setObjectName("memLog");
  FMemLog->setReadOnly(true);
  // Shows the log as it is now. What gets sent is read again in SetLogField.
  FMemLog->setPlainText(ToQt(TDebugHelper::GetLog()));
  FMemLog->setMinimumHeight(120);
  outer->addWidget(FMemLog, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* ok = new QPushButton("Send Report", d);
  ok->setObjectName("OKBtn");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Close", d);
  cancel->setObjectName("CancelBtn");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  outer->addLayout(buttons);
  d->resize(560, 520);

  QObject::connect(FChkLog, &QCheckBox::toggled, FMemLog, &QWidget::setVisible);
  QObject::connect(FChkScreenshot, &QCheckBox::toggled, FImgScreenshot, &QWidget::setVisible);
  // The dialog closes after one attempt, whether or not the post succeeded; PostReport has by then
  // told the user of a failure.
  QObject::connect(ok, &QPushButton::clicked, d, [this] {
    TUIEvents::Guard([this] { SendReport(); });
    FDialog->accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
  QObject::connect(FLblNotify, &QLabel::linkActivated, d, [this] {
    {
      // The inner block ends the busy cursor before the dialog is closed.
      TBusyCursor busy;
      TUIEvents::Guard([this] { SendReport(); });
    }
    FDialog->accept();
  });
}

TExceptionReportDlg::~TExceptionReportDlg() = default;

std::string TExceptionReportDlg::ReportServiceUrl() {
  const char* site = std::getenv("STROVIX_REPORT_SITE");
  // An empty variable counts as unset, so url has at least one character and back() is valid.
  std::string url = site && *site ? site : "https://www.korvali.com/";
  if (url.back() != '/') url += '/';
  return url + "report_exception.php";
}

std::string TExceptionReportDlg::ShownMessage(const std::string& message) {
  // Shortens the display alone; the report still carries the full message. The first match wins,
  // so an "Access violation" that also mentions ODBC shows as "Memory Error".
  if (TextStartsWith(message, "Assertion failure")) return "Assertion failure";
  if (TextStartsWith(message, "Access violation")) return "Memory Error";
  // Errors of the data-access layer: what the user needs is that the database failed.
  if (Contains(message, "UniDAC") || Contains(message, "ODBC")) return "Database Error";
  return message;
}

void TExceptionReportDlg::SetScreenshot(const std::string& path) {
  FScreenshot = path;
  QPixmap picture;
  // A file that cannot be loaded leaves the picture null and the preview empty. The check box goes
  // by the path alone.
  if (!path.empty()) picture.load(ToQt(path));
  if (!picture.isNull())
    FImgScreenshot->setPixmap(picture.scaled(360, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  else
    FImgScreenshot->clear();
  FChkScreenshot->setChecked(!path.empty());
}

// Keeps names unique and values non-empty: setting an empty value removes the field. A changed
// field keeps its place in the order.
void TExceptionReportDlg::SetField(const std::string& name, const std::string& value) {
  for (auto it = FFields.begin(); it != FFields.end(); ++it) {
    if (it->first != name) continue;
    if (value.empty()) FFields.erase(it);
    else it->second = value;
    // Must leave the loop here, as erase has made the iterator invalid.
    return;
  }
  if (!value.empty()) FFields.emplace_back(name, value);
}

std::string TExceptionReportDlg::Field(const std::string& name) const {
  for (const auto& [n, v] : FFields)
    if (n == name) return v;
  // SetField stores no empty value, so "" means that the field is absent.
  return "";
}

void TExceptionReportDlg::FillReportFields() {
  SetField("app_name", "Strovix");
  SetField("os_version", USystemUtil::GetOSName());
  SetField("app_version", USystemUtil::GetAppVersionText());
  SetField("access_version", USystemUtil::GetAccessVersion() + " (" + USystemUtil::GetAccessArch() + ")");
  SetField("excel_version", USystemUtil::GetExcelVersion() + " (" + USystemUtil::GetExcelArch() + ")");
  // Without an application object the system information is left empty and the report still goes
  // out.
  const std::string systemInfo = TApp::Current() ? TApp::Current()->GetSystemInfo() : std::string();
  SetField("info", "Exception: " + FMessage + "\r\n\r\nSystem Info: " + systemInfo);
  SetField("msg", FMessage);
}

void TExceptionReportDlg::FindSolution() {
  TOfficeVersionSolution solution;
  // The log is searched when the message itself gives no solution, as the cause may have been
  // logged earlier.
  if (!solution.Solve(FMessage) && !solution.Solve(TDebugHelper::GetLog())) return;
  FLblNotify->setText(ToQt(solution.Hint));
  FLblNotify->setToolTip(ToQt(solution.Hint));
  // Goes out with the report and also tells ShowExceptionReport to open the reply maximized.
  SetField("keyword", solution.Keyword);
}

void TExceptionReportDlg::Execute() {
  const QString shown = ToQt(ShownMessage(FMessage));
  FLblMessage->setText(shown);
  FLblMessage->setToolTip(shown);
  // Both steps read FMessage, so SetMessage has to come before Execute. The picture and log fields
  // wait until sending, because the user can still change the boxes.
  FillReportFields();
  FindSolution();
  FDialog->exec();
}

void TExceptionReportDlg::SetScreenshotField() { SetField("screenshot", FChkScreenshot->isChecked() ? FScreenshot : ""); }

void TExceptionReportDlg::SetLogField() {
  if (FChkLog->isChecked()) {
    SetField("log", TDebugHelper::GetLog());
    // Emptied once copied, so the next report does not repeat these entries. This happens before
    // the post, whatever its result.
    TDebugHelper::Clear();
  } else {
    SetField("log", "");
  }
}

void TExceptionReportDlg::SendReport() {
  // Both fields must be settled before PostReport, which sends the list as it stands.
  SetScreenshotField();
  SetLogField();
  PostReport();
}

void TExceptionReportDlg::PostReport() {
  FReplyText.clear();
  std::vector<THttpFormPart> parts;
  for (const auto& [name, value] : FFields) {
    THttpFormPart part{name, value, false, ""};
    // The value of such a field is a file path, so it is marked as a file. The type is taken from
    // the path: "screenshot.jpg" gives "mime/jpeg", and a path with none of the three endings
    // leaves it empty.
    if (Contains(UUnicode::AsciiLowerCase(name), "screenshot")) {
      part.IsFile = true;
      const std::string lower = UUnicode::AsciiLowerCase(value);
      if (Contains(lower, "jpg")) part.ContentType = "mime/jpeg";
      else if (Contains(lower, "gif")) part.ContentType = "mime/gif";
      else if (Contains(lower, "png")) part.ContentType = "mime/png";
    }
    parts.push_back(std::move(part));
  }
  try {
    FReplyText = THttpPost::PostMultipart(ReportServiceUrl(), parts);
  } catch (const std::exception& e) {
    // The empty reply keeps ShowExceptionReport from opening a page after the failure shown here.
    FReplyText.clear();
    TUIDialogs::ShowMessage(e.what());
  }
}

// ---- reply page

std::string PrepareHtml(const std::string& text) {
  std::string html = UStringUtil::Trim(text);
  // Trimming comes first so that leading blanks do not hide the tag. A plain "Thanks" becomes
  // "<html>Thanks".
  if (!TextStartsWith(html, "<html>")) html = "<html>" + html;
  return html;
}

void LoadHtml(QTextBrowser* browser, const std::string& text) {
  if (!browser || !browser->document()) return;
  browser->setHtml(ToQt(PrepareHtml(text)));
}

void ShowHtmlForm(const std::string& text, bool maximized) {
  QDialog form;
  form.setObjectName("TWebBrowserForm");
  form.setWindowTitle("Web Browser");
  auto* layout = new QVBoxLayout(&form);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* browser = new QTextBrowser(&form);
  // Links in the reply open in the desktop's web browser and not inside this window.
  browser->setOpenExternalLinks(true);
  layout->addWidget(browser);
  browser->setHtml("");
  LoadHtml(browser, text);
  form.resize(800, 600);
  // The size set above remains as the one the window returns to when it is restored.
  if (maximized) form.setWindowState(form.windowState() | Qt::WindowMaximized);
  form.exec();
}
