/*
 * Exercises the error report from the shown message to the posted form, against a local HTTP
 * server whose address is passed through an environment variable. Most tests set a message on the
 * dialog, let it fill its report fields, send them, and then take the recorded request apart with
 * a small multipart parser. Others cover the screenshot file, the error-level log that decides
 * whether a run is reported, and exceptions that leave an event handler. The log, the hooks and
 * the environment variable are shared by the whole process, so tests clear or reset what they use.
 * A handler for a modal dialog has to be registered before the call that opens the dialog, because
 * that call blocks.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "ShellTestSupport.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "UDebugHelper.h"
#include "UExceptionReport.h"
#include "UApp.h"
#include "UFileIO.h"
#include "ULog.h"
#include "USystemUtil.h"
#include "UStrovix.h"
#include "UVantrel.h"

namespace {
// One part of a multipart body: the name taken from its headers, the raw header lines, and the
// bytes after the blank line.
struct TPart {
  std::string Name, Headers, Content;
};

// Walks from delimiter to delimiter and returns the parts in the order they were sent, which the
// tests rely on when they index them. It expects well-formed input: a boundary in the request head
// and a closing delimiter in the body.
std::vector<TPart> ParseMultipart(const TTestHttpServer::TRequest& request) {
  const std::string& head = request.Head;
  const std::string& body = request.Body;
  const std::size_t b = head.find("boundary=");
  EXPECT_NE(b, std::string::npos) << head;
  // The 9 is the length of "boundary=", and the value runs to the end of that header line. In the
  // body each delimiter is the boundary with two more dashes in front.
  std::string boundary = "--" + head.substr(b + 9, head.find("\r\n", b) - b - 9);
  std::vector<TPart> parts;
  std::size_t pos = body.find(boundary);
  while (pos != std::string::npos) {
    pos += boundary.size();
    // The last delimiter is followed by "--" instead of a line break, which ends the list.
    if (body.compare(pos, 2, "--") == 0) break;
    pos += 2; // CR LF
    const std::size_t headersEnd = body.find("\r\n\r\n", pos);
    // The line break before a delimiter belongs to the delimiter, so it is part of the search text
    // and stays out of the content. Without it a binary part such as the picture would come out
    // two bytes too long.
    const std::size_t next = body.find("\r\n" + boundary, headersEnd);
    TPart part;
    part.Headers = body.substr(pos, headersEnd - pos);
    part.Content = body.substr(headersEnd + 4, next - headersEnd - 4);
    // Takes the first match, so a part that also has a filename gives its field name as long as
    // name comes before filename in the header. The 6 below is the length of the searched text.
    const std::size_t n = part.Headers.find("name=\"");
    part.Name = part.Headers.substr(n + 6, part.Headers.find('"', n + 6) - n - 6);
    parts.push_back(part);
    // Skips only the CR LF, so that pos stands on the delimiter again, as the top of the loop
    // expects.
    pos = next + 2;
  }
  return parts;
}

// Points the report at a test server for the lifetime of the object. The destructor removes the
// variable instead of restoring an earlier value, so two of these must not overlap.
class TReportSite {
public:
  explicit TReportSite(const std::string& url) { setenv("STROVIX_REPORT_SITE", url.c_str(), 1); }
  ~TReportSite() { unsetenv("STROVIX_REPORT_SITE"); }
};

// The first value of the first quantization table of a JPEG file: 16 in the
// standard luminance table, scaled by the quality (70 gives 10).
int FirstQuantValue(const std::string& jpeg) {
  // The table segment starts with two marker bytes, two length bytes and one byte for precision
  // and table number, so the first value is at offset 5. At quality 70 the scale is 200 - 2 * 70 =
  // 60 percent, and (16 * 60 + 50) / 100 gives 10.
  const std::size_t dqt = jpeg.find("\xFF\xDB");
  if (dqt == std::string::npos) return -1;
  // Without the cast a value above 127 could come out negative where char is signed, and be
  // mistaken for the -1 of a missing table.
  return static_cast<unsigned char>(jpeg[dqt + 5]);
}

std::string PictureFile() {
  QImage image(200, 120, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.fillRect(20, 20, 80, 40, Qt::blue);
  // The painter has to let go of the image before it is saved, or drawing could still be pending.
  p.end();
  const std::string file = MakeTestDir("report") + "/screenshot.jpg";
  SaveJpeg(image, file, 70);
  return file;
}
} // namespace

// The picture may show a logon with its password: for the owner only,
// whatever the umask, also over an earlier picture others could read.
TEST(ExceptionReport, TheScreenshotIsForTheOwnerOnly) {
  // With this mask a file created the usual way would get 0666 without 022, that is 0644, so a
  // mode of 0600 can only come from SaveJpeg itself.
  const mode_t old = ::umask(022);
  const std::string file = PictureFile();
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Opens the existing file to others, so the second save has to narrow the mode of a file that is
  // already there and not just create one correctly.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  QImage image(20, 10, QImage::Format_RGB32);
  image.fill(Qt::red);
  SaveJpeg(image, file, 70);
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ::umask(old);
}

TEST(ExceptionReport, ShownMessageNamesTheKindOfError) {
  const struct {
    const char *message, *shown;
  } cases[] = {
      {"Assertion failure (x.cpp, line 3)", "Assertion failure"},
      {"Access violation at address 0040", "Memory Error"},
      {"[unixODBC][Driver Manager]Data source name not found", "Database Error"},
      {"UniDAC: lost connection", "Database Error"},
      {"Table not found", "Table not found"},
      {"An Access violation later", "An Access violation later"}, // only at the start
  };
  for (const auto& c : cases) EXPECT_EQ(TExceptionReportDlg::ShownMessage(c.message), c.shown) << c.message;
}

// With no picture and the log unticked, seven parts remain. The message gives no solution keyword,
// so no such field appears among them either.
TEST(ExceptionReport, UntickedBoxesSendOnlyTheSystemFieldsAndTheFullMessage) {
  TTestHttpServer server;
  TReportSite site(server.Url());
  TExceptionReportDlg dlg;
  dlg.SetMessage("Access violation at address 0040 in module x");
  dlg.SetScreenshot("");
  EXPECT_FALSE(dlg.ScreenshotBox()->isChecked()); // no picture, no tick
  dlg.LogBox()->setChecked(false);
  dlg.FillReportFields();
  dlg.FindSolution();
  dlg.SendReport();
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::vector<TPart> parts = ParseMultipart(server.Requests()[0]);
  std::vector<std::string> names;
  for (const TPart& p : parts) names.push_back(p.Name);
  // Compared as a vector, so the order of the fields is checked as well as their names.
  const std::vector<std::string> expected = {"app_name",      "os_version", "app_version", "access_version",
                                             "excel_version", "info",       "msg"};
  EXPECT_EQ(names, expected);
  // The comparison above does not stop the test when it fails. This one does, and so protects the
  // fixed indexes below.
  ASSERT_EQ(parts.size(), expected.size());
  EXPECT_EQ(parts[0].Content, "Strovix");
  // The dialog shows "Memory Error"; the service gets the whole message.
  EXPECT_EQ(parts[6].Content, "Access violation at address 0040 in module x");
  // Searching backwards from position 0 can match only at the start, so this is a starts-with
  // test. The system information after the prefix differs between machines and is left open.
  EXPECT_EQ(parts[5].Content.rfind("Exception: Access violation at address 0040 in module x\r\n\r\nSystem Info: ", 0), 0u);
  for (const TPart& p : parts) {
    EXPECT_NE(p.Headers.find("charset=UTF-8"), std::string::npos) << p.Headers;
    EXPECT_NE(p.Headers.find("Content-Transfer-Encoding: 8bit"), std::string::npos) << p.Headers;
  }
}

TEST(ExceptionReport, ScreenshotAndLogGoAsPartsAndTheLogIsEmptiedAfterSending) {
  const std::string picture = PictureFile();
  // The debug log is shared by the process, so lines from earlier tests are dropped before this
  // test writes its own.
  TDebugHelper::Clear();
  TLog::Global().Debug("step one of the failed run");
  {
    TTestHttpServer server;
    server.Answer(200, "<p>known</p>");
    TReportSite site(server.Url());
    TExceptionReportDlg dlg;
    dlg.SetMessage("Table not found");
    dlg.SetScreenshot(picture);
    EXPECT_TRUE(dlg.ScreenshotBox()->isChecked());
    dlg.FillReportFields();
    dlg.SendReport();
    EXPECT_EQ(dlg.ReplyText(), "<p>known</p>");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Head.rfind("POST /report_exception.php HTTP/1.1", 0), 0u);
    const std::vector<TPart> parts = ParseMultipart(server.Requests()[0]);
    // The seven fields of the plain report come first, then the screenshot at index 7 and the log
    // at index 8.
    ASSERT_EQ(parts.size(), 9u);
    EXPECT_EQ(parts[7].Name, "screenshot");
    EXPECT_NE(parts[7].Headers.find("filename=\"screenshot.jpg\""), std::string::npos) << parts[7].Headers;
    EXPECT_NE(parts[7].Headers.find("Content-Type: mime/jpeg"), std::string::npos) << parts[7].Headers;
    // Byte for byte the file on disk, which shows that the picture is neither encoded again nor
    // changed as text.
    EXPECT_EQ(parts[7].Content, ReadWholeFile(picture));
    EXPECT_EQ(FirstQuantValue(parts[7].Content), 10); // quality 70
    EXPECT_EQ(parts[8].Name, "log");
    EXPECT_NE(parts[8].Content.find("step one of the failed run"), std::string::npos);
  }
  // The log was sent; a second report finds it empty.
  EXPECT_EQ(TDebugHelper::GetLog(), "");
}

TEST(ExceptionReport, AFailedPostIsShownAndLeavesNoReply) {
  TMessageLog messages;
  // No server is started on this port, so the post is expected to fail at the connection.
  TReportSite site("http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/");
  TExceptionReportDlg dlg;
  dlg.SetMessage("x");
  dlg.FillReportFields();
  dlg.SendReport();
  EXPECT_EQ(dlg.ReplyText(), "");
  ASSERT_EQ(messages.Texts.size(), 1u);
  EXPECT_FALSE(messages.Texts[0].empty());
}

TEST(ExceptionReport, TheReportFollowsRedirectsToHttpOnly) {
  TTestHttpServer server;
  ASSERT_GT(server.Port(), 0);
  TConnectionTrap trap;
  ASSERT_GT(trap.Port(), 0);
  TReportSite site(server.Url());
  TMessageLog messages;
  const std::string local = MakeTestDir("report-redirect") + "/reply.html";
  // The file exists and has content, so a redirect that was followed to it would show up as a
  // reply that is not empty.
  ASSERT_EQ(UFileIO::ReplaceFileBytes(local, "<p>a local file</p>"), 0);
  const std::string elsewhere[] = {trap.Url("ftp", "/report"), trap.Url("ftps", "/report"), "file://" + local};
  for (const std::string& location : elsewhere) {
    server.Answer(302, "", location);
    // A new dialog for each target, so that a reply left from the round before cannot hide or fake
    // a result.
    TExceptionReportDlg dlg;
    dlg.SetMessage("x");
    dlg.FillReportFields();
    dlg.SendReport();
    EXPECT_EQ(dlg.ReplyText(), "") << location;
  }
  // Each refused redirect is told to the user once, three messages for three targets, while the
  // trap below has seen no connection.
  EXPECT_EQ(messages.Texts.size(), std::size(elsewhere));
  EXPECT_EQ(trap.Connections(), 0);

  // Sent on to another HTTP address: the reply is that address's page.
  server.Answer(302, "", server.Url("/known"));
  TExceptionReportDlg dlg;
  dlg.SetMessage("x");
  dlg.FillReportFields();
  dlg.SendReport();
  EXPECT_EQ(dlg.ReplyText().substr(0, 20), "01234567890123456789");
  // The post answered with 302 is followed by a GET, so the last request recorded is the one for
  // the new address.
  EXPECT_EQ(server.Requests().back().Head.rfind("GET /known HTTP/1.1", 0), 0u);
}

TEST(ExceptionReport, EmptyFieldsAreRemovedAndNeverSent) {
  TExceptionReportDlg dlg;
  dlg.SetField("a", "1");
  dlg.SetField("b", "2");
  // An empty value removes a field that was set, and for a name not yet known, as with "c" below,
  // it adds nothing. Only "b" is left.
  dlg.SetField("a", "");
  dlg.SetField("c", "");
  ASSERT_EQ(dlg.Fields().size(), 1u);
  EXPECT_EQ(dlg.Fields()[0].first, "b");
}

TEST(ExceptionReport, AccdbMessageWithoutAccessGivesTheEngineHint) {
  TOfficeVersionSolution solution;
  // No Access is installed here: its architecture is unknown, so only the
  // ".accdb" test and the architecture decide.
  solution.Solve("Cannot open /data/sales.mdb");
  EXPECT_TRUE(solution.Keyword.empty());
  TExceptionReportDlg dlg;
  dlg.SetMessage("Cannot open /data/sales.accdb");
  dlg.FindSolution();
  // Solve fills in the architecture found on this machine. The hint depends on it, so the test
  // accepts either outcome but ties each to its condition.
  if (solution.AccessArch == "x86" || solution.AccessArch == "x64") {
    EXPECT_EQ(dlg.Field("keyword"), "office_engine");
    EXPECT_NE(dlg.NotifyLabel()->text().toStdString().find("Access Database Engine"), std::string::npos);
  } else {
    EXPECT_EQ(dlg.Field("keyword"), "");
  }
}

TEST(ExceptionReport, ReplyPageGetsTheHtmlTagInFront) {
  // The outer blanks and the line end are trimmed. The test for the tag is case-sensitive, so
  // "<HTML>" does not count and a lower-case tag is still put in front.
  EXPECT_EQ(PrepareHtml("  <HTML><body>x</body></HTML>\n"), "<html><HTML><body>x</body></HTML>");
  EXPECT_EQ(PrepareHtml("<html><body>y</body></html>"), "<html><body>y</body></html>");
  EXPECT_EQ(PrepareHtml("plain"), "<html>plain");
}

TEST(ExceptionReport, ErrorMemoryLogDecidesWhetherARunIsReported) {
  TExceptionStat::Start();
  TLog::Global().Info("all went well");
  EXPECT_FALSE(TExceptionStat::HasErrors());
  TExceptionStat::ReportIfErrors("Convert Has Exception."); // no dialog: nothing was logged at error level
  TLog::Global().Error("row 3 failed");
  EXPECT_TRUE(TExceptionStat::HasErrors());
  bool shown = false;
  // ReportIfErrors blocks while its dialog is open, so the handler that closes the dialog is set
  // first. The shown flag proves that it ran.
  WhenModal("TExceptionReportDlg", [&](QWidget* dialog) {
    shown = true;
    EXPECT_EQ(Child<QLabel>(dialog, "lblMessage")->text().toStdString(), "Convert Has Exception.");
    Child<QPushButton>(dialog, "CancelBtn")->click();
  });
  TExceptionStat::ReportIfErrors("Convert Has Exception.");
  EXPECT_TRUE(shown);
  EXPECT_FALSE(TExceptionStat::HasErrors()); // cleared after the report
  TExceptionStat::Stop();
  // After Stop an error is no longer collected, so it cannot cause a report later.
  TLog::Global().Error("after the window road");
  EXPECT_FALSE(TExceptionStat::HasErrors());
}

TEST(ExceptionReport, ScreenshotOfTheActiveWindowIsAJpegOfQuality70) {
  QWidget window;
  window.resize(300, 200);
  window.show();
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  QApplication::processEvents();
  CaptureActiveForm();
  // Without an active window there is nothing to capture, and the checks below would fail because
  // of the platform and not the code.
  if (QApplication::activeWindow() != &window) GTEST_SKIP() << "the offscreen platform gave no active window";
  ASSERT_FALSE(ScreenshotPath().empty());
  EXPECT_EQ(std::filesystem::path(ScreenshotPath()).filename(), "screenshot.jpg");
  EXPECT_NE(ScreenshotPath().find("/Strovix/"), std::string::npos);
  const std::string jpeg = ReadWholeFile(ScreenshotPath());
  EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(FirstQuantValue(jpeg), 10);
  QImage back;
  ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), static_cast<int>(jpeg.size())));
  // Compared with a fresh grab and not with 300 x 200, because a grab is measured in device pixels
  // and differs on a scaled screen.
  EXPECT_EQ(back.size(), window.grab().size());
}

TEST(ExceptionReport, TheServicesAnswerIsShownAsAPageAfterSending) {
  TTestHttpServer server;
  server.Answer(200, "  <HTML><body><b>Known problem</b>: reinstall the driver.</body></HTML>");
  TReportSite site(server.Url());
  bool sent = false;
  std::string page;
  WhenModal("TExceptionReportDlg", [&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Error Message");
    EXPECT_EQ(Child<QLabel>(dialog, "lblMessage")->text().toStdString(), "Database Error");
    Child<QPushButton>(dialog, "OKBtn")->click();
    sent = true;
    // Set from inside the first handler, because the page is shown only after the report dialog
    // has sent its report.
    WhenModal("TWebBrowserForm", [&](QWidget* browser) {
      EXPECT_EQ(browser->windowTitle().toStdString(), "Web Browser");
      EXPECT_FALSE(browser->isMaximized()); // no hint keyword
      page = browser->findChild<QTextBrowser*>()->toPlainText().toStdString();
      static_cast<QDialog*>(browser)->reject();
    });
  });
  ShowExceptionReport("[unixODBC] connection lost");
  EXPECT_TRUE(sent);
  EXPECT_EQ(page, "Known problem: reinstall the driver.");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_NE(server.Requests()[0].Body.find("[unixODBC] connection lost"), std::string::npos);
}

namespace {
// An object whose events of one kind throw, as a handler that is not guarded does.
class TThrowingObject : public QObject {
public:
  static QEvent::Type Kind() {
    // Registered once and kept. A new registration on each call would return a different number,
    // and event() would never recognise the posted event.
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  bool event(QEvent* e) override {
    if (e->type() == Kind()) throw std::runtime_error("thrown by an event of an object");
    return QObject::event(e);
  }
};
} // namespace

// An exception that leaves an event handler of the window road, where no
// handler caught it (a slot, an object's own event, a grid asking its model
// as it paints), reaches the exception report and exception.log as those of
// the guarded handlers do; the window road goes on and ends as it would.
TEST(ExceptionReport, AnExceptionLeavingAnEventReachesTheReportAndTheProgramGoesOn) {
  TStrovix* app = TStrovix::Instance("/opt/strovix", {});
  ASSERT_NE(app, nullptr);
  std::vector<std::string> shown;
  // Collects the messages in place of the dialog, which would otherwise block the run. The hook
  // refers to a local vector and so is reset before the test ends.
  TAppHooks::ShowExceptionReport = [&](const std::string& m) { shown.push_back(m); };
  bool wentOn = false;
  TVantrel::MainWindowRoad = [&wentOn](TVantrel&) {
    TThrowingObject object;
    QTimer::singleShot(0, [] { (void)std::vector<int>().at(0); });
    // The queue takes ownership of a posted event, so it has to come from the heap.
    QCoreApplication::postEvent(&object, new QEvent(TThrowingObject::Kind()));
    QTimer::singleShot(0, [&wentOn] { wentOn = true; });
    for (int i = 0; i < 5 && !wentOn; ++i) QCoreApplication::processEvents();
    // Delivers the event if the loop above ended before it was handled. Events still pending for
    // an object are discarded when the object is destroyed, and the exception would be lost.
    QCoreApplication::sendPostedEvents(&object);
    return 0;
  };
  EXPECT_EQ(app->Run(), 0);
  TVantrel::MainWindowRoad = nullptr;
  TAppHooks::ShowExceptionReport = nullptr;
  TStrovix::Free();
  EXPECT_TRUE(wentOn);
  // The order in which the two exceptions arrive is not part of the test. Sorted, "thrown" comes
  // before "vector".
  std::sort(shown.begin(), shown.end());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "thrown by an event of an object");
  EXPECT_NE(shown[1].find("vector::_M_range_check"), std::string::npos) << shown[1];
  const std::string log = ReadWholeFile(USystemUtil::GetAppDataFolder() + "/Strovix/exception.log");
  EXPECT_NE(log.find("vector::_M_range_check"), std::string::npos) << log;
  EXPECT_NE(log.find("thrown by an event of an object"), std::string::npos) << log;
}
