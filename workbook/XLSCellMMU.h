#pragma once
// The compact cell store of one worksheet: one vector per row (its 6-byte row
// record as the vector header), one slot per column. A cell item's code byte
// tells its kind; $40 added means the item starts with a u16 XF index:
//
//   1/65 blank (always with XF)    2/66 int8     3/67 int16    4/68 int32
//   5/69 int32 / 100    6/70 int32 / 10,000    7/71 float32    8/72 float64
//   9/73 SST index u16  10/74 SST index u32    11/75 boolean   12/76 error
//
// Formula cells are variable items of codes 20-23 (cached result a number,
// string, boolean or error), $40 with an XF; see TXLSFormulaHelper for their
// bytes. The store takes and releases the references of the cell formats and
// shared strings its cells use.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UObject.h"
#include "WbDataStyleSheet.h"
#include "WbUtils.h"
#include "XLSMMU.h"

class TWbDataSST;

enum TXLSCellFormulaType : uint8_t {
  xcftNormal = 0, xcftArray, xcftDataTable, xcftArrayChild, xcftArrayChild97, xcftDataTableChild
};

// Codes of the cell items.
namespace XLSCellCode {
constexpr uint8_t Blank = 1;
constexpr uint8_t Int8 = 2;
constexpr uint8_t Int16 = 3;
constexpr uint8_t Int32 = 4;
constexpr uint8_t Int32Div100 = 5;
constexpr uint8_t Int32Div10000 = 6;
constexpr uint8_t Float32 = 7;
constexpr uint8_t Float64 = 8;
constexpr uint8_t SST16 = 9;
constexpr uint8_t SST32 = 10;
constexpr uint8_t Boolean = 11;
constexpr uint8_t Error = 12;
constexpr uint8_t FloatFormula = 20;
constexpr uint8_t StringFormula = 21;
constexpr uint8_t BooleanFormula = 22;
constexpr uint8_t ErrorFormula = 23;
constexpr uint8_t HasXF = 0x40;
constexpr uint8_t Variable = 0x80;
constexpr uint8_t TypeMask = 0x1F;
}  // namespace XLSCellCode

// Row record: the header of each row's vector. The record is unaligned in
// memory: read its fields by value (no references to them).
#pragma pack(push, 1)
struct TXLSRowHeader {
  uint8_t Flags;         // $01 hidden, $02 custom height, $04 collapsed, $08 thick top, $10 thick bottom, $20 phonetic
  uint16_t XF;
  uint8_t OutlineLevel;
  uint16_t Height;       // twips; $FFFF = no height
};
#pragma pack(pop)
static_assert(sizeof(TXLSRowHeader) == 6);

namespace XLSRowFlag {
constexpr uint8_t Hidden = 0x01;
constexpr uint8_t CustomHeight = 0x02;
constexpr uint8_t Collapsed = 0x04;
constexpr uint8_t ThickTop = 0x08;
constexpr uint8_t ThickBottom = 0x10;
constexpr uint8_t Phonetic = 0x20;
}  // namespace XLSRowFlag

// A found cell: its code byte as stored ($40 and $80 included) and the address
// of its item (fixed items: the first byte after the run header; formula
// items: the u16 length). Valid until the next store.
struct TXLSCellItem {
  uint8_t Code = 0;
  uint8_t* Item = nullptr;
};

// The staging record of one formula cell: composed before StoreFormula and
// filled by LoadFormula.
//
// Stored formula item after the u16 length:
//   flags   formula type (0..5) | option bits aca $08, bx $10, ca $20
//           | $40 target area follows | $80 data-table input cells follow
//   XF      u16, only with code bit $40
//   result  number: float64; string: u16 count + UTF-16; boolean, error: 1 byte
//   formula text: u16 count n, byte 1 + n bytes (all units <= 255) or byte 0 + 2n bytes
//           tokens: u16 size s, byte $FF, s bytes (the token buffer with its own marker)
//           shared formula member: u16 12, byte 2, u32 index of the sheet's
//           shared formula, i32 column and i32 row offset from its master
//           data table: u16 14, $FF, $BA, options, u16 col, u32 row, u16 col, u32 row
//           child types: u16 7, $FF, $B8/$B9/$BB, u16 col, u32 row of the master
//   area    u16 Col1, u32 Row1, u16 Col2, u32 Row2 (flags $40)
//   inputs  options, u16 col, u32 row, u16 col, u32 row (flags $80)
class TXLSFormulaHelper : public TObject {
public:
  // Formula option bits.
  static constexpr uint8_t OptAca = 1;
  static constexpr uint8_t OptBx = 2;
  static constexpr uint8_t OptCa = 4;
  // Data-table options.
  static constexpr uint8_t DtDel1 = 1;
  static constexpr uint8_t DtDel2 = 2;
  static constexpr uint8_t Dt2D = 4;
  static constexpr uint8_t DtR = 8;

