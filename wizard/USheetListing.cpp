/*
 * Runs workbook listings on one worker thread and hands the results back through a Qt event loop.
 * List stores a request and wakes the worker; Run takes it, calls the lister without holding the
 * lock, and posts the result to the receiver object. FLock guards the pending request, the running
 * stop flag, the lister and the ending flag. The destructor sets the ending flag, joins the thread
 * and only then deletes the receiver.
 */
#include "USheetListing.h"

#include <QObject>
#include <sys/stat.h>

#include "UExcelSheetList.h"

TSheetListing::TFileVersion TSheetListing::TFileVersion::Of(const std::string& path) {
  TFileVersion version;
  version.Path = path;
  struct stat st{};
  // On failure only Path is filled in, and Size keeps its -1.
  if (::stat(path.c_str(), &st) != 0) return version;
  version.Size = static_cast<std::int64_t>(st.st_size);
  // Whole nanoseconds: 2 s and 5 ns give 2000000005.
  version.Time = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  version.Device = static_cast<std::uint64_t>(st.st_dev);
  version.Inode = static_cast<std::uint64_t>(st.st_ino);
  return version;
}

TSheetListing::TSheetListing(TDone done)
    : FReceiver(std::make_unique<QObject>()), FDone(std::move(done)),
      FLister([](const std::string& fileName, const std::atomic<bool>& stop) {
        return UExcelSheetList::NonEmptySheets(fileName, &stop);
      }) {}

TSheetListing::~TSheetListing() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Set under the lock, so the worker cannot miss it between testing its condition and going to
    // sleep.
    FEnding = true;
    FNext.reset();
    if (FRunningStop) *FRunningStop = true;
  }
  FWake.notify_all();
  // Not joinable if List was never called, as the thread starts with the first request.
  if (FThread.joinable()) FThread.join();
  // The receiver goes last: with it go the results posted to it and not yet delivered.
  FReceiver.reset();
}

void TSheetListing::SetLister(TLister lister) {
  std::lock_guard<std::mutex> lock(FLock);
  // A listing in progress keeps the copy it took; the new lister serves later requests.
  FLister = std::move(lister);
}

void TSheetListing::List(const TFileVersion& file) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FRunningStop) *FRunningStop = true;
    // Each request has its own stop flag. If A is running when B and then C are asked for, A is
    // told to stop, B is replaced before it starts, and C is listed with its flag still false.
    FNext = TRequest{file, std::make_shared<std::atomic<bool>>(false)};
    if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
  }
  FWake.notify_all();
}

void TSheetListing::Run() {
  for (;;) {
    TRequest request;
    TLister lister;
    {
      std::unique_lock<std::mutex> lock(FLock);
      // The condition also covers a request stored before the wait began, and false wake-ups.
      FWake.wait(lock, [this] { return FEnding || FNext.has_value(); });
      if (FEnding) return;
      request = std::move(*FNext);
      FNext.reset();
      FRunningStop = request.Stop;
      lister = FLister;
    }
    auto result = std::make_shared<TResult>();
    result->File = request.File;
    bool stopped = false;
    // Everything is caught here, because an exception leaving a thread function ends the program.
    try {
      result->Sheets = lister(request.File.Path, *request.Stop);
    } catch (const UExcelSheetList::EListingStopped&) {
      stopped = true;
    } catch (const std::exception& e) {
      result->Failed = true;
      result->Error = e.what();
    } catch (...) {
      result->Failed = true;
      result->Error = "Unknown exception while listing the sheets of \"" + request.File.Path + "\"";
    }
    std::lock_guard<std::mutex> lock(FLock);
    FRunningStop.reset();
    // A stopped listing reports nothing. One that finished before it noticed its stop is still
    // delivered, and File in the result tells which version it belongs to.
    if (stopped || FEnding) continue;
    // Posted while the lock holds off the end: the receiver is alive, and a
    // result it has not delivered when it goes is dropped with it.
    QMetaObject::invokeMethod(
        FReceiver.get(), [this, result] { FDone(*result); }, Qt::QueuedConnection);
  }
}
