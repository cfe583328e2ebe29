/*
 * Asks the update service for the latest version and shows the outcome in a dialog. Start gives a
 * check its own thread, where TUpdateCheck decides from the registry, the program's version and
 * the service's reply. An outcome worth showing is queued to the main thread, which makes and
 * shows the dialog. Running counts the checks and changes under RunningLock; Stopping tells
 * transfers and queued dialogs to give up. StopChecks sets it, waits briefly, then joins or
 * detaches the threads.
 */
#include "UNotifyUpdateDlg.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "HttpClient.h"
#include "UException.h"
#include "PlatformFolders.h"
#include "UDataConvertModel.h"
#include "UDateTime.h"
#include "UFormatSettings.h"
#include "UStringUtil.h"
#include "URegistryUtil.h"
#include "UVersionUtil.h"
#include "UIText.h"
#include "Registry.h"

namespace {
constexpr const char* kProduct = "Strovix";
constexpr const char* kDefaultService = "https://www.korvali.com/";

// The checks running now.
std::atomic<int> Running{0};
// Set by StopChecks and cleared by the next Start. Transfers and queued dialogs read it without
// the lock, so it is atomic.
std::atomic<bool> Stopping{false};
std::mutex RunningLock;
std::condition_variable RunningChanged;
// The checks' threads, joined rather than detached: a thread that leaves the
// TLS library while the process's exit handlers tear that library down frees
// its state twice. A process that never stops its checks (a test program)
// joins them at its end when they have ended by then.
struct TCheckThreads {
  std::vector<std::thread> List;
  // Under RunningLock.
  void Let(bool join) {
    for (std::thread& t : List) {
      // Joining under the lock works only when Running is 0. A check still under way needs
      // RunningLock for its last step, and both sides would wait for ever.
      if (join) t.join();
      else t.detach();
    }
    // By now no thread object is joinable. Clearing the list with a joinable one in it would end
    // the program through std::terminate.
    List.clear();
  }
  ~TCheckThreads() {
    std::lock_guard<std::mutex> lock(RunningLock);
    Let(Running.load() == 0);
  }
} Threads;

// The main thread's receiver of a check's outcome. The automatic check starts
// before the window system does; an outcome posted to it waits in the main
// thread's queue until the event loop runs. It lives as long as the process.
QObject* MainThreadReceiver() {
  // A QObject belongs to the thread that creates it, so the first call must come from the main
  // thread. Start makes that call before it launches its own thread.
  static QObject* receiver = new QObject();
  return receiver;
}

bool ReadBoolean(const std::string& text) {
  try {
    return StrToBool(UStringUtil::Trim(text));
  } catch (const std::exception&) {
    return false; // empty or unreadable: false
  }
}

std::string ReadValue(const char* name) { return URegUtil::ReadString(TNotifyUpdateDlg::RegistryKey, name); }
void WriteValue(const char* name, const std::string& value) {
  URegUtil::WriteString(TNotifyUpdateDlg::RegistryKey, name, value);
}
} // namespace

std::string HttpGetText(const std::string& url) {
  THttpClient client;
  // Bounded, so a check never keeps the program from ending.
  client.ConnectTimeoutSeconds = 10;
  client.TimeoutSeconds = 30;
  client.FailOnError = false;
  std::string body;
  long status = 0;
  const bool done = client.Get(
      url, [&](const THttpTransfer& t) { status = t.Status; },
      [&](const char* data, std::size_t size, const THttpTransfer& t) {
        status = t.Status;
        body.append(data, size);
        // A false answer here or in the callback below abandons the transfer, so a stop takes
        // effect in the middle of a download.
        return !Stopping.load();
      },
      [] { return !Stopping.load(); });
  if (!done) throw Exception("The request was cancelled.");
  // A reply with another status gives empty text, so an error page isn't taken for a version
  // number.
  return status == 200 ? body : std::string();
}

// ---------------------------------------------------------------------------

void TUpdateCheck::GetCurrentVersion() {
  CurrentVersion = UVersionUtil::GetFileVersionMajorMinor(GetExecutablePath());
}

void TUpdateCheck::QueryLatestVersion() {
  try {
    const std::string fileVersion = UVersionUtil::GetFileVersion(GetExecutablePath());
    // A reply ending in a line break still names the same version.
    LatestVersion = UStringUtil::Trim(HttpGetText(TNotifyUpdateDlg::VersionCheckUrl(fileVersion)));
  } catch (...) {
    // A failed or cancelled request counts as no update, because the two versions are then equal.
    // CurrentVersion must already be set.
    LatestVersion = CurrentVersion;
  }
}

