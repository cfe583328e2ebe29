#include "UFlatFileWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "UException.h"
#include "UFileIO.h"
#include "UFileUtil.h"
#include "UUnicode.h"

namespace {
constexpr std::size_t kFlushSize = 1 << 16;

[[noreturn]] void RaiseFileError(const std::string& what, const std::string& fileName, int error) {
  throw EInOutError(what + " \"" + fileName + "\". " + UFileIO::ErrorText(error));
}
} // namespace

TFlatFileWriter::~TFlatFileWriter() {
  // A writer torn down without CloseFile failed: its temporary file goes, the
  // target stays as it was.
  FFile.Abandon();
  ReleaseLock();
}

void TFlatFileWriter::OpenFile() {
  ForceFileDir();
  FFile.Abandon();
  ReleaseLock();
  // Other writers of ours keep out while the file is being written. Nothing
  // at the name may hold the open (a FIFO): the replacing write refuses it.
  FLockFd = ::open(ActualFileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (FLockFd >= 0 && ::flock(FLockFd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ReleaseLock();
    RaiseFileError("Cannot create file", ActualFileName, error);
  }
  int error = FFile.Open(ActualFileName);
  if (!error && FileMode) error = FFile.SetMode(*FileMode);
  if (error) {
    FFile.Abandon();
    ReleaseLock();
    RaiseFileError("Cannot create file", ActualFileName, error);
  }
  FBuffer.clear();
  WriteBOM();
}

void TFlatFileWriter::ReleaseLock() {
  if (FLockFd >= 0) ::close(FLockFd);
  FLockFd = -1;
}

void TFlatFileWriter::WriteBOM() {
  if (Encoding == "UTF-8 + BOM") FBuffer += "\xEF\xBB\xBF";
  else if (Encoding == "Unicode") FBuffer += "\xFF\xFE";
  else if (Encoding == "Unicode Big Endian") FBuffer += "\xFE\xFF";
}

void TFlatFileWriter::WriteText(std::string_view text) {
  if (Encoding == "ANSI") {
    FBuffer += UUnicode::Utf8ToCp1252(text);
  } else if (Encoding.find("UTF-8") != std::string::npos) {
    FBuffer.append(text.data(), text.size());
  } else {
    const bool bigEndian = Encoding == "Unicode Big Endian";
    UUnicode::Utf8ToUtf16(text, FUnits);
    for (char16_t u : FUnits) {
      const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      FBuffer.push_back(bigEndian ? hi : lo);
      FBuffer.push_back(bigEndian ? lo : hi);
    }
  }
  if (FBuffer.size() >= kFlushSize) Flush();
}

void TFlatFileWriter::Flush() {
  if (const int error = FFile.Write(FBuffer)) {
    FFile.Abandon();
    ReleaseLock();
    RaiseFileError("Cannot write file", ActualFileName, error);
  }
  FBuffer.clear();
}

void TFlatFileWriter::KeepBackup() {
  // A second name for the earlier file keeps the target in place until the
  // new file replaces it.
  const UFileIO::TBackup b = UFileIO::KeepBackup(ActualFileName, UFileIO::TBackupKind::SecondName);
  if (b.RemovingOld) RaiseFileError("Cannot delete file", b.Name, b.Error);
  if (b.Error) RaiseFileError("Cannot rename file", ActualFileName, b.Error);
}

void TFlatFileWriter::CloseFile() {
  if (!FFile.IsOpen()) return;
  struct TRelease {
    TFlatFileWriter& W;
    ~TRelease() {
      W.FFile.Abandon();
      W.ReleaseLock();
      W.FBuffer.clear();
    }
  } release{*this};
  Flush();
  KeepBackup();
  if (const int error = FFile.Commit()) RaiseFileError("Cannot write file", ActualFileName, error);
}
