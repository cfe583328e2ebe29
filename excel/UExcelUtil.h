#pragma once
// File-name and sheet-name rules of workbook destinations.
#include <string>
#include <string_view>
#include <vector>

#include "WbUtils.h"

namespace UExcelUtil {
// Rows and columns a sheet of each form can hold.
constexpr int XlsMaxRows = 65536;
constexpr int XlsMaxCols = 256;
constexpr int XlsxMaxRows = XLS_MAXROW + 1; // the model's own limits
constexpr int XlsxMaxCols = XLS_MAXCOL + 1;
// UTF-16 units of a sheet name and of a cell text.
constexpr int MaxSheetNameLength = 31;
constexpr int MaxCellTextLength = 32767;
// The most fields an XLS destination takes.
constexpr int XlsMaxFields = 255;

// The extension from the last ".", lower-cased; empty when there is none.
std::string FileExtLower(std::string_view fileName);
// ".xlsx", ".xlsm" or ".xlsb" in any letter case.
bool IsExcel2007File(std::string_view fileName);
bool IsXlsbFile(std::string_view fileName);
bool IsXlsmFile(std::string_view fileName);
// ".xls" or ".xlm" in any letter case: read as BIFF whatever the contents.
bool IsBiffFileName(std::string_view fileName);
// The records a sheet takes in the form a new file of this name is written
// in: XlsxMaxRows for a name IsExcel2007File takes, XlsMaxRows for any other.
// The pages limit records per sheet by the same rule as the writer.
int MaxSheetRows(std::string_view fileName);
// The name for a file of the form that ext ("xls" or "xlsx") names: kept when
// its extension already gives that form, an extension of the other form
// replaced, and ext added to a name with none or with one that is no
// workbook's ("sales.2024" becomes "sales.2024.xlsx").
std::string FileNameOfForm(std::string_view fileName, std::string_view ext);
// The same rule where the name itself chooses the form: a name with a
// workbook's extension is kept, any other takes ext ("xls" or "xlsx") by
// FileNameOfForm ("x6c.2024" becomes "x6c.2024.xls").
std::string WorkbookFileName(std::string_view fileName, std::string_view ext);

// The name of a sheet whose given name is empty.
constexpr const char* DefaultSheetName = "Sheet1";
// The characters a sheet name cannot hold (: \ / ? * [ ], control characters,
// U+FFFE and U+FFFF) become "_" (a malformed sequence U+FFFD); an empty name
// becomes DefaultSheetName.
std::string SafeSheetName(std::string_view name);
// The name cut to at most width UTF-16 units, never inside a character.
std::string CutName(std::string_view name, int width);
// base + "_" + counter, the base cut so that the whole fits in a sheet name.
std::string ContinuationSheetName(std::string_view base, int counter);
// name, or name + "_2", "_3" ... (each within a sheet name) when the name is
// taken (compared without letter case).
std::string UniqueSheetName(std::string_view name, const std::vector<std::string>& taken);
// base + ext, or base + "_2" + ext, "_3" ... when that name is taken; names
// compare as the file system compares them, letter case counting.
std::string UniqueFileName(std::string_view base, std::string_view ext, const std::vector<std::string>& taken);
} // namespace UExcelUtil