  TXLSFormulaHelper() { Clear(); }
  ~TXLSFormulaHelper() override;
  TXLSFormulaHelper(const TXLSFormulaHelper&) = delete;
  TXLSFormulaHelper& operator=(const TXLSFormulaHelper&) = delete;

  void Clear();

  void SetFloatResult(double AValue);
  // A formula without a cached value (stored as a number formula reading 0;
  // HasResult stays false, also when loaded again).
  void SetNoResult();
  void SetStringResult(std::string_view AValue);
  void SetBooleanResult(bool AValue);
  // Raises "Invalid error value" for errUnknown.
  void SetErrorResult(TWbCellError AValue);
  double GetFloatResult() const;
  std::string GetStringResult() const;
  bool GetBooleanResult() const;
  TWbCellError GetErrorResult() const;
  std::string GetErrorResultText() const;

  // A1 area text; an empty text clears the has-area flag.
  void SetRef(std::string_view ARef);
  void SetRefArea(int ACol1, int ARow1, int ARow2, int ACol2);
  std::string GetRef() const;
  // First data-table input cell (also marks the record as a data table) and second.
  void SetR1(std::string_view ARef);
  void SetR2(std::string_view ARef);
  void SetR1ColRow(int ACol, int ARow);
  void SetR2ColRow(int ACol, int ARow);
  std::string GetR1() const;
  std::string GetR2() const;

  // Token buffers: SetPtgs copies n bytes behind a $FF marker; SetPtgsEx copies
  // n token bytes and e extra bytes behind $FE and the u16 e; AssignPtgs points
  // at the caller's buffer (its size applies); LoadPtgs copies stored bytes as
  // they are.
  void SetPtgs(const uint8_t* APtgs, int ALength);
  void SetPtgsEx(const uint8_t* APtgs, int ALength, int AExtraLength);
  void AssignPtgs(const uint8_t* APtgs, int ASize);
  void LoadPtgs(const uint8_t* APtgs, int ASize);
  bool IsCompiled() const { return PtgsSize > 0; }
  const uint8_t* Ptgs() const { return FPtgs; }

  // A new text also ends the record's membership of a shared formula.
  void SetFormulaText(std::string_view AText);
  const std::string& FormulaText() const { return FFormulaText; }
  // Makes the record a member of the sheet's shared formula AIndex, standing
  // ADeltaCol and ADeltaRow from its master (the master itself at 0, 0).
  void SetShared(int AIndex, int ADeltaCol, int ADeltaRow);

  // Bytes of the stored item after its u16 length.
  int CalcSize() const;

  int Col = -1;
  int Row = -1;
  int ParentCol = -1;
  int ParentRow = -1;
  int XF = 0;
  bool Is8Bit = false;
  int PtgsSize = -1;
  TXLSCellType ResultType = xctNone;
  TXLSCellFormulaType FormulaType = xcftNormal;
  uint8_t Options = 0;  // aca, bx, ca
  bool HasArea = false;
  uint16_t AreaCol1 = 0, AreaCol2 = 0;
  uint32_t AreaRow1 = 0, AreaRow2 = 0;
  bool HasResult = false;
  double FloatResult = 0;
  uint8_t ByteResult = 0;         // boolean and error results
  std::u16string StringResult;    // UTF-16 as stored
  bool IsDataTable = false;
  uint8_t DataTableOptions = 0;
  uint16_t R1Col = 0xFFFF, R2Col = 0xFFFF;
  uint32_t R1Row = 0, R2Row = 0;
  // The shared formula an uncompiled ordinary formula belongs to; -1 for none.
  int SharedIndex = -1;
  int SharedDeltaCol = 0, SharedDeltaRow = 0;

private:
  friend class TXLSCellMMU;
  void FreePtgs();
  int FormulaPartSize() const;
  std::string FFormulaText;       // UTF-8
  std::u16string FFormulaUnits;   // the text as stored
  const uint8_t* FPtgs = nullptr;
  std::unique_ptr<uint8_t[]> FOwnedPtgs;
};

// Consecutive stored cells of one row that share a code, as the store keeps
// them: Count items of ItemSize bytes from Items (fixed items, XF first when
// the code has $40), or one formula item (Code with $80, Items at its u16
// length, as TXLSCellItem has it).
struct TXLSCellRun {
  int FirstCol = 0;
  int Count = 0;
  uint8_t Code = 0;
  int ItemSize = 0;
  uint8_t* Items = nullptr;
};

