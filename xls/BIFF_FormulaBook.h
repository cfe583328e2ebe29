#pragma once
// The workbook around a BIFF8 formula as the formula encoder and decoder see
// it, answered from an XLS workbook's BIFF container and its model: the
// container's SUPBOOK/EXTERNSHEET/EXTERNNAME entries (as read, plus those
// added here, which the writer writes back with them and which follow the
// sheets as they are inserted and deleted), the model's defined names in the
// order of their NAME records, its sheets, and its external links for the
// workbooks a formula text numbers "[n]".
#include <cstdint>
#include <string>
#include <vector>

#include "BIFF_FormulaContext.h"

class TBIFFContainer;
class TWbManager;

class TBIFFContainerFormulaContext : public TBIFFFormulaContext {
public:
  explicit TBIFFContainerFormulaContext(TBIFFContainer& container);

  bool XtiTarget(int xti, TBIFFXtiTarget& target) const override;
  std::string DefinedName(int index) const override;
  std::string ExternName(int xti, int index) const override;
  std::string ExternNameSheet(int xti, int index) const override;

  int SheetIndex(const std::string& name) const override;
  int XtiForSheets(int firstSheet, int lastSheet) override;
  int XtiForOtherBook(int book, const std::string& sheet) override;
  int OtherBookNumber(const std::string& fileName) const override;
  int XtiForDeletedSheet() override;
  bool OtherBookName(int book, const std::string& sheet, const std::string& name, int& xti, int& nameIndex) override;
  bool DdeItem(const std::string& conversation, const std::string& item, int& xti, int& nameIndex) override;
  int DefinedNameIndex(const std::string& name, int sheetIndex) const override;
  bool AddInFunction(const std::string& name, int& xti, int& nameIndex) override;
  std::string HostFormulaText(int sheetIndex, int col, int row) const override;

  // The EXTERNSHEET record holds at most this many entries (one record, no
  // CONTINUE); beyond it nothing is added.
  static constexpr int MaxXti = 1370;

private:
  // The name of the sheet at that directory position (chart sheets count);
  // empty when there is none.
  std::string TabName(int tab) const;
  // The directory position of the worksheet at that model index.
  int FileTab(int sheet) const;
  // The SUPBOOK that stands for this workbook, added when missing; -1 when
  // the entries are full.
  int SelfBook();
  // The EXTERNSHEET entry of that SUPBOOK and directory range, added when missing.
  int FindOrAddXti(int book, int firstTab, int lastTab);
  // The EXTERNNAME record of that 1-based index under the entry's SUPBOOK;
  // null when there is none.
  const std::vector<uint8_t>* ExternNameRecord(int xti, int index) const;

  TBIFFContainer& FContainer;
  TWbManager* FManager;
  // Set while a host cell's formula is decoded: a host names no other host.
  mutable bool FInHost = false;
};

namespace BIFFFormulaBook {
// The file name a SUPBOOK's encoded path ends in ("prices.xls" of
// "\x01C\x03data\x03prices.xls"); empty for a SUPBOOK of this workbook or of
// the add-in functions.
std::string SupBookFileName(const std::string& path);
// Whether a SUPBOOK's path names a DDE conversation ("MTX\x03DATA":
// application and topic) rather than a workbook's file.
bool IsDdePath(const std::string& path);
// Whether a SUPBOOK's path is the one NUL character of a link to the sheet
// that holds the formula (macro sheets' and names' "!A1"): no other
// workbook, and nothing the XLSX form has a link for.
bool IsSameSheetPath(const std::string& path);
// A workbook SUPBOOK's path as a file path or URL ("prices.xls",
// "../data/prices.xls", "file:///C:/data/prices.xls").
std::string SupBookTarget(const std::string& path);
// The name of an EXTERNNAME record (options, two reserved words, then the
// name with an 8-bit count) and where it ends, before what follows it (a
// name's formula, a DDE item's values); false for a record too short for it.
bool ParseExternName(const std::vector<uint8_t>& data, std::string& text, std::size_t& end);
// A SUPBOOK's path (UTF-8, still encoded) and its sheet names.
bool ParseSupBook(const uint8_t* data, int size, std::string& path, std::vector<std::string>& sheets);
// The readable text of a built-in defined name ("Print_Area").
std::string BuiltInNameText(uint8_t builtIn);
// The text of a formula cell's token block as the cell store keeps it: the
// formula's own; for a cell inside an array formula or data table (marker
// $B8, $B9 or $BB, then the first cell's column and row), the text of the
// formula there; for a data table's first cell (marker $BA) its
// TABLE(rowInput,colInput) call. Raises with the reason for tokens that
// cannot be read.
std::string BlockText(const uint8_t* block, int size, const TBIFFFormulaContext& context, int sheetIndex);
} // namespace BIFFFormulaBook