bool TUpdateCheck::IsUpdateAvailable() {
  GetCurrentVersion();
  QueryLatestVersion();
  double latest = 0;
  if (!TryStrToFloat(LatestVersion, latest, TFormatSettings::Default())) latest = 0;
  return latest != 0 && LatestVersion != CurrentVersion;
}

bool TUpdateCheck::IsCheckDue() {
  const std::string stored = UStringUtil::Trim(ReadValue("CheckUpdateDate"));
  // No date yet: today's is stored and the check waits until that one has aged.
  if (stored.empty()) {
    SaveCheckDate();
    return false;
  }
  int year = 0, month = 0, day = 0;
  TDateTime date = 0;
  // The length is tested first, so the three substr calls stay inside the text. The digits test
  // keeps out signs and blanks that a number conversion might accept.
  if (stored.size() != 8 || stored.find_first_not_of("0123456789") != std::string::npos ||
      !TryStrToInt(stored.substr(0, 4), year) || !TryStrToInt(stored.substr(4, 2), month) ||
      !TryStrToInt(stored.substr(6, 2), day) || !TryEncodeDate(year, month, day, date))
    return true; // unreadable: check now, and the date is written anew
  // The stored date has no time and so means midnight. After a check on Monday at 15:00 the next
  // is due just after midnight on Tuesday, nine hours later.
  return Now() - date > 1.0;
}

void TUpdateCheck::SaveCheckDate() { WriteValue("CheckUpdateDate", FormatDateTime("yyyymmdd", Now())); }

TUpdateCheck::TOutcome TUpdateCheck::DecideNotify() {
  TRegistry reg;
  reg.OpenKey(TNotifyUpdateDlg::RegistryKey, true);
  const bool firstRun = !reg.ValueExists("NotNotifyUpdate");
  if (firstRun) WriteValue("NotNotifyUpdate", "False");
  else if (ReadBoolean(ReadValue("NotNotifyUpdate"))) return coClose;
  // On the first run the date isn't looked at, so a new installation checks at once.
  if (!firstRun && !IsCheckDue()) return coClose;
  const TOutcome outcome = IsUpdateAvailable() ? coShowUpdate : coClose;
  // Saved whatever the outcome. A failed request also waits for the next day, since
  // QueryLatestVersion has caught the error.
  SaveCheckDate();
  return outcome;
}

// The check the user asks for: it ignores the reminder setting and the date and ends in one of the
// two texts. Saving the date puts off the automatic check too.
TUpdateCheck::TOutcome TUpdateCheck::DecideCheck() {
  const TOutcome outcome = IsUpdateAvailable() ? coShowUpdate : coShowLatest;
  SaveCheckDate();
  return outcome;
}

// ---------------------------------------------------------------------------

TNotifyUpdateDlg::TNotifyUpdateDlg() : TUIForm("NotifyUpdateDlg") {
  SetCaption("Upgrade Notify");
  auto* layout = new QVBoxLayout(Widget());
  auto& header = Add<TUILabel>("lblHeader");
  header.SetCaption("Updates are available for ");
  QFont bold = header.Widget()->font();
  bold.setBold(true);
  header.Widget()->setFont(bold);
  auto& notify = Add<TUILabel>("lblNotify");
  auto& link = Add<TUILabel>("lblLink");
  FHeader = &header;
  FNotify = &notify;
  FLink = &link;
  auto* linkLabel = static_cast<QLabel*>(link.Widget());
  linkLabel->setTextFormat(Qt::RichText);
  // The label itself opens a clicked link in the desktop's browser, so no handler is needed.
  linkLabel->setOpenExternalLinks(true);
  auto& notShow = Add<TUICheckBox>("chkNotShow");
  notShow.SetCaption("Do not remind me again");
  notShow.SetChecked(false);
  // Every click stores the box's state, so unticking it turns the automatic check on again.
  notShow.OnClick.Code = [&notShow](TObject*) { WriteValue("NotNotifyUpdate", notShow.Checked() ? "-1" : "0"); };
  auto& close = Add<TUIButton>("btnClose");
  close.SetCaption("Close");
  close.SetDefault(true);
  close.OnClick.Code = [this](TObject*) { Close(mrOk); };

  layout->addWidget(header.Widget());
  layout->addWidget(notify.Widget());
  layout->addWidget(link.Widget());
  layout->addSpacing(8);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(notShow.Widget());
  bottom->addStretch(1);
  bottom->addWidget(close.Widget());
  layout->addLayout(bottom);
  Widget()->setMinimumWidth(420);
}

