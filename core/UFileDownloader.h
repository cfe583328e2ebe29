#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "UException.h"

class TProgressMonitor;

// The part of a URL after its last "/" (the whole text when it has none): the
// name a downloaded file is proposed under.
std::string FileNameFromUrl(const std::string& url);

// A download ended by Stop; its message is "Download Stopped.".
class EDownloadStopped : public Exception {
public:
  EDownloadStopped() : Exception("Download Stopped.") {}
};

// Fetches a URL into a file over HTTP or HTTPS with progress. The body goes to
// a temporary file beside the target, renamed over it only when complete, so a
// failed or stopped download keeps the previous file.
class TFileDownloader {
public:
  void SetProgressMonitor(TProgressMonitor* monitor) { FMonitor = monitor; }
  // Raises the failure's message ("Download Failed." on the monitor), or
  // EDownloadStopped when stopped.
  void Download(const std::string& url, const std::string& fileName);
  // Aborts a running download.
  void Stop() { FStopped = true; }

  static constexpr const char* UserAgent =
      "\tMozilla/5.0 (Windows NT 10.0; Win64; x64; rv:60.0) Gecko/20100101 Firefox/60.0";
  // Certificate authorities besides the system's, for servers of our own (tests).
  std::string CAFile;

private:
  void OnWorkBegin(int64_t contentLength, bool chunked);
  void OnWork(int64_t received);

  TProgressMonitor* FMonitor = nullptr;
  std::atomic<bool> FStopped{false};
  int64_t FContentLength = 0;
  bool FSizeKnown = false;
  int FPseudoProgress = 0;
};
