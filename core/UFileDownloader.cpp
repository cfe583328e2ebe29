#include "UFileDownloader.h"

#include <string_view>

#include "HttpClient.h"
#include "UConvertStatus.h"
#include "UCoreHooks.h"
#include "UException.h"
#include "UFileIO.h"
#include "UProgressMonitor.h"

std::string FileNameFromUrl(const std::string& url) {
  const std::size_t slash = url.rfind('/');
  return slash == std::string::npos ? url : url.substr(slash + 1);
}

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
  // Written beside the target and renamed over it when complete: a failed or
  // stopped download leaves the previous file as it was.
  UFileIO::TReplacingFile out;
  try {
    if (const int error = out.Open(fileName))
      throw Exception("Cannot create file \"" + fileName + "\". " + UFileIO::ErrorText(error));
    THttpClient http;
    http.UserAgent = UserAgent;
    http.CAFile = CAFile;
    int writeError = 0;
    const bool complete = http.Get(
        url, [&](const THttpTransfer& t) { OnWorkBegin(t.ContentLength, t.Chunked); },
        [&](const char* data, std::size_t size, const THttpTransfer& t) {
          writeError = out.Write(std::string_view(data, size));
          if (writeError) return false;
          OnWork(t.Received);
          return !FStopped;
        },
        [&] { return !FStopped; });
    if (writeError) throw Exception("Cannot write file \"" + fileName + "\". " + UFileIO::ErrorText(writeError));
    if (!complete || FStopped) {
      out.Abandon();
      FMonitor->Progress(0);
      FMonitor->SetMessageText("Download Stopped.");
      throw EDownloadStopped();
    }
    if (const int error = out.Commit())
      throw Exception("Cannot replace file \"" + fileName + "\". " + UFileIO::ErrorText(error));
    FMonitor->Finish(FSizeKnown ? FContentLength : 100);
    FMonitor->SetMessageText("Download Complete.");
  } catch (const EDownloadStopped&) {
    out.Abandon();
    throw;
  } catch (const std::exception& e) {
    out.Abandon();
    FMonitor->Progress(0);
    FMonitor->SetMessageText("Download Failed.");
    throw Exception(e.what());
  }
}
