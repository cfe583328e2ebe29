#pragma once
// Whole-file reads and replacing writes shared by every writer of settings and
// output files: a write goes to a fresh file beside the target and is renamed
// over it, so a reader (or a crash) never sees half a file.
#include <string>
#include <string_view>

namespace UFileIO {
// 0 on success, else the errno value (ENOENT when the file is missing).
int ReadFileBytes(const std::string& fileName, std::string& bytes);
// 0 on success, else the errno value; the target is untouched on failure.
// An existing target's permissions carry over; a new file gets newMode (less the umask).
int ReplaceFileBytes(const std::string& fileName, std::string_view bytes, unsigned newMode = 0666);
std::string ErrorText(int error);

// A file written beside its target and renamed over it by Commit, so readers,
// and the target after a failure or a crash, see the old file or the new one,
// never half of one. Until committed it is only a temporary file, removed
// again by Abandon or the destructor. Every call answers 0 or an errno value.
class TReplacingFile {
public:
  TReplacingFile() = default;
  ~TReplacingFile() { Abandon(); }
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // An existing target's permissions carry over; a new file gets newMode (less the umask).
  int Open(const std::string& fileName, unsigned newMode = 0666);
  int Write(std::string_view bytes);
  // Writes the data through to the disk and renames the file over the target.
  int Commit();
  void Abandon();
  bool IsOpen() const { return FFd >= 0; }

private:
  std::string FTarget;
  std::string FTemp;
  int FFd = -1;
};
} // namespace UFileIO
