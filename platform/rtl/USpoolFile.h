#pragma once
// Bytes a run writes ahead of its save and reads back there (an XLS
// workbook's finished sheets, an XLSX sheet's rows deflated ahead), so that
// they need not stay in memory. The file has no name in its folder (where
// the file system cannot make such a file, it is named only for the instant
// between its creation and its removal, recorded with the temporary files,
// so a signal then removes it) and lives as long as its descriptor, so
// neither a failed run nor a killed process leaves it behind.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TSpoolFile {
public:
  // Made in folder as prefix + the process id + a number; what names the
  // file in the errors raised (EInOutError), such as "the spool file of
  // the sheets of \"a.xls\"". Raises when it cannot be made.
  TSpoolFile(const std::string& folder, const std::string& prefix, std::string what);
  ~TSpoolFile();
  TSpoolFile(const TSpoolFile&) = delete;
  TSpoolFile& operator=(const TSpoolFile&) = delete;

  // Appends the bytes; where they start. A failed write leaves the earlier
  // bytes as they were.
  int64_t Append(std::string_view bytes);
  // The bytes [offset, offset + size) handed to the sink in pieces of at
  // most a mebibyte.
  void Read(int64_t offset, int64_t size, const std::function<void(std::string_view)>& sink) const;
  int64_t Size() const { return FSize; }
  // What names the file in the errors raised.
  const std::string& What() const { return FWhat; }

private:
  [[noreturn]] void Fail(const char* what, int error) const;

  std::string FWhat;
  int FFd = -1;
  int64_t FSize = 0;
};
