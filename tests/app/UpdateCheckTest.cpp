/*
 * Exercises the update check from the HTTP request through the version comparison and the stored
 * registry values to the dialog. STROVIX_UPDATE_SERVICE steers the requests to a loopback socket,
 * usually served by a small threaded server that answers as told and records each path. Counting
 * those paths shows whether a check really asked or decided from the registry alone. Checks
 * started through the dialog class run in the background, so those tests set the answer first,
 * then run the event loop to catch the dialog and wait for the check to end.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <thread>

#include "PlatformFolders.h"
#include "Registry.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "UDateTime.h"
#include "UFileIO.h"
#include "UNotifyUpdateDlg.h"
#include "URegistryUtil.h"
#include "UVersionUtil.h"

namespace {
// A socket listening on a free port of 127.0.0.1, its port in port; the
// update check is sent there.
int ListenForTheCheck(int& port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which makes bind pick a free one; getsockname then
  // tells which it was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  // From here on connections queue in the backlog, so a client can connect before accept is
  // called, or even if it never is.
  listen(s, 8);
  setenv("STROVIX_UPDATE_SERVICE", ("http://127.0.0.1:" + std::to_string(port) + "/site").c_str(), 1);
  return s;
}

// The version service on 127.0.0.1: answers every GET with the status and
// body set (the next one with a redirect when one is set), and keeps the
// paths asked for.
class TVersionService {
public:
  TVersionService() {
    FSocket = ListenForTheCheck(FPort);
    // The thread starts in the constructor's body, when the socket is listening and all members
    // are built, including the lock declared after FThread.
    FThread = std::thread([this] { Serve(); });
  }
  ~TVersionService() {
    // Shutting the socket down wakes the blocked accept, which then fails and ends Serve. Without
    // that the join below could wait forever.
    shutdown(FSocket, SHUT_RDWR);
    close(FSocket);
    FThread.join();
    unsetenv("STROVIX_UPDATE_SERVICE");
  }
  void Answer(int status, const std::string& body) {
    // Status and body change under one lock, so a reply never pairs the old status with the new
    // body.
    std::lock_guard<std::mutex> lock(FLock);
    FStatus = status;
    FBody = body;
  }
  // The next request is sent on to the location.
  void RedirectOnce(const std::string& location) {
    std::lock_guard<std::mutex> lock(FLock);
    FLocation = location;
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(FPort) + path; }
  // Returns a copy, which the test can read without the lock while the server goes on appending.
  std::vector<std::string> Paths() {
    std::lock_guard<std::mutex> lock(FLock);
    return FPaths;
  }

private:
  // Handles one connection at a time and one request on each, as the "Connection: close" in its
  // replies announces.
  void Serve() {
    for (;;) {
      const int client = accept(FSocket, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buf[1024];
      // A request may arrive in pieces, so reading goes on to the blank line that ends the
      // headers. A client that closes early ends the loop too.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(client, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      std::string reply;
      {
        std::lock_guard<std::mutex> lock(FLock);
        // The path lies between the first two spaces: in "GET /a HTTP/1.1" start is 4 and the next
        // space is at 6, which gives "/a". It is stored before the reply is written, so a client
        // that has its answer can count on finding it in Paths.
        const std::size_t start = request.find(' ') + 1;
        FPaths.push_back(request.substr(start, request.find(' ', start) - start));
        if (!FLocation.empty())
          reply = "HTTP/1.1 302 Found\r\nLocation: " + FLocation + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        else
          reply = "HTTP/1.1 " + std::to_string(FStatus) + " X\r\nContent-Length: " + std::to_string(FBody.size()) +
                  "\r\nConnection: close\r\n\r\n" + FBody;
        // Clearing the location makes the redirect good for one request; the one that follows it
        // gets the status and body set.
        FLocation.clear();
      }
      (void)!write(client, reply.data(), reply.size());
      close(client);
    }
  }
  int FSocket = -1;
  int FPort = 0;
  std::thread FThread;
  std::mutex FLock;
  int FStatus = 200;
  std::string FBody;
  std::string FLocation;
  std::vector<std::string> FPaths;
};

const char* kKey = TNotifyUpdateDlg::RegistryKey;

// Takes the values away instead of blanking them, because a missing value means a first start to
// the check while an unreadable one does not.
void ClearValues() {
  TRegistry reg;
  reg.OpenKey(kKey, true);
  reg.DeleteValue("NotNotifyUpdate");
  reg.DeleteValue("CheckUpdateDate");
}

std::string DateText(TDateTime day) { return FormatDateTime("yyyymmdd", day); }
std::string CurrentVersion() { return UVersionUtil::GetFileVersionMajorMinor(GetExecutablePath()); }

// Waits for the modal dialog a check shows and closes it; its header text,
// or empty when none showed. A timer looks for it, since the dialog runs an
// event loop of its own.
std::string ShownHeader(int waitMs) {
  std::string header;
  bool closed = false;
  QTimer poll;
  // The lambda refers to the locals above. That holds because poll is declared after them and so
  // is destroyed first, after which it can not fire.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* label = modal->findChild<QLabel*>("lblHeader")) header = label->text().toStdString();
      // Rejecting ends the dialog's own event loop. Only then does control get back to qWaitFor,
      // which sees closed set and stops waiting.
      static_cast<QDialog*>(modal)->reject();
      closed = true;
    }
  });
  poll.start(10);
  (void)QTest::qWaitFor([&] { return closed; }, waitMs);
  return header;
}
} // namespace

TEST(UpdateCheck, ComparesVersionsWithoutLocale) {
  TVersionService service;
  const std::string current = CurrentVersion();
  struct Case {
    int Status;
    std::string Body;
    bool Update;
  };
  // Text that is no version, an empty body and a comma in place of the dot all mean no update,
  // while a trailing line break is tolerated. An error status outweighs a body that would
  // otherwise announce an update.
  const Case cases[] = {
      {200, "0", false},          {200, "not a number", false}, {200, "", false},
      {200, current, false},      {200, current + "\r\n", false}, {200, "0.1", current != "0.1"},
      {200, "99.5", true},        {200, "99,5", false},          {404, "99.5", false},
      {500, "99.5", false},
  };
  for (const Case& c : cases) {
    service.Answer(c.Status, c.Body);
    TUpdateCheck check;
    EXPECT_EQ(check.IsUpdateAvailable(), c.Update) << c.Status << " '" << c.Body << "'";
    EXPECT_EQ(check.CurrentVersion, current);
  }
  // The request carries the full file version, although the comparison uses only major and minor.
  // The leading "/site" shows that the path in the service's address is kept.
  const std::string path = service.Paths().back();
  EXPECT_EQ(path, "/site/versioncheck.php?product=Strovix&version=" + UVersionUtil::GetFileVersion(GetExecutablePath()));
}

TEST(UpdateCheck, NoServiceMeansNoUpdate) {
  // Nothing is expected to listen on this port, so the connection fails. The check turns that into
  // "no update" with LatestVersion equal to the current one, whereas HttpGetText called directly
  // raises.
  setenv("STROVIX_UPDATE_SERVICE", ("http://127.0.0.1:" + std::to_string(FreeLoopbackPort())).c_str(), 1);
  TUpdateCheck check;
  EXPECT_FALSE(check.IsUpdateAvailable());
  EXPECT_EQ(check.LatestVersion, check.CurrentVersion);
  EXPECT_THROW(HttpGetText(TNotifyUpdateDlg::UpdateNewsUrl()), std::exception);
  unsetenv("STROVIX_UPDATE_SERVICE");
}

TEST(UpdateCheck, RedirectsAreFollowedToHttpOnly) {
  TVersionService service;
  service.Answer(200, "99.5");
  TConnectionTrap trap;
  // Without a listening trap, the count of zero connections below would prove nothing.
  ASSERT_GT(trap.Port(), 0);
  const std::string dir = MakeTestDir("update-redirect");
  // The file holds a newer version, so following the file address would show up as an available
  // update.
  ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/version.txt", "99.5"), 0);
  // Sent elsewhere than to HTTP(S): not followed, and the check fails as with
  // no service at all.
  const std::string elsewhere[] = {"file://" + dir + "/version.txt", trap.Url("ftp", "/version.txt"),
                                   trap.Url("ftps", "/version.txt"), trap.Url("dict", "/d:version")};
  for (const std::string& location : elsewhere) {
    service.RedirectOnce(location);
    TUpdateCheck check;
    EXPECT_FALSE(check.IsUpdateAvailable()) << location;
    EXPECT_EQ(check.LatestVersion, check.CurrentVersion) << location;
  }
  EXPECT_EQ(trap.Connections(), 0);
  // One request for each check: a refused redirect is neither retried nor followed back to the
  // service.
  EXPECT_EQ(service.Paths().size(), std::size(elsewhere));

  // Another HTTP address is followed.
  service.RedirectOnce(service.Url("/moved/version"));
  TUpdateCheck moved;
  // The first request gets the redirect and uses it up; the second, to the new path, gets the 200
  // with "99.5".
  EXPECT_TRUE(moved.IsUpdateAvailable());
  EXPECT_EQ(moved.LatestVersion, "99.5");
  EXPECT_EQ(service.Paths().back(), "/moved/version");
}

TEST(UpdateCheck, CheckIsDueOncePerDay) {
  struct Case {
    std::string Stored;
    bool Due;
  };
  // A TDateTime counts in days, so now - 1 is yesterday.
  const TDateTime now = Now();
  // Unreadable dates count as due: "20261340" would be day 40 of month 13, and "2026121" is a
  // digit short of yyyymmdd.
  const Case cases[] = {
      {DateText(now), false},     {DateText(now - 1), true}, {DateText(now - 30), true},
      {"garbage", true},          {"20261340", true},        {"2026121", true},
  };
  for (const Case& c : cases) {
    URegUtil::WriteString(kKey, "CheckUpdateDate", c.Stored);
    EXPECT_EQ(TUpdateCheck::IsCheckDue(), c.Due) << c.Stored;
  }
  ClearValues();
  EXPECT_FALSE(TUpdateCheck::IsCheckDue()); // missing: today is stored
  EXPECT_EQ(URegUtil::ReadString(kKey, "CheckUpdateDate"), DateText(now));
}

TEST(UpdateCheck, AutomaticCheckAsksOnFirstStartThenOncePerDayUntilDeclined) {
  TVersionService service;
  service.Answer(200, "99.5");
  ClearValues();
  // With both values missing DecideNotify asks at once, although IsCheckDue by itself answers
  // false when there is no date.
  TUpdateCheck first;
  EXPECT_EQ(first.DecideNotify(), TUpdateCheck::coShowUpdate);
  EXPECT_EQ(URegUtil::ReadString(kKey, "NotNotifyUpdate"), "False");
  EXPECT_EQ(URegUtil::ReadString(kKey, "CheckUpdateDate"), DateText(Now()));
  EXPECT_EQ(service.Paths().size(), 1u);

  // The date stored by the first check is today's, so this one closes without a request and the
  // count stays at 1.
  TUpdateCheck sameDay;
  EXPECT_EQ(sameDay.DecideNotify(), TUpdateCheck::coClose);
  EXPECT_EQ(service.Paths().size(), 1u);

  URegUtil::WriteString(kKey, "CheckUpdateDate", "not a date"); // due: asks, and the date is mended
  // The automatic check says nothing when the version is current. The manual check at the end gets
  // the same answer and reports it.
  service.Answer(200, CurrentVersion());
  TUpdateCheck mended;
  EXPECT_EQ(mended.DecideNotify(), TUpdateCheck::coClose);
  EXPECT_EQ(service.Paths().size(), 2u);
  EXPECT_EQ(URegUtil::ReadString(kKey, "CheckUpdateDate"), DateText(Now()));

  URegUtil::WriteString(kKey, "NotNotifyUpdate", "-1");
  // The date is made old enough to be due, so only the "-1" can be what stops this check.
  URegUtil::WriteString(kKey, "CheckUpdateDate", DateText(Now() - 5));
  TUpdateCheck declined;
  EXPECT_EQ(declined.DecideNotify(), TUpdateCheck::coClose);
  EXPECT_EQ(service.Paths().size(), 2u);
  TUpdateCheck manual; // the manual check still asks
  EXPECT_EQ(manual.DecideCheck(), TUpdateCheck::coShowLatest);
  EXPECT_EQ(service.Paths().size(), 3u);
}

TEST(UpdateCheck, DialogShowsOnTheMainThreadAndTheBoxStoresItsState) {
  TVersionService service;
  service.Answer(200, "99.5");
  ClearValues();
  TNotifyUpdateDlg::NotifyUpdate();
  EXPECT_EQ(ShownHeader(10000), "Updates are available for Strovix, version 99.5");
  // The dialog can be gone before its check has finished, so the count is awaited to keep the next
  // check apart from this one.
  EXPECT_TRUE(QTest::qWaitFor([] { return TNotifyUpdateDlg::RunningChecks() == 0; }, 5000));

  // An empty answer gives no newer version, and a check asked for by hand still shows a dialog to
  // say so.
  service.Answer(200, "");
  TNotifyUpdateDlg::CheckUpdate();
  EXPECT_EQ(ShownHeader(10000), "This is the latest version (" + CurrentVersion() + ") of Strovix");
  EXPECT_TRUE(QTest::qWaitFor([] { return TNotifyUpdateDlg::RunningChecks() == 0; }, 5000));

  TNotifyUpdateDlg dialog;
  auto* box = dialog.Widget()->findChild<QCheckBox*>("chkNotShow");
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isChecked());
  // Each click is stored at once, with no need to close the dialog: "-1" when checked and "0" when
  // cleared.
  box->click();
  EXPECT_EQ(URegUtil::ReadString(kKey, "NotNotifyUpdate"), "-1");
  box->click();
  EXPECT_EQ(URegUtil::ReadString(kKey, "NotNotifyUpdate"), "0");
}


// The program's exit stops a check that waits on a service which takes the
// request and never answers: the wait is cut off within the short bound,
// the check's thread is joined (not left to meet the process's teardown),
// and nothing is shown.
TEST(UpdateCheck, StoppingAtTheExitCutsOffASilentServiceAndJoinsTheCheck) {
  // Never accepted: the request waits in the backlog, unanswered.
  int port = 0;
  const int silent = ListenForTheCheck(port);
  ASSERT_GT(port, 0);
  ClearValues();
  TNotifyUpdateDlg::CheckUpdate();
  // The check is counted by the time CheckUpdate returns, with no event loop run in between.
  EXPECT_EQ(TNotifyUpdateDlg::RunningChecks(), 1);
  // Gives the request time to connect and wait for its reply, so that StopChecks has a real wait
  // to cut off.
  QTest::qWait(300);
  EXPECT_TRUE(TNotifyUpdateDlg::StopChecks());
  EXPECT_EQ(TNotifyUpdateDlg::RunningChecks(), 0);
  // Runs the event loop so that anything the stopped check had queued for the main thread would
  // still show; ShownHeader then watches for another 300 ms.
  QTest::qWait(100);
  EXPECT_EQ(ShownHeader(300), "");
  // Closed only now, because closing it earlier would drop the connection and end the wait without
  // StopChecks.
  close(silent);
  // No TVersionService exists in this test to clear the variable in its destructor.
  unsetenv("STROVIX_UPDATE_SERVICE");
}