// Walks the runs of one row in ascending columns, for a reader of every cell
// of a row that wants the code decided once per run instead of per cell.
// Valid while nothing is stored in the row's block.
class TXLSRowRuns {
public:
  // ARowHeader: the row record a row iteration gives (IterRowHeader).
  explicit TXLSRowRuns(const TXLSRowHeader* ARowHeader);
  bool Next(TXLSCellRun& ARun);

private:
  uint8_t* FPos = nullptr;
  int FCol = 0;
  int FSlots = 0;
};

// A formula many cells of a sheet share, as a file gives it once for an
// area: the master's text, where the master stands and the area of its
// members.
struct TXLSSharedFormulaText {
  std::string Text;
  int Col = 0, Row = 0;
  int Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0;
};

class TXLSCellMMU : public TObject {
public:
  TXLSCellMMU(int ASheetIndex, TWbDataStyleSheet* AStyleSheet, TWbDataSST* ASST);
  ~TXLSCellMMU() override;
  TXLSCellMMU(const TXLSCellMMU&) = delete;
  TXLSCellMMU& operator=(const TXLSCellMMU&) = delete;

  // The settings every cell store gives its block memory.
  static const TXLSMMUSettings& Settings();
  // The bytes of blocks a store filled row after row holds before it takes
  // further blocks from its arena: a huge page then costs at most what the
  // store holds already.
  static constexpr int64_t ArenaFromBytes = int64_t{1} << 20;
  // Bytes the store holds in its arena, outside the heap.
  size_t ArenaBytes() const;
  static const TXLSRowHeader& DefaultRowHeader();

  void Clear();

  // Rows
  // Makes the row's block current (growing the table); True when the row has no vector yet.
  bool SelectRow(int ARow);
  TXLSRowHeader* GetRowHeader(int ARow);
  // Resets the row record to the default one with XF AXF (created when missing).
  void SetRowXF(int ARow, int AXF);

  // New cells. Columns 0..16,383 and rows 0..1,048,575; others raise.
  void StoreBlank(int ACol, int ARow, int AXF);
  void StoreBoolean(int ACol, int ARow, bool AValue, int AXF);
  void StoreError(int ACol, int ARow, TWbCellError AError, int AXF);
  void StoreFloat(int ACol, int ARow, double AValue, int AXF);
  void StoreString(int ACol, int ARow, std::string_view AText, int AXF);
  void StoreSSTIndex(int ACol, int ARow, int AIndex, int AXF);
  // Stores the cell the staging record describes.
  void StoreFormula();
  void StoreFormulaPtgs(int ACol, int ARow, int ASize, const uint8_t* APtgs, const TXLSCellItem& AItem);
  // The formula cell keeps its result and kind with the text in place of its tokens.
  void StoreFormulaText(int ACol, int ARow, std::string_view AText, const TXLSCellItem& AItem);

  // Values through the API: an existing cell keeps its own XF.
  void UpdateFloat(int ACol, int ARow, int AXF, double AValue);
  void UpdateString(int ACol, int ARow, int AXF, std::string_view AText);
  void UpdateFormulaFloat(const TXLSCellItem& AItem, int ACol, int ARow, double AValue);
  void UpdateFormulaString(const TXLSCellItem& AItem, int ACol, int ARow, std::string_view AText);
  void SetCellXF(int ACol, int ARow, int AXF, const TXLSCellItem& AItem);
  // Removes the cells of row ARow in columns ACol1..ACol2 with what they
  // hold of formats and shared strings. A row left with no cell and the row
  // record every new row gets goes as well, as if it had never been stored.
  void DeleteCells(int ARow, int ACol1, int ACol2);

