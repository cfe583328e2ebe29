#include "UFileDownloader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "HttpClient.h"
#include "UConvertStatus.h"
#include "UCoreHooks.h"
#include "UException.h"
#include "UFileIO.h"
#include "UProgressMonitor.h"

void TFileDownloader::OnWorkBegin(int64_t contentLength, bool chunked) {
  FContentLength = contentLength;
  FSizeKnown = !chunked && contentLength > 0;
  FMonitor->SetMax(FSizeKnown ? contentLength : 100);
  FMonitor->StartTick = TConvertStatus::Tick();
}

void TFileDownloader::OnWork(int64_t received) {
  if (FSizeKnown) {
    FMonitor->Progress(received);
  } else {
    // Without a size the display keeps moving: 0..95 by fives, then 85, 90, 95 again.
    FPseudoProgress = FPseudoProgress >= 95 ? 85 : FPseudoProgress + 5;
    FMonitor->Progress(FPseudoProgress);
  }
  TCoreHooks::CallProcessMessages();
}

void TFileDownloader::Download(const std::string& url, const std::string& fileName) {
  if (!FMonitor) throw Exception("The downloader has no progress monitor.");
  FStopped = false;
  FPseudoProgress = 0;
  FMonitor->Reset();
  const std::filesystem::path target(fileName);
  const std::string temp =
      (target.has_parent_path() ? target.parent_path() / "" : std::filesystem::path()).string() + "." +
      target.filename().string() + ".download";
  FILE* out = nullptr;
  try {
    out = std::fopen(temp.c_str(), "wb");
    if (!out) throw Exception("Cannot create file \"" + temp + "\". " + UFileIO::ErrorText(errno));
    THttpClient http;
    http.UserAgent = UserAgent;
    http.CAFile = CAFile;
    bool writeFailed = false;
    const bool complete = http.Get(
        url, [&](const THttpTransfer& t) { OnWorkBegin(t.ContentLength, t.Chunked); },
        [&](const char* data, std::size_t size, const THttpTransfer& t) {
          if (std::fwrite(data, 1, size, out) != size) {
            writeFailed = true;
            return false;
          }
          OnWork(t.Received);
          return !FStopped;
        },
        [&] { return !FStopped; });
    const bool closed = std::fclose(out) == 0;
    out = nullptr;
    if (writeFailed || !closed) throw Exception("Cannot write file \"" + temp + "\".");
    if (!complete || FStopped) {
      std::remove(temp.c_str());
      FMonitor->Progress(0);
      FMonitor->SetMessageText("Download Stopped.");
      throw Exception("Download Stopped.");
    }
    if (std::rename(temp.c_str(), fileName.c_str()) != 0)
      throw Exception("Cannot replace file \"" + fileName + "\". " + UFileIO::ErrorText(errno));
    FMonitor->Finish(FSizeKnown ? FContentLength : 100);
    FMonitor->SetMessageText("Download Complete.");
  } catch (const std::exception& e) {
    if (out) std::fclose(out);
    std::remove(temp.c_str());
    if (std::string(e.what()) == "Download Stopped.") throw;
    FMonitor->Progress(0);
    FMonitor->SetMessageText("Download Failed.");
    throw Exception(e.what());
  }
}
