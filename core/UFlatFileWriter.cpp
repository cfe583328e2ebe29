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
  try {
    CloseFile();
  } catch (const std::exception&) {
    // A writer torn down after a failure has nothing more to report.
  }
}

void TFlatFileWriter::OpenFile() {
  ForceFileDir();
  if (UFileUtil::FileExists(ActualFileName)) {
    const std::string backup = ActualFileName + ".bak";
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT) RaiseFileError("Cannot delete file", backup, errno);
    if (::rename(ActualFileName.c_str(), backup.c_str()) != 0) RaiseFileError("Cannot rename file", ActualFileName, errno);
  }
  FFd = ::open(ActualFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (FFd < 0) RaiseFileError("Cannot create file", ActualFileName, errno);
  // Other writers of ours keep out while the file is being written.
  ::flock(FFd, LOCK_EX | LOCK_NB);
  FBuffer.clear();
  WriteBOM();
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
    FUnits = UUnicode::Utf8ToUtf16(text);
    for (char16_t u : FUnits) {
      const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      FBuffer.push_back(bigEndian ? hi : lo);
      FBuffer.push_back(bigEndian ? lo : hi);
    }
  }
  if (FBuffer.size() >= kFlushSize) Flush();
}

void TFlatFileWriter::Flush() {
  std::size_t done = 0;
  while (done < FBuffer.size()) {
    const ssize_t n = ::write(FFd, FBuffer.data() + done, FBuffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) RaiseFileError("Cannot write file", ActualFileName, n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  FBuffer.clear();
}

void TFlatFileWriter::CloseFile() {
  if (FFd < 0) return;
  try {
    Flush();
  } catch (...) {
    ::close(FFd);
    FFd = -1;
    FBuffer.clear();
    throw;
  }
  const int closed = ::close(FFd);
  FFd = -1;
  if (closed != 0) RaiseFileError("Cannot write file", ActualFileName, errno);
}
