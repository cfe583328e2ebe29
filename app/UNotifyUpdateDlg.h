#pragma once
// The update check: asks the maker's version service whether a newer version
// of the program exists, automatically at most once a day on the window road
// and on demand from the Help menu. The request runs on a thread of its own;
// the dialog is filled and shown on the main thread.
#include <string>

#include "UIForm.h"

// The response body of a GET when the status is 200, else empty; raises for
// transport errors (no connection, time-out).
std::string HttpGetText(const std::string& url);

// What one check decides and finds; worked on by the check thread alone.
struct TUpdateCheck {
  std::string CurrentVersion;
  std::string LatestVersion;

  // Major and minor number of the program file, joined by a point.
  void GetCurrentVersion();
  // The service's answer; on any failure the current version.
  void QueryLatestVersion();
  // The latest version reads as a number other than 0 (the point is the
  // decimal separator, whatever the user's locale) and differs from ours.
  bool IsUpdateAvailable();

  // The stored "CheckUpdateDate" lies more than one day back. Missing, it is
  // stored as today (not due); unreadable, the check is due.
  static bool IsCheckDue();
  static void SaveCheckDate();

  enum TOutcome { coClose, coShowUpdate, coShowLatest };
  // The automatic check's decision, with the registry values it reads and writes.
  TOutcome DecideNotify();
  // The manual check's.
  TOutcome DecideCheck();
};

class TNotifyUpdateDlg : public TUIForm {
public:
  TNotifyUpdateDlg();

  // Start a check on its own thread; the dialog shows when the check is done.
  static void NotifyUpdate();
  static void CheckUpdate();
  // Ends the checks still running (the program's exit): their requests are
  // cut off and they show nothing. Waits a short while for them at most;
  // false when one is still running then (its thread is left to the
  // process's end).
  static bool StopChecks();
  // Checks still running.
  static int RunningChecks();

  void ShowUpdateAvailable(const TUpdateCheck& check);
  void ShowLatestVersion(const TUpdateCheck& check);
  // Fills the dialog as the outcome says; false when it has nothing to show.
  bool Fill(TUpdateCheck::TOutcome outcome, const TUpdateCheck& check);

  // The maker's site, ending in "/": the STROVIX_UPDATE_SERVICE variable when
  // set, else the default address.
  static std::string ServiceUrl();
  static std::string VersionCheckUrl(const std::string& fileVersion);
  static std::string UpdateNewsUrl();
  static std::string ProductPageUrl();
  static constexpr const char* RegistryKey = "Software\\Korvali\\Strovix";

private:
  static void Start(const std::string& caption, bool automatic);
  void SetLink(const std::string& url);
  TUILabel* FHeader;
  TUILabel* FNotify;
  TUILabel* FLink;
};