std::string TNotifyUpdateDlg::ServiceUrl() {
  const char* configured = std::getenv("STROVIX_UPDATE_SERVICE");
  // An unset or empty variable falls back to the default, so url is not empty and back() is valid.
  // The slash is needed because page names are appended directly.
  std::string url = configured && *configured ? configured : kDefaultService;
  if (url.back() != '/') url += '/';
  return url;
}

std::string TNotifyUpdateDlg::VersionCheckUrl(const std::string& fileVersion) {
  return ServiceUrl() + "versioncheck.php?product=" + kProduct + "&version=" + fileVersion;
}
std::string TNotifyUpdateDlg::UpdateNewsUrl() { return ServiceUrl() + "update_news.php?product=" + kProduct; }
std::string TNotifyUpdateDlg::ProductPageUrl() { return ServiceUrl() + "strovix.html"; }

void TNotifyUpdateDlg::SetLink(const std::string& url) {
  auto* label = static_cast<QLabel*>(FLink->Widget());
  // The label reads rich text, where an & in the address would start an entity.
  const QString escaped = ToQt(url).toHtmlEscaped();
  label->setText("<a href=\"" + escaped + "\">" + escaped + "</a>");
}

void TNotifyUpdateDlg::ShowUpdateAvailable(const TUpdateCheck& check) {
  FHeader->SetCaption(std::string("Updates are available for ") + kProduct + ", version " + check.LatestVersion);
  FNotify->SetCaption("Please download and install latest version from ");
  SetLink(ProductPageUrl());
}

void TNotifyUpdateDlg::ShowLatestVersion(const TUpdateCheck& check) {
  FHeader->SetCaption("This is the latest version (" + check.CurrentVersion + ") of " + kProduct);
  FNotify->SetCaption("You can see update news on this page: ");
  SetLink(UpdateNewsUrl());
}

// False means there is nothing to show, and the caller then leaves the dialog closed.
bool TNotifyUpdateDlg::Fill(TUpdateCheck::TOutcome outcome, const TUpdateCheck& check) {
  switch (outcome) {
  case TUpdateCheck::coShowUpdate: ShowUpdateAvailable(check); return true;
  case TUpdateCheck::coShowLatest: ShowLatestVersion(check); return true;
  default: return false;
  }
}

void TNotifyUpdateDlg::NotifyUpdate() { Start("Upgrade Notify", true); }
void TNotifyUpdateDlg::CheckUpdate() { Start("Check Update", false); }

void TNotifyUpdateDlg::Start(const std::string& caption, bool automatic) {
  QObject* receiver = MainThreadReceiver();
  Stopping = false;
  // Held until the thread is in the list, so StopChecks can't see the count without its thread.
  std::lock_guard<std::mutex> started(RunningLock);
  ++Running;
  Threads.List.emplace_back([receiver, caption, automatic] {
    TUpdateCheck check;
    TUpdateCheck::TOutcome outcome = TUpdateCheck::coClose;
    // An exception leaving a thread's function would end the whole program.
    try {
      outcome = automatic ? check.DecideNotify() : check.DecideCheck();
    } catch (...) {
      outcome = TUpdateCheck::coClose; // a failed check ends silently
    }
    // The dialog is made, filled and shown on the main thread only.
    if (outcome != TUpdateCheck::coClose && !Stopping) {
      QMetaObject::invokeMethod(
          receiver,
          [caption, outcome, check] {
            // Asked again, because the call may have waited in the queue while the checks were
            // stopped. The check is captured by copy, as the thread's own object is gone by then.
            if (Stopping) return;
            TUIEvents::Guard([&] {
              TNotifyUpdateDlg dialog;
              dialog.SetCaption(caption);
              if (dialog.Fill(outcome, check)) dialog.ShowModal();
            });
          },
          Qt::QueuedConnection);
    }
    std::lock_guard<std::mutex> lock(RunningLock);
    // Comes after the outcome has been queued, so a count of 0 means no check has anything left to
    // post.
    --Running;
    RunningChanged.notify_all();
  });
}

// Waits at most three seconds, less than the request limits of 10 and 30. If a check outlasts
// that, the answer is false and the threads are detached instead of joined.
bool TNotifyUpdateDlg::StopChecks() {
  Stopping = true;
  std::unique_lock<std::mutex> lock(RunningLock);
  const bool ended =
      RunningChanged.wait_for(lock, std::chrono::seconds(3), [] { return Running.load() == 0; });
  // Every check is past its last step: only its thread's own exit is left.
  Threads.Let(ended);
  return ended;
}

int TNotifyUpdateDlg::RunningChecks() { return Running.load(); }
