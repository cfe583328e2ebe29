#pragma once
// The sheets of an existing workbook that hold at least one value, as the
// destination page offers them: the same list as the workbook summary's
// (TExcelObject), read without loading the workbook. An XLSX package gives
// its workbook part and each worksheet part up to the first cell with a
// value; an XLS file its globals and the first records of each worksheet.
// A file the short road does not know (another format, encryption, damage)
// is read whole as the summary reads it, so that a failure says the same.
#include <atomic>
#include <string>
#include <vector>

#include "UException.h"

namespace UExcelSheetList {
// Raised when stop became true while the workbook was being listed.
class EListingStopped : public Exception {
public:
  EListingStopped() : Exception("Listing the sheets was stopped") {}
};

// The names, in workbook order, of the sheets with a cell that is not blank.
// stop is looked at between sheets and cells, in the whole read between
// records and cells.
std::vector<std::string> NonEmptySheets(const std::string& fileName, const std::atomic<bool>* stop = nullptr);

// The short road alone: false when it does not know the file (then names is
// untouched and the file is to be read whole).
bool ListQuickly(const std::string& fileName, std::vector<std::string>& names, const std::atomic<bool>* stop = nullptr);
} // namespace UExcelSheetList