  // Lookups and values
  bool FindCell(int ACol, int ARow, TXLSCellItem& AItem);
  bool FindCellRef(int ACol, int ARow);
  static TXLSCellType CellType(uint8_t ACode);
  static TXLSCellType CellTypeOf(const TXLSCellItem& AItem) { return CellType(AItem.Code); }
  static int GetXF(const TXLSCellItem& AItem);
  static uint8_t* GetValuePtr(const TXLSCellItem& AItem);
  static bool GetBoolean(const TXLSCellItem& AItem);
  static TWbCellError GetError(const TXLSCellItem& AItem);
  static double GetFloat(const TXLSCellItem& AItem);
  // The number of a fixed item of type code ACode ($40 and $80 left out)
  // whose value bytes start at AValue; 0 for a code that is no number.
  static double NumberAt(uint8_t ACode, const uint8_t* AValue) {
    switch (ACode) {
      case XLSCellCode::Int8: return static_cast<int8_t>(AValue[0]);
      case XLSCellCode::Int16: return static_cast<int16_t>(XLSMMU::GetU16(AValue));
      case XLSCellCode::Int32: return XLSMMU::GetI32(AValue);
      case XLSCellCode::Int32Div100: return static_cast<double>(XLSMMU::GetI32(AValue)) / 100.0;
      case XLSCellCode::Int32Div10000: return static_cast<double>(XLSMMU::GetI32(AValue)) / 10000.0;
      case XLSCellCode::Float32: {
        float f;
        std::memcpy(&f, AValue, 4);
        return f;
      }
      case XLSCellCode::Float64:
      case XLSCellCode::FloatFormula: return ULittleEndian::GetF64(AValue);
      default: return 0;
    }
  }
  std::string GetString(const TXLSCellItem& AItem) const;
  static int GetSSTIndex(const TXLSCellItem& AItem);
  static double GetFormulaFloat(const TXLSCellItem& AItem);
  static std::string GetFormulaString(const TXLSCellItem& AItem);
  static bool GetFormulaBoolean(const TXLSCellItem& AItem);
  static TWbCellError GetFormulaError(const TXLSCellItem& AItem);
  // The formula part after the cached result: the address of its kind byte
  // (after the u16 length) and that length.
  static uint8_t* FormulaData(const TXLSCellItem& AItem, int& ALength);
  static bool IsFormulaCompiled(const TXLSCellItem& AItem);
  static const uint8_t* GetFormulaPtgs(const TXLSCellItem& AItem, int& ASize);
  // A member of a shared formula gets the master's text with its relative
  // references moved to the member.
  std::string GetFormulaText(const TXLSCellItem& AItem) const;
  // AText false leaves a shared formula member's text out (SharedIndex and
  // the offsets tell it), for a reader that writes the member as one.
  void LoadFormula(const TXLSCellItem& AItem, bool AText = true);

  // Shared formulas: their members' items hold an index and an offset, not
  // the text, so that a formula a file gives once costs its text once
  // however many cells share it. The table lasts until Clear; a master or
  // member overwritten leaves the others as they were.
  int AddSharedFormula(TXLSSharedFormulaText AFormula);
  int SharedFormulaCount() const { return static_cast<int>(FSharedFormulas.size()); }
  const TXLSSharedFormulaText& SharedFormula(int AIndex) const;
  // The index of the shared formula whose member AItem is, with the
  // member's offset from its master; -1 for any other item.
  static int SharedFormulaOf(const TXLSCellItem& AItem, int& ADeltaCol, int& ADeltaRow);

  // Code 2..8 and its value bytes (up to 8) for a number. A compact code is
  // used only when it decodes to exactly the same double.
  static uint8_t EncodeFloat(double AValue, uint8_t* ABytes);

  // Iteration: ascending rows, within a row ascending columns.
  void BeginIterateRows(int ARow);
  bool BeginIterate(int ARow);
  void BeginIterateRow() { FIterCol = -1; }
  bool NextRow();
  bool NextCol();
  bool NextCell();
  void LoadCurrentFormula() { LoadFormula(FIterItem); }
  const uint8_t* GetCurrentFormulaPtgs(int& ASize) const { return GetFormulaPtgs(FIterItem, ASize); }
  int IterRow() const { return FIterRow; }
  int IterCol() const { return FIterCol; }
  TXLSRowHeader* IterRowHeader() const { return FIterRowHeader; }
  const TXLSCellItem& IterItem() const { return FIterItem; }
  int GetLastRow() const;

  // The used area as last stored; CalcDimension recomputes it.
  void CalcDimension();
  TXLSCellArea& Dimension() { return FDimension; }
  const TXLSCellArea& Dimension() const { return FDimension; }

  TXLSFormulaHelper& FormulaHelper() { return *FFormulaHelper; }
  TXLSMMUBlockManager& BlockManager() { return *FBlockManager; }
  int SheetIndex() const { return FSheetIndex; }
  int BlockCount() const { return static_cast<int>(FBlocks.size()); }
  // A copy of the rows of blocks [AFirstBlock, AEndBlock) (256 rows each; the
  // blocks before are empty), for another thread to read while this store
  // goes on taking rows after them. It shares the style sheet and shared
  // strings but takes no references on them: reading its plain cells never
  // touches either, and it is dropped without releasing anything.
  std::unique_ptr<TXLSCellMMU> CopyBlocks(int AFirstBlock, int AEndBlock) const;
  TWbDataSST* SST() const { return FSST; }
  TWbDataStyleSheet* StyleSheet() const { return FStyleSheet; }

