#pragma once
// Lists the sheets of an existing workbook on a thread of its own, so that the
// page naming the workbook keeps answering keys and clicks while a large file
// is read. One thread serves the page: a request not yet started gives way to
// a newer one, and a newer request stops the listing in progress. The result
// comes back to the thread that made the listing through its event loop.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QObject;

class TSheetListing {
public:
  // A file as it was on disk when its listing was asked for.
  struct TFileVersion {
    std::string Path;
    std::int64_t Size = -1;
    std::int64_t Time = 0;
    // The file's identity: a workbook written again through a temporary file
    // renamed over it is another file, whatever its size and time.
    std::uint64_t Device = 0, Inode = 0;
    bool operator==(const TFileVersion&) const = default;
    // The file's version now; Size -1 when it cannot be looked at.
    static TFileVersion Of(const std::string& path);
  };
  struct TResult {
    TFileVersion File;
    std::vector<std::string> Sheets;
    bool Failed = false;
    std::string Error; // the reason a failed listing gives
  };
  using TLister = std::function<std::vector<std::string>(const std::string& fileName, const std::atomic<bool>& stop)>;
  using TDone = std::function<void(TResult& result)>;

  // done runs on the thread that makes the listing, from its event loop.
  explicit TSheetListing(TDone done);
  // Stops a listing in progress and waits for the thread; results not yet
  // delivered are dropped.
  ~TSheetListing();
  TSheetListing(const TSheetListing&) = delete;
  TSheetListing& operator=(const TSheetListing&) = delete;

  // What lists a file (by default the workbook's non-empty sheets).
  void SetLister(TLister lister);
  void List(const TFileVersion& file);

private:
  struct TRequest {
    TFileVersion File;
    std::shared_ptr<std::atomic<bool>> Stop;
  };
  void Run();

  std::unique_ptr<QObject> FReceiver;
  TDone FDone;
  std::mutex FLock;
  std::condition_variable FWake;
  TLister FLister;
  std::optional<TRequest> FNext;
  std::shared_ptr<std::atomic<bool>> FRunningStop;
  bool FEnding = false;
  std::thread FThread;
};
