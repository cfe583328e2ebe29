#pragma once
// The substreams of an XLS workbook's finished worksheets, written ahead of
// the save into one spool file, so that their cells need not stay in memory
// until the whole workbook is written. The file is made beside the
// workbook's file (where the save needs room anyway) and its name is removed
// at once: it lives only as long as its descriptor, so neither a failed run
// nor a killed process leaves it behind.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TBIFFSheetSpool {
public:
  // Made beside fileName; raises when it cannot be.
  explicit TBIFFSheetSpool(const std::string& fileName);
  ~TBIFFSheetSpool();
  TBIFFSheetSpool(const TBIFFSheetSpool&) = delete;
  TBIFFSheetSpool& operator=(const TBIFFSheetSpool&) = delete;

  // Appends the bytes; where they start.
  int64_t Append(std::string_view bytes);
  // The bytes [offset, offset + size) handed to the sink in pieces of at
  // most a mebibyte.
  void Read(int64_t offset, int64_t size, const std::function<void(std::string_view)>& sink) const;
  int64_t Size() const { return FSize; }

private:
  [[noreturn]] void Fail(const char* what, int error) const;

  std::string FFileName;
  int FFd = -1;
  int64_t FSize = 0;
};
