/*
 * Works out from a file name alone which workbook form it means, and builds file and sheet names
 * that fit that form and are not yet taken. The form tests rest on one lower-cased extension, so
 * they agree on what counts as an extension. Cutting and numbering do not replace refused
 * characters, so a sheet name has to go through SafeSheetName before them. No state is kept
 * between calls.
 */
#include "UExcelUtil.h"

#include <algorithm>

#include "UUnicode.h"

namespace UExcelUtil {

std::string FileExtLower(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  const std::size_t slash = fileName.find_last_of("/\\");
  // A dot before the last slash belongs to a folder: "data.v2/report" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return UUnicode::AsciiLowerCase(fileName.substr(dot));
}

bool IsExcel2007File(std::string_view fileName) {
  const std::string ext = FileExtLower(fileName);
  return ext == ".xlsx" || ext == ".xlsm" || ext == ".xlsb";
}

bool IsXlsbFile(std::string_view fileName) { return FileExtLower(fileName) == ".xlsb"; }
bool IsXlsmFile(std::string_view fileName) { return FileExtLower(fileName) == ".xlsm"; }

bool IsBiffFileName(std::string_view fileName) {
  const std::string ext = FileExtLower(fileName);
  return ext == ".xls" || ext == ".xlm";
}

int MaxSheetRows(std::string_view fileName) { return IsExcel2007File(fileName) ? XlsxMaxRows : XlsMaxRows; }

namespace {
bool IsWorkbookExt(const std::string& ext) { return IsExcel2007File(ext) || IsBiffFileName(ext); }
} // namespace

std::string FileNameOfForm(std::string_view fileName, std::string_view ext) {
  const std::string wanted = "." + std::string(ext);
  const std::string current = FileExtLower(fileName);
  const bool workbookExt = IsWorkbookExt(current);
  // Forms are compared, not extensions: "book.xlsb" asked for "xlsx" keeps its name.
  if (workbookExt && IsExcel2007File(current) == IsExcel2007File(wanted)) return std::string(fileName);
  // A bare "." ends the name without giving an extension.
  const bool dropped = workbookExt || current == ".";
  // ASCII lower-casing keeps the length, so the size of current also measures the original ending:
  // "a.XLS" is cut to "a" and becomes "a.xlsx".
  const std::string_view base = dropped ? fileName.substr(0, fileName.size() - current.size()) : fileName;
  return std::string(base) + wanted;
}

std::string WorkbookFileName(std::string_view fileName, std::string_view ext) {
  return IsWorkbookExt(FileExtLower(fileName)) ? std::string(fileName) : FileNameOfForm(fileName, ext);
}

std::string SafeSheetName(std::string_view name) {
  // Control characters and U+FFFE/U+FFFF cannot stand in a workbook's XML
  // at all (one such name would lose the whole workbook), and the spreadsheet
  // program refuses them in an XLS sheet's name as it refuses the others.
  std::string out;
  out.reserve(name.size());
  UUnicode::ForEachChar(name, [&out](char32_t cp, std::string_view) {
    const bool refused = cp == ':' || cp == '\\' || cp == '/' || cp == '?' || cp == '*' || cp == '[' || cp == ']' ||
                         UUnicode::IsControlChar(cp) || cp == 0xFFFE || cp == 0xFFFF;
    if (refused) out += '_';
    else UUnicode::AppendUtf8(out, cp);
  });
  if (out.empty()) out = DefaultSheetName;
  return out;
}

std::string CutName(std::string_view name, int width) {
  // A negative width cast to size_t would become huge and let the whole name through, so it counts
  // as 0.
  return UUnicode::Utf16Copy(name, 0, static_cast<std::size_t>(width < 0 ? 0 : width));
}

std::string ContinuationSheetName(std::string_view base, int counter) {
  const std::string suffix = "_" + std::to_string(counter);
  // The suffix is plain ASCII, so its bytes equal its UTF-16 units: "_12" leaves 28 of the 31 for
  // the base.
  return CutName(base, MaxSheetNameLength - static_cast<int>(suffix.size())) + suffix;
}

std::string UniqueSheetName(std::string_view name, const std::vector<std::string>& taken) {
  auto isTaken = [&](const std::string& candidate) {
    for (const std::string& t : taken)
      if (UUnicode::SameText(t, candidate)) return true;
    return false;
  };
  std::string candidate = CutName(name, MaxSheetNameLength);
  // Each candidate starts again from name, so suffixes never pile up: with "sales" and "SALES_2"
  // taken, "Sales" becomes "Sales_3".
  for (int n = 2; isTaken(candidate); ++n) candidate = ContinuationSheetName(name, n);
  return candidate;
}

std::string UniqueFileName(std::string_view base, std::string_view ext, const std::vector<std::string>& taken) {
  const auto isTaken = [&](const std::string& candidate) {
    return std::find(taken.begin(), taken.end(), candidate) != taken.end();
  };
  std::string candidate = std::string(base) + std::string(ext);
  // Unlike in FileNameOfForm, no dot is added here: ext must bring its own.
  for (int n = 2; isTaken(candidate); ++n) candidate = std::string(base) + "_" + std::to_string(n) + std::string(ext);
  return candidate;
}

} // namespace UExcelUtil