  // Lets go of the rows of blocks before AEndBlock once a writer has written
  // them out for good: their memory goes, while the references their cells
  // hold on formats and shared strings stay (the written cells still name
  // them, by index). The store goes on answering for them where it answers
  // for the whole sheet (last row, dimension, whether it holds any cell);
  // lookups find nothing there, and storing into them raises.
  void ReleaseBlocks(int AEndBlock);
  // Rows before it were let go.
  int ReleasedEndRow() const { return FReleasedEnd; }
  // Whether the rows let go held a cell, blanks included.
  bool ReleasedAnyCell() const { return FReleasedCol2 >= 0; }
  // The area of the cells let go other than blanks; not valid when none.
  const TXLSCellArea& ReleasedValueArea() const { return FReleasedValues; }

private:
  void GrowBlocks(int ACount);
  TXLSMMUBlockPtr NewBlock();
  static void CheckCell(int ACol, int ARow) {
    if (static_cast<unsigned>(ACol) > static_cast<unsigned>(XLS_MAXCOL) ||
        static_cast<unsigned>(ARow) > static_cast<unsigned>(XLS_MAXROW))
      RaiseOutside(ACol, ARow);
  }
  [[noreturn]] static void RaiseOutside(int ACol, int ARow);
  [[noreturn]] static void RaiseReleased(int ARow);
  // The cell format of index AXF; raises when there is none.
  TWbXF* LookupXF(int AXF) const {
    TWbXFs& xfs = FStyleSheet->XFs();
    TWbXF* xf = AXF >= 0 && AXF <= 0xFFFF && AXF < xfs.Count() ? xfs.GetItems(AXF) : nullptr;
    if (!xf) RaiseNoXF(AXF);
    return xf;
  }
  [[noreturn]] static void RaiseNoXF(int AXF);
  // Selects the row of a new cell; a new row record takes its reference on XF 0.
  void SelectStoreRow(int ARow) {
    // The row of the previous store: its block is selected already.
    if ((ARow >> 8) == FFillBlock && FBlockManager->Block() == FFillBlockPtr && FFillBlockPtr &&
        FFillBlockPtr->Offsets[static_cast<size_t>(ARow & 0xFF)] >= 0)
      return;
    SelectNewStoreRow(ARow);
  }
  void SelectNewStoreRow(int ARow);
  uint8_t* AddFixed(int ACol, int ARow, uint8_t ACode, int AXF);
  // StoreSSTIndex after the position and the format were checked.
  void StoreSSTItem(int ACol, int ARow, int AIndex, int AXF, TWbXF* AXFObject);
  void ReleaseXFIndex(int AXF);
  // Releases what a replaced value held; returns the format its successor takes.
  int ReleaseReplaced(const TXLSCellItem& AItem, int AXF);
  void WriteFormula(uint8_t* ALengthField, uint8_t ACode);

  int FSheetIndex;
  TWbDataStyleSheet* FStyleSheet;
  TWbDataSST* FSST;
  // Before the blocks: they live in it, or give their memory back to it as they go.
  std::unique_ptr<TXLSMMUArena> FArena;
  std::vector<TXLSMMUBlockPtr> FBlocks;
  std::unique_ptr<TXLSMMUBlockManager> FBlockManager;
  int FSelectedBlock = -1;
  int FFillBlock = -1;  // the block the last new cell went to
  TXLSMMUBlock* FFillBlockPtr = nullptr;  // nullptr once that block is let go
  int32_t FFillBlockSize = 0;  // its bytes when it was left or let go
  int64_t FFilledBytes = 0;  // of the blocks filled one after the other
  TXLSCellArea FDimension;
  std::unique_ptr<TXLSFormulaHelper> FFormulaHelper;
  std::vector<TXLSSharedFormulaText> FSharedFormulas;
  // The text of a member of shared formula AIndex at that offset from its master.
  std::string SharedMemberText(int AIndex, int ADeltaCol, int ADeltaRow) const;
  // What the blocks let go held: the rows before FReleasedEnd are gone; their
  // last row (a row record alone counts), the rows and columns their vectors
  // cover as CalcDimension counts them, and the area of their values.
  int FReleasedEnd = 0;
  int FReleasedLastRow = -1;
  int FReleasedRow1, FReleasedRow2, FReleasedCol1, FReleasedCol2;
  TXLSCellArea FReleasedValues;
  void ClearReleased();

  int FIterCol = -1;
  int FIterRow = -1;
  int FIterLastRow = -1;
  TXLSRowHeader* FIterRowHeader = nullptr;
  TXLSCellItem FIterItem;
};
