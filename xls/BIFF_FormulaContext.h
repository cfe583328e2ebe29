#pragma once
// What the BIFF8 formula encoder and decoder need to know of the workbook
// around a formula: its sheets, its defined names and its external-reference
// entries (SUPBOOK, EXTERNSHEET, EXTERNNAME). Formula tokens name other sheets
// and add-in functions only through those entries, so the encoder may add
// entries while it compiles; everything else it only looks up.
//
// Token blocks travel in the form the cell store and the defined names keep
// them: 0xFF followed by the tokens, or 0xFE, the 16-bit length of the
// trailing data (array constants, memory-area lists), the tokens and then that
// data. Formula texts carry no leading "=".
#include <string>

// Where one EXTERNSHEET entry points.
struct TBIFFXtiTarget {
  enum TKind {
    xkThisBook,  // sheets of this workbook
    xkOtherBook, // sheets of another workbook
    xkAddIn,     // the add-in functions' entry
    xkDeleted,   // a sheet that is gone, or an entry that names nothing
    xkDde,       // a DDE conversation: its items are external names
  };
  TKind Kind = xkDeleted;
  // The other workbook as it stands between brackets in a formula text
  // ("prices.xlsx", or "1" where the workbook is known only by its number);
  // of a DDE conversation its application and topic, "MTX|DATA", or the
  // number of its link ("1") where formula texts number the links.
  std::string BookName;
  // The sheets; both empty for a reference to the workbook itself (its
  // names), equal for a single sheet.
  std::string FirstSheet;
  std::string LastSheet;
};

class TBIFFFormulaContext {
public:
  virtual ~TBIFFFormulaContext() = default;

  // --- Looked up when tokens become text.
  // False when there is no such entry.
  virtual bool XtiTarget(int xti, TBIFFXtiTarget& target) const = 0;
  // The NAME record of that 1-based index as a formula shows it (a built-in
  // name with its "_xlnm." form's readable name); empty when there is none.
  virtual std::string DefinedName(int index) const = 0;
  // The EXTERNNAME of that 1-based index under the SUPBOOK that the
  // EXTERNSHEET entry names (an add-in or future function's name, an external
  // workbook's defined name); empty when there is none.
  virtual std::string ExternName(int xti, int index) const = 0;
  // The sheet of the other workbook that the EXTERNNAME of that 1-based
  // index under the entry's SUPBOOK is local to; empty for a name of the
  // whole workbook.
  virtual std::string ExternNameSheet(int /*xti*/, int /*index*/) const { return {}; }
  // The formula a tExp or tTbl token of a cell of sheet sheetIndex stands
  // for: the text of the array formula or shared formula whose first cell is
  // (col,row), or the TABLE(rowInput,colInput) call of the data table whose
  // first cell that is; empty when the workbook has none there.
  virtual std::string HostFormulaText(int /*sheetIndex*/, int /*col*/, int /*row*/) const { return {}; }

  // --- Looked up, or added, when text becomes tokens.
  // The position of the sheet of that name (letter case ignored); -1 when
  // there is none.
  virtual int SheetIndex(const std::string& name) const = 0;
  // The EXTERNSHEET entry for sheets first to last of this workbook, added
  // (with this workbook's SUPBOOK) when there is none yet; -1 when it cannot.
  virtual int XtiForSheets(int firstSheet, int lastSheet) = 0;
  // The EXTERNSHEET entry for a sheet of external workbook book (1-based, the
  // number "[n]" of a formula text); -1 when the workbook does not know it.
  virtual int XtiForOtherBook(int book, const std::string& sheet) = 0;
  // The number "[n]" of the external workbook whose file name is that
  // ("prices.xls", letter case ignored), as XtiForOtherBook takes it; 0 when
  // the workbook does not link it.
  virtual int OtherBookNumber(const std::string& fileName) const = 0;
  // A defined name of external workbook book (1-based): the workbook's own
  // ("[n]!Name", sheet empty) or one of its sheet's ("[n]Costs!Name"). The
  // EXTERNSHEET entry for that workbook as a whole, added when missing, and
  // the 1-based index of the name's EXTERNNAME; false when the workbook has
  // no such name in that scope.
  virtual bool OtherBookName(int book, const std::string& sheet, const std::string& name, int& xti,
                             int& nameIndex) = 0;
  // An item of a DDE conversation ("MTX|DATA", "BRISA.SON"): the
  // EXTERNSHEET entry of its SUPBOOK, added when missing, and the 1-based
  // index of the item's EXTERNNAME; false when the workbook has no such item.
  virtual bool DdeItem(const std::string& conversation, const std::string& item, int& xti, int& nameIndex) = 0;
  // An EXTERNSHEET entry of this workbook that names a sheet that is gone
  // ("#REF!A1"), added when there is none; -1 when it cannot be.
  virtual int XtiForDeletedSheet() = 0;
  // The 1-based index of the defined name: the one local to sheetIndex first,
  // then the workbook's; 0 when there is none.
  virtual int DefinedNameIndex(const std::string& name, int sheetIndex) const = 0;
  // An add-in or future function: the EXTERNSHEET entry of the add-in
  // SUPBOOK and the 1-based index of the function's EXTERNNAME, both added
  // when missing; false when they cannot be.
  virtual bool AddInFunction(const std::string& name, int& xti, int& nameIndex) = 0;
};
