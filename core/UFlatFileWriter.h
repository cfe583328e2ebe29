#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "UFileIO.h"
#include "UFileWriter.h"

// A text file in the chosen encoding; an earlier file of the name is kept as
// its ".bak" backup. The text goes to a temporary file that replaces the
// target only when the file is closed, so a failed run leaves the target as
// it was.
class TFlatFileWriter : public TFileWriter {
public:
  ~TFlatFileWriter() override;
  void AfterWork() override { CloseFile(); }

  void OpenFile();
  void WriteBOM();
  void WriteText(std::string_view text);
  void CloseFile();
  bool IsOpen() const { return FFile.IsOpen(); }

  // The permission bits the file gets, whatever an earlier file of the name
  // had; unset, an earlier file's carry over and a new file gets 0666 less
  // the umask.
  std::optional<unsigned> FileMode;

private:
  void Flush();
  void KeepBackup();
  void ReleaseLock();
  UFileIO::TReplacingFile FFile;
  int FLockFd = -1; // the existing target, locked against other writers of ours
  std::string FBuffer;
  std::u16string FUnits;
};
