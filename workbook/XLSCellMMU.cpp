/*
 * Keeps the cells of a sheet as packed bytes in blocks of 256 rows, where runs of items share a
 * one-byte code and numbers take the smallest form that gives the same value back. A store checks
 * position and format, selects the block of the row, writes the item and takes references on its
 * format and shared string; the update methods also release those of the value replaced. Formulas
 * pass through one helper that LoadFormula fills and StoreFormula writes out, so its contents last
 * until the next load. Lookups and iteration share one selected block. Blocks can be let go from
 * the front, and their rows then refuse new stores.
 */
#include "XLSCellMMU.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <limits>

#include "UException.h"
#include "UUnicode.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "XLSFormulaShift.h"

static_assert(std::endian::native == std::endian::little, "cell values are copied as little-endian bytes");

using namespace XLSMMU;
using namespace UUnicode;
namespace C = XLSCellCode;

namespace {
// Stands for "no row or column yet" as a lower bound; GetDimension also reports it as the first
// vector of a block without cells.
constexpr int kMaxInt = std::numeric_limits<int32_t>::max();
// The matching start of an upper bound, below every valid row and column, so the first real one
// replaces it in std::max.
constexpr int kMinDim = -2147483646;

void PutU32(uint8_t* p, uint32_t v) { PutI32(p, static_cast<int32_t>(v)); }
uint32_t GetU32(const uint8_t* p) { return static_cast<uint32_t>(GetI32(p)); }

double GetF64(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}

void PutF64(uint8_t* p, double v) { std::memcpy(p, &v, 8); }

// The stored number of a formula read without a cached value: a NaN no
// calculation gives and no file holds, read back as 0 by every reader of the
// store but known to the writers, which then write no value.
constexpr uint8_t NoResultBytes[8] = {0x4E, 0x6F, 0x56, 0x61, 0x6C, 0x75, 0xF8, 0x7F};

// Compared as bytes, because a NaN is unequal even to itself as a double.
bool IsNoResult(const uint8_t* p) { return std::memcmp(p, NoResultBytes, 8) == 0; }

double GetFormulaF64(const uint8_t* p) { return IsNoResult(p) ? 0 : GetF64(p); }

// Relies on the four formula types standing next to each other in the enum, from float to error.
bool IsFormulaType(TXLSCellType t) { return t >= xctFloatFormula && t <= xctErrorFormula; }

// Bytes of a formula item's cached result starting at p.
int ResultSize(uint8_t ACode, const uint8_t* p) {
  // A string result is a 16-bit count followed by two bytes a unit, so a text of three units takes
  // 8 bytes. Booleans and errors take one byte.
  switch (ACode & C::TypeMask) {
    case C::FloatFormula: return 8;
    case C::StringFormula: return 2 + 2 * GetU16(p);
    default: return 1;
  }
}

std::u16string ReadUnits(const uint8_t* p, int n) {
  std::u16string s(static_cast<size_t>(n), u'\0');
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<char16_t>(GetU16(p + 2 * i));
  return s;
}

uint8_t* WriteUnits(uint8_t* p, std::u16string_view s) {
  for (char16_t u : s) {
    PutU16(p, u);
    p += 2;
  }
  return p;
}

// A position takes 6 bytes, two for the column and four for the row. The pointer returned stands
// behind it, so calls can be nested to write two positions in a row.
uint8_t* WriteColRow(uint8_t* p, uint16_t col, uint32_t row) {
  PutU16(p, col);
  PutU32(p + 2, row);
  return p + 6;
}

const uint8_t* ReadColRow(const uint8_t* p, uint16_t& col, uint32_t& row) {
  col = GetU16(p);
  row = GetU32(p + 2);
  return p + 6;
}

// Value bytes of the number codes 2-8.
constexpr size_t kValueSizes[9] = {0, 0, 1, 2, 4, 4, 4, 4, 8};

// Pseudo-token bytes of the formula parts that are not a formula of their own.
constexpr uint8_t kDataTableMarker = 0xBA;
// The kind byte of a shared formula member's formula part, and that part's
// length: index, column offset, row offset.
constexpr uint8_t kSharedKind = 2;
// Three 32-bit values of 4 bytes. LoadFormula and SharedFormulaOf compare the stored length with
// this before they read the part.
constexpr int kSharedPartLength = 12;
// The default also serves data table children, the third type WriteFormula calls this for.
uint8_t ChildMarker(TXLSCellFormulaType t) {
  switch (t) {
    case xcftArrayChild: return 0xB8;
    case xcftArrayChild97: return 0xB9;
    default: return 0xBB;
  }
}
}  // namespace

// ---------------------------------------------------------------------------
// TXLSFormulaHelper

TXLSFormulaHelper::~TXLSFormulaHelper() = default;

// Drops the compiled form. Bytes taken over by AssignPtgs belong to the caller and are merely
// forgotten; the helper's own buffer is freed.
void TXLSFormulaHelper::FreePtgs() {
  FOwnedPtgs.reset();
  FPtgs = nullptr;
  PtgsSize = -1;
}

// One helper serves all formulas of the sheet, so LoadFormula starts here: a field left out would
// carry over from the formula handled before.
void TXLSFormulaHelper::Clear() {
  Col = Row = -1;
  ParentCol = ParentRow = -1;
  XF = 0;
  FFormulaText.clear();
  FFormulaUnits.clear();
  Is8Bit = false;
  FreePtgs();
  ResultType = xctNone;
  FormulaType = xcftNormal;
  Options = 0;
  HasArea = false;
  AreaCol1 = AreaCol2 = 0;
  AreaRow1 = AreaRow2 = 0;
  HasResult = false;
  FloatResult = 0;
  ByteResult = 0;
  StringResult.clear();
  IsDataTable = false;
  DataTableOptions = 0;
  // Column 0xFFFF means no input cell; GetR1 and GetR2 then return an empty text.
  R1Col = R2Col = 0xFFFF;
  R1Row = R2Row = 0;
  SharedIndex = -1;
  SharedDeltaCol = SharedDeltaRow = 0;
}

void TXLSFormulaHelper::SetFloatResult(double AValue) {
  ResultType = xctFloatFormula;
  FloatResult = AValue;
  HasResult = true;
}

void TXLSFormulaHelper::SetStringResult(std::string_view AValue) {
  ResultType = xctStringFormula;
  StringResult = Utf8ToUtf16(AValue);
  HasResult = true;
}

void TXLSFormulaHelper::SetBooleanResult(bool AValue) {
  ResultType = xctBooleanFormula;
  ByteResult = AValue ? 1 : 0;
  HasResult = true;
}

void TXLSFormulaHelper::SetErrorResult(TWbCellError AValue) {
  // errUnknown is what GetError and GetFormulaError answer for a cell that holds no error, so it
  // can not be stored as a result.
  if (AValue == errUnknown) throw Exception("Invalid error value");
  ResultType = xctErrorFormula;
  ByteResult = AValue;
  HasResult = true;
}

// The type stays a float formula, but with HasResult off WriteFormula stores the marker bytes in
// place of the 0.
void TXLSFormulaHelper::SetNoResult() {
  ResultType = xctFloatFormula;
  FloatResult = 0;
  HasResult = false;
}

double TXLSFormulaHelper::GetFloatResult() const { return FloatResult; }
std::string TXLSFormulaHelper::GetStringResult() const { return Utf16ToUtf8(StringResult); }
bool TXLSFormulaHelper::GetBooleanResult() const { return ByteResult == 1; }
TWbCellError TXLSFormulaHelper::GetErrorResult() const { return static_cast<TWbCellError>(ByteResult); }
std::string TXLSFormulaHelper::GetErrorResultText() const { return WbUtils::CellErrorToErrorText(ByteResult); }

// An empty or invalid reference removes the area. A reference to a single cell, whose second row
// or column comes back negative, becomes an area that starts and ends at that cell.
void TXLSFormulaHelper::SetRef(std::string_view ARef) {
  if (ARef.empty()) {
    HasArea = false;
    return;
  }
  TXLSCellArea area;
  WbUtils::RefStrToCellArea(ARef, area);
  if (!area.IsValid()) {
    HasArea = false;
    return;
  }
  SetRefArea(area.Col1, area.Row1, area.Row2 < 0 ? area.Row1 : area.Row2, area.Col2 < 0 ? area.Col1 : area.Col2);
}

// Mind the order of the arguments: column, row, row, column.
void TXLSFormulaHelper::SetRefArea(int ACol1, int ARow1, int ARow2, int ACol2) {
  AreaCol1 = static_cast<uint16_t>(ACol1);
  AreaRow1 = static_cast<uint32_t>(ARow1);
  AreaCol2 = static_cast<uint16_t>(ACol2);
  AreaRow2 = static_cast<uint32_t>(ARow2);
  HasArea = true;
}

std::string TXLSFormulaHelper::GetRef() const {
  if (!HasArea) return {};
  TXLSCellArea area;
  area.Assign(AreaCol1, static_cast<int>(AreaRow1), AreaCol2, static_cast<int>(AreaRow2));
  return area.AsRefStr();
}

void TXLSFormulaHelper::SetR1(std::string_view ARef) {
  int col = 0, row = 0;
  if (WbUtils::RefStrToColRow(ARef, col, row)) SetR1ColRow(col, row);
}

void TXLSFormulaHelper::SetR2(std::string_view ARef) {
  int col = 0, row = 0;
  if (WbUtils::RefStrToColRow(ARef, col, row)) SetR2ColRow(col, row);
}

void TXLSFormulaHelper::SetR1ColRow(int ACol, int ARow) {
  R1Col = static_cast<uint16_t>(ACol);
  R1Row = static_cast<uint32_t>(ARow);
  // The first input cell is what turns the data table part on. SetR2ColRow leaves the flag alone,
  // so a second cell set without a first one does not bring the part into the item.
  IsDataTable = true;
}

void TXLSFormulaHelper::SetR2ColRow(int ACol, int ARow) {
  R2Col = static_cast<uint16_t>(ACol);
  R2Row = static_cast<uint32_t>(ARow);
}

std::string TXLSFormulaHelper::GetR1() const {
  return R1Col == 0xFFFF ? std::string() : WbUtils::ColRowToRefStr(R1Col, static_cast<int>(R1Row));
}

std::string TXLSFormulaHelper::GetR2() const {
  return R2Col == 0xFFFF ? std::string() : WbUtils::ColRowToRefStr(R2Col, static_cast<int>(R2Row));
}

// Copies the tokens behind a leading 0xFF byte, which PtgsSize counts: 10 token bytes give a size
// of 11. The stored formula keeps that byte, and LoadPtgs reads it back with the rest.
void TXLSFormulaHelper::SetPtgs(const uint8_t* APtgs, int ALength) {
  auto buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(ALength) + 1);
  buffer[0] = 0xFF;
  if (ALength > 0) std::memcpy(buffer.get() + 1, APtgs, static_cast<size_t>(ALength));
  FOwnedPtgs = std::move(buffer);
  FPtgs = FOwnedPtgs.get();
  PtgsSize = ALength + 1;
}

// Like SetPtgs, for tokens followed by extra data. The leading byte is 0xFE and a 16-bit length of
// the extra data comes next, so 10 token bytes with 4 extra bytes give a size of 17. APtgs must
// hold both parts one behind the other.
void TXLSFormulaHelper::SetPtgsEx(const uint8_t* APtgs, int ALength, int AExtraLength) {
  const size_t n = static_cast<size_t>(ALength) + static_cast<size_t>(AExtraLength);
  auto buffer = std::make_unique<uint8_t[]>(n + 3);
  buffer[0] = 0xFE;
  PutU16(buffer.get() + 1, static_cast<uint32_t>(AExtraLength));
  if (n > 0) std::memcpy(buffer.get() + 3, APtgs, n);
  FOwnedPtgs = std::move(buffer);
  FPtgs = FOwnedPtgs.get();
  PtgsSize = static_cast<int>(n) + 3;
}

// Borrows the bytes without a copy: they must live until StoreFormula has written them, and must
// not lie in the helper's own buffer, which is freed first. The leading byte has to be there
// already.
void TXLSFormulaHelper::AssignPtgs(const uint8_t* APtgs, int ASize) {
  FOwnedPtgs.reset();
  FPtgs = APtgs;
  PtgsSize = ASize;
}

// Takes stored bytes as they are, their leading byte included, into a buffer of the helper. The
// copy matters because a store can move the block they were read from.
void TXLSFormulaHelper::LoadPtgs(const uint8_t* APtgs, int ASize) {
  auto buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(ASize > 0 ? ASize : 1));
  if (ASize > 0) std::memcpy(buffer.get(), APtgs, static_cast<size_t>(ASize));
  FOwnedPtgs = std::move(buffer);
  FPtgs = FOwnedPtgs.get();
  PtgsSize = ASize;
}

void TXLSFormulaHelper::SetShared(int AIndex, int ADeltaCol, int ADeltaRow) {
  SharedIndex = AIndex;
  SharedDeltaCol = ADeltaCol;
  SharedDeltaRow = ADeltaRow;
}

void TXLSFormulaHelper::SetFormulaText(std::string_view AText) {
  // A text of its own ends the membership in a shared formula. Code that wants both has to call
  // SetShared afterwards, as LoadFormula does.
  SharedIndex = -1;
  FFormulaText.assign(AText);
  FFormulaUnits = Utf8ToUtf16(AText);
  // A text whose units all fit in one byte is stored with one byte a unit. A single unit above
  // 0xFF, such as the euro sign at 0x20AC, makes the whole text take two bytes a unit.
  Is8Bit = true;
  for (char16_t u : FFormulaUnits)
    if (u > 0xFF) {
      Is8Bit = false;
      break;
    }
}

// Must agree with the branches of WriteFormula, in the same order of preference: compiled tokens,
// then the shared formula, then text. The 3 bytes in front are the length and the kind byte.
int TXLSFormulaHelper::FormulaPartSize() const {
  switch (FormulaType) {
    // 3 bytes in front, then marker, options and two positions of 6 bytes: 3 + 14.
    case xcftDataTable: return 17;
    case xcftArrayChild:
    case xcftArrayChild97:
    // 3 bytes in front, then the marker and the parent's position of 6 bytes: 3 + 7.
    case xcftDataTableChild: return 10;
    default:
      if (IsCompiled()) return 3 + PtgsSize;
      if (SharedIndex >= 0) return 3 + kSharedPartLength;
      return 3 + static_cast<int>(FFormulaUnits.size()) * (Is8Bit ? 1 : 2);
  }
}

// The bytes WriteFormula puts behind the item's two-byte length field, to the byte: the item is
// allocated from this number. A text "A1+B1" with a float result and format 0 takes 1 flag byte, 8
// for the result and 3 + 5 for the text, 17 in all; another format adds 2.
int TXLSFormulaHelper::CalcSize() const {
  int size = 1 + (XF != 0 ? 2 : 0);
  switch (ResultType) {
    case xctFloatFormula: size += 8; break;
    case xctStringFormula: size += 2 + 2 * static_cast<int>(StringResult.size()); break;
    default: size += 1; break;
  }
  size += FormulaPartSize();
  // Two positions of 6 bytes.
  if (HasArea) size += 12;
  // The options byte and two positions of 6 bytes.
  if (IsDataTable) size += 13;
  return size;
}

// ---------------------------------------------------------------------------
// TXLSCellMMU

const TXLSMMUSettings& TXLSCellMMU::Settings() {
  // Built once, at the first call, and shared by all sheets; the initialization of a static local
  // runs once even when threads race for it.
  static const TXLSMMUSettings settings = [] {
    TXLSMMUSettings s;
    s.HeaderSize = sizeof(TXLSRowHeader);
    const TXLSRowHeader& h = DefaultRowHeader();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&h);
    s.DefaultHeader.assign(bytes, bytes + sizeof(TXLSRowHeader));
    // Pairs of item code and item size in bytes. From 66 to 76 an item is two bytes larger than
    // that of the code 64 lower, the room for its format index: code 2 takes 1 byte and code 66
    // takes 3.
    const int sizes[][2] = {{2, 1},  {3, 2},  {4, 4},  {5, 4},  {6, 4},  {7, 4},  {8, 8},  {9, 2},
                            {10, 4}, {11, 1}, {12, 1}, {65, 2}, {66, 3}, {67, 4}, {68, 6}, {69, 6},
                            {70, 6}, {71, 6}, {72, 10}, {73, 4}, {74, 6}, {75, 3}, {76, 3}, {84, 10},
                            {85, 4}, {86, 3}, {87, 3}};
    for (const auto& e : sizes) s.SetItemSize(e[0], e[1]);
    return s;
  }();
  return settings;
}

// Besides filling new headers, this is what DeleteCells compares a row with to tell whether its
// header holds anything worth keeping.
const TXLSRowHeader& TXLSCellMMU::DefaultRowHeader() {
  static const TXLSRowHeader header{0, 0, 0, 300};
  return header;
}

TXLSCellMMU::TXLSCellMMU(int ASheetIndex, TWbDataStyleSheet* AStyleSheet, TWbDataSST* ASST)
    : FSheetIndex(ASheetIndex),
      FStyleSheet(AStyleSheet),
      FSST(ASST),
      FBlockManager(std::make_unique<TXLSMMUBlockManager>(Settings())),
      FFormulaHelper(std::make_unique<TXLSFormulaHelper>()) {
  // No block until a row arrives: a workbook may hold many sheets that stay empty.
  FDimension.Clear();
  ClearReleased();
}

// Sets the state in which no row was let go. The bounds start inverted, so the first block
// released sets them and CalcDimension can merge them in without a test.
void TXLSCellMMU::ClearReleased() {
  FReleasedEnd = 0;
  FReleasedLastRow = -1;
  FReleasedRow1 = FReleasedCol1 = kMaxInt;
  FReleasedRow2 = FReleasedCol2 = kMinDim;
  FReleasedValues.Clear();
}

TXLSCellMMU::~TXLSCellMMU() = default;

void TXLSCellMMU::Clear() {
  // The manager lets go of its block first and the arena is freed last, because blocks may lie in
  // arena memory and their deleters refer to it.
  FBlockManager->SelectBlock(nullptr);
  FBlocks.clear();
  FArena.reset();
  FFilledBytes = 0;
  FFillBlock = -1;
  FFillBlockPtr = nullptr;
  FFillBlockSize = 0;
  FDimension.Clear();
  ClearReleased();
  // Cells refer to these texts by index, so the list can be emptied just when the cells are gone
  // too.
  FSharedFormulas.clear();
  FIterRow = FIterCol = FIterLastRow = -1;
  FIterRowHeader = nullptr;
  FIterItem = {};
}

size_t TXLSCellMMU::ArenaBytes() const { return FArena ? FArena->Used() : 0; }

// Takes the block from the arena when there is one with room, else from the heap. The deleter
// carries the arena for the first kind and none for the second, which is how each is given back
// the right way.
TXLSMMUBlockPtr TXLSCellMMU::NewBlock() {
  if (FArena)
    if (void* p = FArena->Allocate(sizeof(TXLSMMUBlock))) return TXLSMMUBlockPtr(new (p) TXLSMMUBlock(), {FArena.get()});
  return TXLSMMUBlockPtr(new TXLSMMUBlock());
}

void TXLSCellMMU::GrowBlocks(int ACount) {
  while (static_cast<int>(FBlocks.size()) < ACount) FBlocks.push_back(NewBlock());
}

// Copies the blocks from AFirstBlock up to, but not including, AEndBlock, at the same row numbers.
// The copy uses the same style sheet and string table, and no references are taken for its cells.
std::unique_ptr<TXLSCellMMU> TXLSCellMMU::CopyBlocks(int AFirstBlock, int AEndBlock) const {
  auto copy = std::make_unique<TXLSCellMMU>(FSheetIndex, FStyleSheet, FSST);
  // The blocks are copied byte for byte: stores gathered out of order go in first.
  FBlockManager->Flush();
  // The members among the rows copied read their text from it.
  copy->FSharedFormulas = FSharedFormulas;
  // A range that runs past the last block is cut; one with nothing in it gives a copy without
  // blocks.
  const int end = std::min(AEndBlock, static_cast<int>(FBlocks.size()));
  if (AFirstBlock >= end) return copy;
  // The blocks before stay absent: a copy late in a large sheet would
  // otherwise make thousands of empty ones.
  copy->FBlocks.resize(static_cast<size_t>(end));
  for (int b = std::max(AFirstBlock, 0); b < end; ++b) {
    if (!FBlocks[static_cast<size_t>(b)]) continue;  // let go, or never made
    const TXLSMMUBlock& from = *FBlocks[static_cast<size_t>(b)];
    copy->FBlocks[static_cast<size_t>(b)] = copy->NewBlock();
    TXLSMMUBlock& to = *copy->FBlocks[static_cast<size_t>(b)];
    to.Offsets = from.Offsets;
    to.Regions = from.Regions;
    if (from.Size > 0) {
      // Room for the bytes in use is enough; spare capacity of the source is not carried over.
      to.Reserve(from.Size);
      std::memcpy(to.Data.get(), from.Data.get(), static_cast<size_t>(from.Size));
    }
    to.Size = from.Size;
    to.Garbage = from.Garbage;
  }
  // The dimension stays that of the whole sheet, not of the rows copied.
  copy->FDimension = FDimension;
  return copy;
}

void TXLSCellMMU::RaiseOutside(int ACol, int ARow) {
  throw Exception("Cell column " + std::to_string(ACol) + ", row " + std::to_string(ARow) + " is outside the sheet");
}

void TXLSCellMMU::RaiseReleased(int ARow) {
  throw Exception("Row " + std::to_string(ARow) + " is written already and can not change");
}

// Makes the row's block the selected one, creating it when needed, and returns true when the row
// itself does not exist yet. Row 1000 is vector 232 of block 3, as 3 * 256 = 768. Callers that
// must not create blocks check the range first.
bool TXLSCellMMU::SelectRow(int ARow) {
  // As unsigned numbers, negative rows are huge, so this one comparison rejects them too.
  if (static_cast<unsigned>(ARow) > static_cast<unsigned>(XLS_MAXROW))
    throw Exception("Row " + std::to_string(ARow) + " is outside the sheet");
  if (ARow < FReleasedEnd) RaiseReleased(ARow);
  const int b = ARow >> 8;
  if (b >= static_cast<int>(FBlocks.size())) GrowBlocks(b + 1);
  TXLSMMUBlockPtr& slot = FBlocks[static_cast<size_t>(b)];
  if (!slot) slot = NewBlock();  // a block a copy left out
  TXLSMMUBlock* block = slot.get();
  // Selecting is skipped when the block is current already, the usual case while a row is being
  // filled.
  if (FBlockManager->Block() != block) FBlockManager->SelectBlock(block);
  return block->Offsets[static_cast<size_t>(ARow & 0xFF)] < 0;
}

TXLSRowHeader* TXLSCellMMU::GetRowHeader(int ARow) {
  // FReleasedEnd is at least 0, so negative rows also end here with null. Without the second test
  // SelectRow would add blocks up to the row asked for.
  if (ARow < FReleasedEnd || (ARow >> 8) >= static_cast<int>(FBlocks.size())) return nullptr;
  SelectRow(ARow);
  return reinterpret_cast<TXLSRowHeader*>(FBlockManager->GetHeader(ARow & 0xFF));
}

void TXLSCellMMU::RaiseNoXF(int AXF) { throw Exception("Cell format " + std::to_string(AXF) + " does not exist"); }

// An index outside the format list is ignored rather than reported.
void TXLSCellMMU::ReleaseXFIndex(int AXF) {
  TWbXFs& xfs = FStyleSheet->XFs();
  if (AXF >= 0 && AXF < xfs.Count()) FStyleSheet->XFEditor().ReleaseXF(xfs.GetItems(AXF));
}

void TXLSCellMMU::SetRowXF(int ARow, int AXF) {
  // Looked up before anything is changed, so a format that does not exist leaves the row and the
  // reference counts as they were.
  TWbXF* xf = LookupXF(AXF);
  SelectRow(ARow);
  auto* header = reinterpret_cast<TXLSRowHeader*>(FBlockManager->GetHeader(ARow & 0xFF));
  // A row holds one reference on its format. An existing row gives back the old one here; a new
  // row gets its first through UseXF below. The rest of the header goes back to the defaults
  // either way.
  if (header) ReleaseXFIndex(header->XF);
  else header = reinterpret_cast<TXLSRowHeader*>(FBlockManager->AddHeader(ARow & 0xFF));
  *header = DefaultRowHeader();
  header->XF = static_cast<uint16_t>(AXF);
  FStyleSheet->XFEditor().UseXF(xf);
}

// Selects a row for storing and follows which block is being filled, so that blocks filled in
// sequence are trimmed, counted and sized in advance.
void TXLSCellMMU::SelectNewStoreRow(int ARow) {
  const int b = ARow >> 8;
  if (ARow < FReleasedEnd) RaiseReleased(ARow);
  if (b != FFillBlock && FFillBlock >= 0) {
    // Rows are mostly filled one block after the other: the block left behind
    // gives back the slack of its geometric growth, before anything is made
    // after it (unless it was let go already).
    if (FFillBlockPtr) {
      // The size is read after trimming and kept, as it serves as the estimate for the next block.
      // When the block was let go, ReleaseBlocks has left its size here instead.
      FBlockManager->TrimBlock(*FFillBlockPtr);
      FFillBlockSize = FFillBlockPtr->Size;
    }
    // Past its first megabyte a store filled block after block takes its
    // blocks from huge pages; a small sheet does not hold one for a few rows.
    if (b == FFillBlock + 1) {
      FFilledBytes += FFillBlockSize;
      if (FFilledBytes >= ArenaFromBytes && !FArena) FArena = std::make_unique<TXLSMMUArena>();
    }
  }
  // A new row starts with format 0 in its header and takes the reference for it; DeleteCells gives
  // it back when it removes the row.
  if (SelectRow(ARow)) FStyleSheet->XFEditor().UseDefaultXF();
  if (b != FFillBlock) {
    // Fetched after SelectRow, which may have created the block just now.
    TXLSMMUBlock* block = FBlocks[static_cast<size_t>(b)].get();
    // A block that has memory already keeps it, and a jump says nothing about how full the new
    // block will be.
    if (FFillBlock >= 0 && block->Capacity == 0 && b == FFillBlock + 1) {
      block->Arena = FArena.get();
      // The next block of rows will likely need as much room as this one.
      block->Reserve(FFillBlockSize);
    }
    FFillBlock = b;
    FFillBlockPtr = block;
  }
}

// Adds an item of a fixed size and returns where its value goes, behind the format index if the
// code has one. The pointer leads into block memory and should be written at once, since the next
// store can move it.
uint8_t* TXLSCellMMU::AddFixed(int ACol, int ARow, uint8_t ACode, int AXF) {
  uint8_t* p = FBlockManager->AddFixedItem(ARow & 0xFF, ACol, ACode);
  if (ACode & C::HasXF) {
    PutU16(p, static_cast<uint32_t>(AXF));
    p += 2;
  }
  return p;
}

// The pattern of the store methods: position and format are checked first, then the row is
// selected and the item written, and the format's reference is taken last. References of a cell
// that already stood there are not released here; the update methods do that.
void TXLSCellMMU::StoreBlank(int ACol, int ARow, int AXF) {
  CheckCell(ACol, ARow);
  TWbXF* xf = LookupXF(AXF);
  SelectStoreRow(ARow);
  // A blank has nothing but its format, so the index is stored even when it is 0; the size table
  // has no blank without one.
  AddFixed(ACol, ARow, C::Blank | C::HasXF, AXF);
  FStyleSheet->XFEditor().UseXF(xf);
}

void TXLSCellMMU::StoreBoolean(int ACol, int ARow, bool AValue, int AXF) {
  CheckCell(ACol, ARow);
  TWbXF* xf = LookupXF(AXF);
  SelectStoreRow(ARow);
  *AddFixed(ACol, ARow, AXF ? C::Boolean | C::HasXF : C::Boolean, AXF) = AValue ? 1 : 0;
  FStyleSheet->XFEditor().UseXF(xf);
}

void TXLSCellMMU::StoreError(int ACol, int ARow, TWbCellError AError, int AXF) {
  CheckCell(ACol, ARow);
  TWbXF* xf = LookupXF(AXF);
  SelectStoreRow(ARow);
  *AddFixed(ACol, ARow, AXF ? C::Error | C::HasXF : C::Error, AXF) = static_cast<uint8_t>(AError);
  FStyleSheet->XFEditor().UseXF(xf);
}

// Writes the number in its smallest exact form and returns the code for it. 12 becomes an Int8,
// 300 an Int16, 70000 an Int32, 12.34 becomes 1234 with Int32Div100 and 1.2345 becomes 12345 with
// Int32Div10000. 1/3 stays a double. ABytes needs room for 8 bytes.
uint8_t TXLSCellMMU::EncodeFloat(double AValue, uint8_t* ABytes) {
  const double x = AValue;
  // Outside this range (NaN included) a number stays a double.
  if (x >= -2147483646.0 && x <= 2147483647.0) {
    // Cutting off the fraction fits an int64_t thanks to the range test; converting a NaN or a
    // huge number would be undefined.
    const auto whole = static_cast<int64_t>(x);
    // Zero, tiny positives and everything between -1 and 0 stay doubles.
    if (!(whole == 0 && x < 1e-8)) {
      if (static_cast<double>(whole) == x) {
        if (whole >= -128 && whole <= 127) {
          ABytes[0] = static_cast<uint8_t>(static_cast<int8_t>(whole));
          return C::Int8;
        }
        if (whole >= -32768 && whole <= 32767) {
          PutU16(ABytes, static_cast<uint16_t>(static_cast<int16_t>(whole)));
          return C::Int16;
        }
        PutI32(ABytes, static_cast<int32_t>(whole));
        return C::Int32;
      }
      // Up to four decimals as a scaled integer, but only when dividing gives
      // back this very double.
      const double c = x * 10000.0;
      // Half is added away from zero before the cut, which rounds negative numbers the same way as
      // positive ones.
      const auto n = static_cast<int64_t>(c + (c >= 0 ? 0.5 : -0.5));
      // A number of four decimals lands within rounding noise of an integer
      // here; most others are far off and need no trial division.
      if (std::fabs(c - static_cast<double>(n)) > 1e-6 + std::fabs(c) * 1e-15) {
        // fall through to the double
      } else if (n % 100 == 0) {
        // 12.34 gives n = 123400, which divides to 1234. Storing hundredths reaches up to
        // 21474836.47, where ten-thousandths would end at 214748.3647. If the test below fails,
        // the number goes on to the double.
        const int64_t v = n / 100;
        // The scaled value must fit the 32 bits it is stored in.
        if (v >= -2147483647 && v <= 2147483647 &&
            std::bit_cast<uint64_t>(static_cast<double>(v) / 100.0) == std::bit_cast<uint64_t>(x)) {
          PutI32(ABytes, static_cast<int32_t>(v));
          return C::Int32Div100;
        }
      } else if (n >= -2147483647 && n <= 2147483647 &&
                 std::bit_cast<uint64_t>(static_cast<double>(n) / 10000.0) == std::bit_cast<uint64_t>(x)) {
        PutI32(ABytes, static_cast<int32_t>(n));
        return C::Int32Div10000;
      }
    }
  }
  PutF64(ABytes, x);
  return C::Float64;
}

void TXLSCellMMU::StoreFloat(int ACol, int ARow, double AValue, int AXF) {
  CheckCell(ACol, ARow);
  TWbXF* xf = LookupXF(AXF);
  // Eight bytes hold the largest form; kValueSizes gives how many of them the chosen code uses.
  uint8_t bytes[8];
  const uint8_t code = EncodeFloat(AValue, bytes);
  // Guards the kValueSizes lookup, which has entries up to the code of a double.
  if (code < C::Int8 || code > C::Float64) throw Exception("Invalid XLate");
  SelectStoreRow(ARow);
  uint8_t* p = AddFixed(ACol, ARow, AXF ? code | C::HasXF : code, AXF);
  std::memcpy(p, bytes, kValueSizes[code]);
  FStyleSheet->XFEditor().UseXF(xf);
}

void TXLSCellMMU::StoreString(int ACol, int ARow, std::string_view AText, int AXF) {
  CheckCell(ACol, ARow);
  TWbXF* xf = LookupXF(AXF);
  StoreSSTItem(ACol, ARow, FSST->AddString(AText), AXF, xf);
}

void TXLSCellMMU::StoreSSTIndex(int ACol, int ARow, int AIndex, int AXF) {
  CheckCell(ACol, ARow);
  StoreSSTItem(ACol, ARow, AIndex, AXF, LookupXF(AXF));
}

// Shared end of the string stores. Index 65535 still takes two bytes, 65536 takes four. The cell's
// reference on the string is taken before the item is written.
void TXLSCellMMU::StoreSSTItem(int ACol, int ARow, int AIndex, int AXF, TWbXF* AXFObject) {
  FSST->AddRef(AIndex);
  SelectStoreRow(ARow);
  if (AIndex <= 0xFFFF) PutU16(AddFixed(ACol, ARow, AXF ? C::SST16 | C::HasXF : C::SST16, AXF), static_cast<uint32_t>(AIndex));
  else PutU32(AddFixed(ACol, ARow, AXF ? C::SST32 | C::HasXF : C::SST32, AXF), static_cast<uint32_t>(AIndex));
  FStyleSheet->XFEditor().UseXF(AXFObject);
}

// Writes the item behind its length field, which is not touched: flags, format index, cached
// result, formula part, area and data table part. LoadFormula reads the same order, so a change
// here needs one there and in CalcSize.
void TXLSCellMMU::WriteFormula(uint8_t* ALengthField, uint8_t ACode) {
  const TXLSFormulaHelper& h = *FFormulaHelper;
  uint8_t* p = ALengthField + 2;
  *p++ = static_cast<uint8_t>(h.FormulaType | ((h.Options & 7) << 3) | (h.HasArea ? 0x40 : 0) |
                              (h.IsDataTable ? 0x80 : 0));
  if (ACode & C::HasXF) {
    PutU16(p, static_cast<uint32_t>(h.XF));
    p += 2;
  }
  switch (h.ResultType) {
    case xctFloatFormula:
      // A formula without a cached value gets the marker, which LoadFormula turns back into
      // HasResult being off.
      if (h.HasResult) PutF64(p, h.FloatResult);
      else std::memcpy(p, NoResultBytes, 8);
      p += 8;
      break;
    case xctStringFormula:
      // The count fits 16 bits because StoreFormula has refused items above 0xFFFF bytes.
      PutU16(p, static_cast<uint32_t>(h.StringResult.size()));
      p = WriteUnits(p + 2, h.StringResult);
      break;
    default: *p++ = h.ByteResult; break;
  }
  // Each form begins with a 16-bit length and a kind byte: 0 for text of two bytes a unit, 1 for
  // text of one byte, kSharedKind for a shared formula, 0xFF for compiled tokens and for the
  // markers of data tables and child cells.
  switch (h.FormulaType) {
    case xcftDataTable:
      PutU16(p, 14);
      p[2] = 0xFF;
      p[3] = kDataTableMarker;
      p[4] = h.DataTableOptions;
      p = WriteColRow(WriteColRow(p + 5, h.R1Col, h.R1Row), h.R2Col, h.R2Row);
      break;
    case xcftArrayChild:
    case xcftArrayChild97:
    case xcftDataTableChild:
      PutU16(p, 7);
      p[2] = 0xFF;
      p[3] = ChildMarker(h.FormulaType);
      p = WriteColRow(p + 4, static_cast<uint16_t>(h.ParentCol), static_cast<uint32_t>(h.ParentRow));
      break;
    default:
      // Comes before the shared and text forms, so compiled bytes win when the helper holds more
      // than one of them. That lets StoreFormulaPtgs replace a shared formula without clearing its
      // index.
      if (h.IsCompiled()) {
        PutU16(p, static_cast<uint32_t>(h.PtgsSize));
        p[2] = 0xFF;
        std::memcpy(p + 3, h.FPtgs, static_cast<size_t>(h.PtgsSize));
        p += 3 + h.PtgsSize;
      } else if (h.SharedIndex >= 0) {
        PutU16(p, kSharedPartLength);
        p[2] = kSharedKind;
        PutU32(p + 3, static_cast<uint32_t>(h.SharedIndex));
        PutI32(p + 7, h.SharedDeltaCol);
        PutI32(p + 11, h.SharedDeltaRow);
        p += 3 + kSharedPartLength;
      } else {
        const std::u16string& units = h.FFormulaUnits;
        // For text the length counts units, not bytes; readers double it for kind 0.
        PutU16(p, static_cast<uint32_t>(units.size()));
        p[2] = h.Is8Bit ? 1 : 0;
        p += 3;
        if (h.Is8Bit)
          for (char16_t u : units) *p++ = static_cast<uint8_t>(u);
        else
          p = WriteUnits(p, units);
      }
      break;
  }
  if (h.HasArea) {
    p = WriteColRow(p, h.AreaCol1, h.AreaRow1);
    p = WriteColRow(p, h.AreaCol2, h.AreaRow2);
  }
  if (h.IsDataTable) {
    *p++ = h.DataTableOptions;
    p = WriteColRow(WriteColRow(p, h.R1Col, h.R1Row), h.R2Col, h.R2Row);
  }
}

// Stores what the helper holds at its Col and Row. The checks come before the row is selected, so
// a formula that is refused adds neither a row nor a reference.
void TXLSCellMMU::StoreFormula() {
  const TXLSFormulaHelper& h = *FFormulaHelper;
  if (!IsFormulaType(h.ResultType)) throw Exception("Invalid formula cell type");
  CheckCell(h.Col, h.Row);
  TWbXF* xf = LookupXF(h.XF);
  const int size = h.CalcSize();
  // The item's length field has 16 bits; a longer item would be cut.
  if (size > 0xFFFF) throw Exception("Formula cell is too large");
  // Depends on the codes and the result types listing the four kinds of formula in the same order.
  uint8_t code = static_cast<uint8_t>(C::FloatFormula + (h.ResultType - xctFloatFormula));
  if (h.XF) code |= C::HasXF;
  SelectStoreRow(h.Row);
  uint8_t* p = FBlockManager->AddVarItem(h.Row & 0xFF, h.Col, size, code);
  WriteFormula(p, code);
  FStyleSheet->XFEditor().UseXF(xf);
}

// Replaces the tokens of a stored formula and keeps its result, options, area and format. ASize
// counts the leading byte, as the size from GetFormulaPtgs does.
void TXLSCellMMU::StoreFormulaPtgs(int ACol, int ARow, int ASize, const uint8_t* APtgs, const TXLSCellItem& AItem) {
  if (AItem.Code == 0 || !AItem.Item) throw Exception("Invalid formula");
  // Copies the item into the helper before anything is written, since AItem.Item may no longer be
  // valid once the store has moved the data.
  LoadFormula(AItem);
  // The position is not part of an item, so LoadFormula leaves it at -1 and the caller fills it
  // in.
  TXLSFormulaHelper& h = *FFormulaHelper;
  h.Col = ACol;
  h.Row = ARow;
  h.AssignPtgs(APtgs, ASize);
  const int oldXF = h.XF;
  StoreFormula();
  // The cell already held its format; storing it again took a second reference.
  ReleaseXFIndex(oldXF);
}

void TXLSCellMMU::StoreFormulaText(int ACol, int ARow, std::string_view AText, const TXLSCellItem& AItem) {
  if (AItem.Code == 0 || !AItem.Item) throw Exception("Invalid formula");
  LoadFormula(AItem);
  TXLSFormulaHelper& h = *FFormulaHelper;
  h.Col = ACol;
  h.Row = ARow;
  // Needed because compiled tokens are preferred over text: without it the old tokens would be
  // stored again and AText lost.
  h.FreePtgs();
  h.SetFormulaText(AText);
  const int oldXF = h.XF;
  StoreFormula();
  ReleaseXFIndex(oldXF);
}

// ---------------------------------------------------------------------------
// Updates

void TXLSCellMMU::UpdateFormulaFloat(const TXLSCellItem& AItem, int ACol, int ARow, double AValue) {
  if (!IsFormulaType(CellType(AItem.Code))) throw Exception("Cell is not formula");
  // A float result takes 8 bytes whatever its value, so it is overwritten in place, also over the
  // marker for no result. Other kinds have another size or code and are stored anew.
  if ((AItem.Code & C::TypeMask) == C::FloatFormula) {
    PutF64(GetValuePtr(AItem), AValue);
    return;
  }
  LoadFormula(AItem);
  TXLSFormulaHelper& h = *FFormulaHelper;
  h.Col = ACol;
  h.Row = ARow;
  h.SetFloatResult(AValue);
  StoreFormula();
  // StoreFormula took a reference for a format the cell already held, so one is given back.
  ReleaseXFIndex(h.XF);
}

void TXLSCellMMU::UpdateFormulaString(const TXLSCellItem& AItem, int ACol, int ARow, std::string_view AText) {
  if (!IsFormulaType(CellType(AItem.Code))) throw Exception("Cell is not formula");
  // An unchanged text needs no rewrite. A changed one is stored anew, since its length decides the
  // size of the item.
  if ((AItem.Code & C::TypeMask) == C::StringFormula && GetFormulaString(AItem) == AText) return;
  LoadFormula(AItem);
  TXLSFormulaHelper& h = *FFormulaHelper;
  h.Col = ACol;
  h.Row = ARow;
  h.SetStringResult(AText);
  StoreFormula();
  ReleaseXFIndex(h.XF);
}

// Sets a number and keeps what the cell was: a formula gets it as its cached result, and AXF is
// not used then. A new cell takes AXF.
void TXLSCellMMU::UpdateFloat(int ACol, int ARow, int AXF, double AValue) {
  CheckCell(ACol, ARow);
  TXLSCellItem item;
  if (!FindCell(ACol, ARow, item)) {
    StoreFloat(ACol, ARow, AValue, AXF);
    return;
  }
  const TXLSCellType type = CellType(item.Code);
  if (IsFormulaType(type)) {
    UpdateFormulaFloat(item, ACol, ARow, AValue);
    return;
  }
  StoreFloat(ACol, ARow, AValue, ReleaseReplaced(item, AXF));
}

// Releases what the old value holds and returns the format for the new one: the old format, or AXF
// when that was 0. The item must be read before the store that follows, as it is overwritten then.
int TXLSCellMMU::ReleaseReplaced(const TXLSCellItem& AItem, int AXF) {
  // The cell's one reference on its format (also on format 0) moves to the new value.
  const int oldXF = GetXF(AItem);
  const int xf = oldXF ? oldXF : AXF;
  // Just a check that the format exists, made before the releases so that a bad index leaves the
  // counts unchanged.
  LookupXF(xf);
  if (CellType(AItem.Code) == xctString) FSST->Release(GetSSTIndex(AItem));
  ReleaseXFIndex(oldXF);
  return xf;
}

void TXLSCellMMU::UpdateString(int ACol, int ARow, int AXF, std::string_view AText) {
  CheckCell(ACol, ARow);
  TXLSCellItem item;
  if (!FindCell(ACol, ARow, item)) {
    StoreString(ACol, ARow, AText, AXF);
    return;
  }
  const TXLSCellType type = CellType(item.Code);
  if (IsFormulaType(type)) {
    UpdateFormulaString(item, ACol, ARow, AText);
    return;
  }
  const int oldXF = GetXF(item);
  if (type == xctString) {
    const int oldIndex = GetSSTIndex(item);
    // Added before the old one is released, so an unchanged text keeps its item.
    const int index = FSST->AddString(AText);
    const uint8_t code = index <= 0xFFFF ? C::SST16 : C::SST32;
    // An index of the same width is replaced in place. The format stays where it is and its
    // reference is not touched.
    if ((item.Code & C::TypeMask) == code) {
      FSST->AddRef(index);
      FSST->Release(oldIndex);
      if (code == C::SST16) PutU16(GetValuePtr(item), static_cast<uint32_t>(index));
      else PutU32(GetValuePtr(item), static_cast<uint32_t>(index));
      return;
    }
    // The width changes when the two indexes lie on different sides of 65535, so the item is
    // stored anew. The store takes fresh references, hence the old ones go first.
    FSST->Release(oldIndex);
    ReleaseXFIndex(oldXF);
    StoreSSTIndex(ACol, ARow, index, oldXF);
    return;
  }
  StoreString(ACol, ARow, AText, ReleaseReplaced(item, AXF));
}

// Changes the format and keeps the value. An item that was not found is ignored, and so is the
// format the cell has already.
void TXLSCellMMU::SetCellXF(int ACol, int ARow, int AXF, const TXLSCellItem& AItem) {
  if (!AItem.Item) return;
  const int oldXF = GetXF(AItem);
  if (AXF == oldXF) return;
  TWbXF* xf = LookupXF(AXF);
  // Between two formats other than 0 the item has its index field and the number is overwritten.
  // To or from format 0 the item changes size, since 0 is stored without a field, and the value is
  // stored again.
  if (oldXF != 0 && AXF != 0) {
    PutU16((AItem.Code & C::Variable) ? AItem.Item + 3 : AItem.Item, static_cast<uint32_t>(AXF));
    FStyleSheet->XFEditor().UseXF(xf);
  } else {
    switch (CellType(AItem.Code)) {
      case xctBlank: StoreBlank(ACol, ARow, AXF); break;
      case xctBoolean: StoreBoolean(ACol, ARow, GetBoolean(AItem), AXF); break;
      case xctError: StoreError(ACol, ARow, GetError(AItem), AXF); break;
      case xctString: {
        // The new item takes its reference before the old one lets go, so the
        // string survives when this cell was its only user.
        const int index = GetSSTIndex(AItem);
        StoreSSTIndex(ACol, ARow, index, AXF);
        FSST->Release(index);
        break;
      }
      case xctFloat: StoreFloat(ACol, ARow, GetFloat(AItem), AXF); break;
      default: {
        // Reads result, formula and area out of the old item; just the format differs in what is
        // stored.
        LoadFormula(AItem);
        TXLSFormulaHelper& h = *FFormulaHelper;
        h.Col = ACol;
        h.Row = ARow;
        h.XF = AXF;
        StoreFormula();
        break;
      }
    }
  }
  // Done after the new reference was taken, for both ways above.
  ReleaseXFIndex(oldXF);
}

// Removes the cells from ACol1 to ACol2, both included, and the row too if nothing is left of it.
void TXLSCellMMU::DeleteCells(int ARow, int ACol1, int ACol2) {
  // Rows already let go are passed over without an error. Absent blocks must be caught here,
  // because SelectRow would create one.
  if (ARow < FReleasedEnd || (ARow >> 8) >= static_cast<int>(FBlocks.size()) || !FBlocks[static_cast<size_t>(ARow >> 8)]) return;
  if (SelectRow(ARow)) return;
  const int v = ARow & 0xFF;
  FBlockManager->SelectVector(v);
  TXLSMMUVectorManager& vector = FBlockManager->VectorManager();
  for (int col = std::max(ACol1, 0); col <= ACol2; ++col) {
    uint8_t code = 0;
    // Moves col on to the next occupied column, so gaps cost no steps; it can land beyond ACol2,
    // hence the test below.
    uint8_t* p = vector.FindNextItem(col, code);
    if (!p || col > ACol2) break;
    const TXLSCellItem item{code, p};
    if (CellType(code) == xctString) FSST->Release(GetSSTIndex(item));
    ReleaseXFIndex(GetXF(item));
  }
  // Comes after the loop, which still needs the items to find their references.
  vector.ClearSlots(ACol1, ACol2);
  if (GetU16(vector.Vector() + SlotCountOffset) != 0) return;
  const auto* header = reinterpret_cast<const TXLSRowHeader*>(vector.Vector() + VectorFixedBytes);
  // A row without cells stays when its header differs from the default, for example through
  // SetRowXF.
  if (std::memcmp(header, &DefaultRowHeader(), sizeof(TXLSRowHeader)) != 0) return;
  // Gives back the row's own reference on format 0, the one taken when the row was made.
  ReleaseXFIndex(0);
  FBlockManager->DeleteVector(v);
}

// ---------------------------------------------------------------------------
// Lookups and values

bool TXLSCellMMU::FindCell(int ACol, int ARow, TXLSCellItem& AItem) {
  AItem = {};
  // Tested before SelectRow, so a lookup outside the stored rows finds nothing instead of throwing
  // or adding blocks.
  if (ARow < FReleasedEnd || ACol < 0 || (ARow >> 8) >= static_cast<int>(FBlocks.size())) return false;
  SelectRow(ARow);
  uint8_t code = 0;
  uint8_t* p = FBlockManager->FindItem(ARow & 0xFF, ACol, code);
  if (!p) return false;
  AItem.Code = code;
  // Points into block memory: good for reading and in-place changes until the next store or
  // deletion.
  AItem.Item = p;
  return true;
}

bool TXLSCellMMU::FindCellRef(int ACol, int ARow) {
  TXLSCellItem item;
  return FindCell(ACol, ARow, item);
}

// The mask leaves out the bits for the format and the variable size, so 12 and 12.34 with or
// without a format all answer xctFloat.
TXLSCellType TXLSCellMMU::CellType(uint8_t ACode) {
  switch (ACode & C::TypeMask) {
    case C::Blank: return xctBlank;
    case C::Int8:
    case C::Int16:
    case C::Int32:
    case C::Int32Div100:
    case C::Int32Div10000:
    case C::Float32:
    case C::Float64: return xctFloat;
    case C::SST16:
    case C::SST32: return xctString;
    case C::Boolean: return xctBoolean;
    case C::Error: return xctError;
    case C::FloatFormula: return xctFloatFormula;
    case C::StringFormula: return xctStringFormula;
    case C::BooleanFormula: return xctBooleanFormula;
    case C::ErrorFormula: return xctErrorFormula;
    default: throw Exception("Invalid XLate code");
  }
}

int TXLSCellMMU::GetXF(const TXLSCellItem& AItem) {
  if (!(AItem.Code & C::HasXF)) return 0;
  // In an item of variable size the index follows two length bytes and the flags byte, hence the
  // 3.
  return GetU16((AItem.Code & C::Variable) ? AItem.Item + 3 : AItem.Item);
}

// Start of the value in both layouts; for a formula this is its cached result.
uint8_t* TXLSCellMMU::GetValuePtr(const TXLSCellItem& AItem) {
  uint8_t* p = (AItem.Code & C::Variable) ? AItem.Item + 3 : AItem.Item;
  return (AItem.Code & C::HasXF) ? p + 2 : p;
}

bool TXLSCellMMU::GetBoolean(const TXLSCellItem& AItem) {
  return (AItem.Code & C::TypeMask) == C::Boolean && !(AItem.Code & C::Variable) && *GetValuePtr(AItem) == 1;
}

TWbCellError TXLSCellMMU::GetError(const TXLSCellItem& AItem) {
  if ((AItem.Code & C::TypeMask) != C::Error || (AItem.Code & C::Variable)) return errUnknown;
  return static_cast<TWbCellError>(*GetValuePtr(AItem));
}

double TXLSCellMMU::GetFloat(const TXLSCellItem& AItem) {
  return NumberAt(AItem.Code & C::TypeMask, GetValuePtr(AItem));
}

// Returns -1 for a cell that is not a string, which GetString turns into an empty text.
int TXLSCellMMU::GetSSTIndex(const TXLSCellItem& AItem) {
  switch (AItem.Code & C::TypeMask) {
    case C::SST16: return GetU16(GetValuePtr(AItem));
    case C::SST32: return static_cast<int>(GetU32(GetValuePtr(AItem)));
    default: return -1;
  }
}

std::string TXLSCellMMU::GetString(const TXLSCellItem& AItem) const {
  const int index = GetSSTIndex(AItem);
  return index < 0 ? std::string() : FSST->GetItemText(index);
}

double TXLSCellMMU::GetFormulaFloat(const TXLSCellItem& AItem) {
  return (AItem.Code & C::TypeMask) == C::FloatFormula ? GetFormulaF64(GetValuePtr(AItem)) : 0;
}

std::string TXLSCellMMU::GetFormulaString(const TXLSCellItem& AItem) {
  if ((AItem.Code & C::TypeMask) != C::StringFormula) return {};
  const uint8_t* p = GetValuePtr(AItem);
  return Utf16ToUtf8(ReadUnits(p + 2, GetU16(p)));
}

bool TXLSCellMMU::GetFormulaBoolean(const TXLSCellItem& AItem) {
  return (AItem.Code & C::TypeMask) == C::BooleanFormula && *GetValuePtr(AItem) == 1;
}

TWbCellError TXLSCellMMU::GetFormulaError(const TXLSCellItem& AItem) {
  return (AItem.Code & C::TypeMask) == C::ErrorFormula ? static_cast<TWbCellError>(*GetValuePtr(AItem)) : errUnknown;
}

// Finds the formula part by stepping over the cached result. Returns the address of the kind byte;
// ALength is the stored length, which counts units for text and bytes for the other kinds.
uint8_t* TXLSCellMMU::FormulaData(const TXLSCellItem& AItem, int& ALength) {
  if (!IsFormulaType(CellType(AItem.Code)) || !(AItem.Code & C::Variable)) throw Exception("Invalid XLate code");
  uint8_t* p = GetValuePtr(AItem);
  p += ResultSize(AItem.Code, p);
  ALength = GetU16(p);
  return p + 2;
}

// Data tables and the child cells of arrays and tables carry the kind byte 0xFF as well, so they
// count as compiled.
bool TXLSCellMMU::IsFormulaCompiled(const TXLSCellItem& AItem) {
  int length = 0;
  return *FormulaData(AItem, length) == 0xFF;
}

const uint8_t* TXLSCellMMU::GetFormulaPtgs(const TXLSCellItem& AItem, int& ASize) {
  const uint8_t* p = FormulaData(AItem, ASize);
  if (*p != 0xFF) throw Exception("Formula is not compiled");
  return p + 1;
}

std::string TXLSCellMMU::GetFormulaText(const TXLSCellItem& AItem) const {
  int n = 0;
  const uint8_t* p = FormulaData(AItem, n);
  switch (*p) {
    // A member holds no text of its own: it is made anew from the shared formula and the two
    // offsets.
    case kSharedKind: {
      int dc = 0, dr = 0;
      const int index = SharedFormulaOf(AItem, dc, dr);
      return SharedMemberText(index, dc, dr);
    }
    case 0: return Utf16ToUtf8(ReadUnits(p + 1, n));
    case 1: {
      std::u16string units(static_cast<size_t>(n), u'\0');
      // One-byte units are widened to 16 bits and then converted; read as UTF-8 directly, those
      // above 0x7F would come out wrong.
      for (int i = 0; i < n; ++i) units[static_cast<size_t>(i)] = p[1 + i];
      return Utf16ToUtf8(units);
    }
    case 0xFF: throw Exception("Formula is compiled");
    default: throw Exception("Invalid formula");
  }
}

// Reads a stored formula into the helper and overwrites what was there. With AText off, the text
// of a shared formula member is not made, which saves shifting it when just the other fields
// matter.
void TXLSCellMMU::LoadFormula(const TXLSCellItem& AItem, bool AText) {
  TXLSFormulaHelper& h = *FFormulaHelper;
  h.Clear();
  const TXLSCellType type = CellType(AItem.Code);
  if (!IsFormulaType(type) || !(AItem.Code & C::Variable)) throw Exception("Invalid XLate code");
  h.ResultType = type;
  const uint8_t flags = AItem.Item[2];
  h.FormulaType = static_cast<TXLSCellFormulaType>(flags & 7);
  h.Options = static_cast<uint8_t>((flags >> 3) & 7);
  h.XF = GetXF(AItem);
  const uint8_t* p = GetValuePtr(AItem);
  switch (type) {
    case xctFloatFormula: h.FloatResult = GetFormulaF64(p); break;
    case xctStringFormula: h.StringResult = ReadUnits(p + 2, GetU16(p)); break;
    default: h.ByteResult = *p; break;
  }
  // p must still stand at the result here; the next line moves past it.
  h.HasResult = type != xctFloatFormula || !IsNoResult(p);
  p += ResultSize(AItem.Code, p);
  const int n = GetU16(p);
  const uint8_t kind = p[2];
  const uint8_t* data = p + 3;
  if (kind == 0xFF) {
    uint16_t col = 0;
    uint32_t row = 0;
    switch (h.FormulaType) {
      case xcftDataTable:
        h.DataTableOptions = data[1];
        ReadColRow(ReadColRow(data + 2, h.R1Col, h.R1Row), h.R2Col, h.R2Row);
        break;
      case xcftArrayChild:
      case xcftArrayChild97:
      case xcftDataTableChild:
        ReadColRow(data + 1, col, row);
        h.ParentCol = col;
        h.ParentRow = static_cast<int>(row);
        break;
      default: h.LoadPtgs(data, n); break;
    }
    // The length covers the markers and positions too, 14 bytes for a data table and 7 for a
    // child, so one step fits every form of this kind.
    p = data + n;
  } else if (kind == 1) {
    std::u16string units(static_cast<size_t>(n), u'\0');
    for (int i = 0; i < n; ++i) units[static_cast<size_t>(i)] = data[i];
    h.SetFormulaText(Utf16ToUtf8(units));
    p = data + n;
  } else if (kind == 0) {
    h.SetFormulaText(Utf16ToUtf8(ReadUnits(data, n)));
    // n counts units of two bytes.
    p = data + 2 * n;
  } else if (kind == kSharedKind && n == kSharedPartLength) {
    const int index = static_cast<int>(GetU32(data));
    const int dc = GetI32(data + 4), dr = GetI32(data + 8);
    if (AText) h.SetFormulaText(SharedMemberText(index, dc, dr));
    // After SetFormulaText, which resets the index. With the index set, StoreFormula writes the
    // short shared form again and not the text.
    h.SetShared(index, dc, dr);
    p = data + n;
  } else {
    throw Exception("Invalid stored formula");
  }
  // Area first, data table part second, as WriteFormula lays them out. Neither has a length of its
  // own, so p has to stand right behind the formula part.
  if (flags & 0x40) {
    p = ReadColRow(p, h.AreaCol1, h.AreaRow1);
    p = ReadColRow(p, h.AreaCol2, h.AreaRow2);
    h.HasArea = true;
  }
  if (flags & 0x80) {
    h.DataTableOptions = p[0];
    ReadColRow(ReadColRow(p + 1, h.R1Col, h.R1Row), h.R2Col, h.R2Row);
    h.IsDataTable = true;
  }
}

// The index returned is stored in the member cells, so entries keep their places until Clear.
int TXLSCellMMU::AddSharedFormula(TXLSSharedFormulaText AFormula) {
  FSharedFormulas.push_back(std::move(AFormula));
  return static_cast<int>(FSharedFormulas.size()) - 1;
}

const TXLSSharedFormulaText& TXLSCellMMU::SharedFormula(int AIndex) const {
  if (AIndex < 0 || AIndex >= SharedFormulaCount()) throw Exception("Invalid stored formula");
  return FSharedFormulas[static_cast<size_t>(AIndex)];
}

std::string TXLSCellMMU::SharedMemberText(int AIndex, int ADeltaCol, int ADeltaRow) const {
  std::string text;
  ShiftA1Formula(SharedFormula(AIndex).Text, ADeltaCol, ADeltaRow, text);
  return text;
}

// Returns -1 for a cell that is not a member and leaves the offsets untouched. Counted from the
// kind byte, the index lies at 1, the column offset at 5 and the row offset at 9.
int TXLSCellMMU::SharedFormulaOf(const TXLSCellItem& AItem, int& ADeltaCol, int& ADeltaRow) {
  if (!IsFormulaType(CellType(AItem.Code)) || !(AItem.Code & C::Variable)) return -1;
  int n = 0;
  const uint8_t* p = FormulaData(AItem, n);
  if (p[0] != kSharedKind || n != kSharedPartLength) return -1;
  ADeltaCol = GetI32(p + 5);
  ADeltaRow = GetI32(p + 9);
  return static_cast<int>(GetU32(p + 1));
}

// ---------------------------------------------------------------------------
// Iteration and dimension

int TXLSCellMMU::GetLastRow() const {
  const int n = static_cast<int>(FBlocks.size());
  if (n == 0) return -1;
  if (!FBlocks.back()) return FReleasedLastRow;  // every block was let go
  const TXLSMMUBlock& block = *FBlocks.back();
  for (int v = TXLSMMUBlock::VectorCount - 1; v >= 0; --v)
    if (block.Offsets[static_cast<size_t>(v)] >= 0) return (n - 1) * 256 + v;
  return (n - 1) * 256 - 1;
}

// The first NextRow looks at the row after ARow. The last row is taken now, so rows added beyond
// it later are not visited.
void TXLSCellMMU::BeginIterateRows(int ARow) {
  FIterRow = ARow;
  FIterCol = -1;
  FIterLastRow = GetLastRow();
  FIterRowHeader = nullptr;
  FIterItem = {};
}

bool TXLSCellMMU::BeginIterate(int ARow) {
  // One row back, since NextRow steps forward before it looks; ARow itself is thus included.
  BeginIterateRows(ARow - 1);
  const bool found = NextRow();
  if (found) FIterCol = -1;
  return found;
}

// Moves to the next existing row. At the end the position becomes -1, from where a further call
// would begin again at row 0, so callers stop at the first false.
bool TXLSCellMMU::NextRow() {
  while (FIterRow < FIterLastRow) {
    ++FIterRow;
    const int b = FIterRow >> 8;
    TXLSMMUBlock* block = FBlocks[static_cast<size_t>(b)].get();
    // A block that was let go, left out of a copy or never filled is skipped as a whole.
    if (block && block->Size > 0) {
      if (FBlockManager->Block() != block) FBlockManager->SelectBlock(block);
      int index = FIterRow & 0xFF;
      if (uint8_t* v = FBlockManager->NextVector(index)) {
        FIterRow = b * 256 + index;
        FIterRowHeader = reinterpret_cast<TXLSRowHeader*>(v + VectorFixedBytes);
        FIterCol = -1;
        FIterItem = {};
        return true;
      }
    }
    // Jumps to the block's last row: from row 300 in block 1 to 511, so the next step starts block
    // 2 at 512.
    FIterRow = b * 256 + 255;
  }
  FIterRow = -1;
  FIterRowHeader = nullptr;
  return false;
}

bool TXLSCellMMU::NextCol() {
  if (FIterRow < 0) return false;
  // Lookups between steps may have selected another row.
  TXLSMMUBlock* block = FBlocks[static_cast<size_t>(FIterRow >> 8)].get();
  if (FBlockManager->Block() != block) FBlockManager->SelectBlock(block);
  FBlockManager->SelectVector(FIterRow & 0xFF);
  int col = FIterCol + 1;
  uint8_t code = 0;
  // Takes the column to start from and returns the one found. FIterCol changes just on success.
  uint8_t* p = FBlockManager->VectorManager().FindNextItem(col, code);
  if (!p) return false;
  FIterCol = col;
  FIterItem.Code = code;
  FIterItem.Item = p;
  return true;
}

TXLSRowRuns::TXLSRowRuns(const TXLSRowHeader* ARowHeader) {
  if (!ARowHeader) return;
  auto* header = reinterpret_cast<uint8_t*>(const_cast<TXLSRowHeader*>(ARowHeader));
  // The header lies VectorFixedBytes into its vector; going back that far reaches the slot count,
  // which covers empty columns too.
  FSlots = GetU16(header - VectorFixedBytes + SlotCountOffset);
  FPos = header + sizeof(TXLSRowHeader);
}

bool TXLSRowRuns::Next(TXLSCellRun& ARun) {
  const TXLSMMUSettings& settings = TXLSCellMMU::Settings();
  while (FCol < FSlots) {
    uint8_t* run = FPos;
    const TRunInfo info = DecodeRun(run, settings);
    // Position and column move on before the skip test, or an empty run would be read again
    // without end.
    FPos = run + info.Bytes;
    FCol += info.Slots;
    if (info.Skip) continue;
    // FCol already stands behind the run. After an empty run of 3 slots, a run of 5 items has
    // FirstCol 3 and ends at column 7.
    ARun.FirstCol = FCol - info.Slots;
    ARun.Code = run[1];
    ARun.Items = run + 2;
    ARun.Count = info.Slots;
    // 0 tells the caller that the items differ in size and have to be walked by their own length
    // fields.
    ARun.ItemSize = (run[1] & C::Variable) ? 0 : settings.ItemSizes[run[1]];
    return true;
  }
  return false;
}

// Goes through the cells row by row; rows without cells, which may exist for their header alone,
// are passed over.
bool TXLSCellMMU::NextCell() {
  for (;;) {
    if (NextCol()) return true;
    if (!NextRow()) return false;
  }
}

void TXLSCellMMU::CalcDimension() {
  // Starts with the bounds of the rows let go, which have no block to measure any more.
  int row1 = FReleasedRow1, col1 = FReleasedCol1, row2 = FReleasedRow2, col2 = FReleasedCol2;
  for (size_t b = 0; b < FBlocks.size(); ++b) {
    TXLSMMUBlock* block = FBlocks[b].get();
    if (!block || block->Size == 0) continue;
    FBlockManager->SelectBlock(block);
    int firstVector, lastVector, firstSlot, lastSlot;
    FBlockManager->GetDimension(firstVector, lastVector, firstSlot, lastSlot);
    if (firstVector == kMaxInt) continue;
    const int base = static_cast<int>(b) * 256;
    row1 = std::min(row1, base + firstVector);
    row2 = std::max(row2, base + lastVector);
    col1 = std::min(col1, firstSlot);
    col2 = std::max(col2, lastSlot);
  }
  // A sheet without cells still has row1 and col1 at kMaxInt here, so it ends with a dimension of
  // zeros.
  if (col1 > 16384 || col2 > 16384 || row1 > 1048576 || row2 > 1048576) row1 = row2 = col1 = col2 = 0;
  FDimension.Row1 = row1;
  FDimension.Row2 = row2;
  FDimension.Col1 = col1;
  FDimension.Col2 = col2;
}

// ---------------------------------------------------------------------------
// Rows written out

void TXLSCellMMU::ReleaseBlocks(int AEndBlock) {
  const int end = std::min(AEndBlock, static_cast<int>(FBlocks.size()));
  // Starts behind the blocks of an earlier call, so their bounds are not gathered twice.
  for (int b = FReleasedEnd >> 8; b < end; ++b) {
    TXLSMMUBlockPtr& slot = FBlocks[static_cast<size_t>(b)];
    TXLSMMUBlock* block = slot.get();
    if (block && block->Size > 0) {
      // What the sheet's answers need of the block, before it goes.
      FBlockManager->SelectBlock(block);
      int firstVector, lastVector, firstSlot, lastSlot;
      FBlockManager->GetDimension(firstVector, lastVector, firstSlot, lastSlot);
      const int base = b * 256;
      if (firstVector != kMaxInt) {
        FReleasedRow1 = std::min(FReleasedRow1, base + firstVector);
        FReleasedRow2 = std::max(FReleasedRow2, base + lastVector);
        FReleasedCol1 = std::min(FReleasedCol1, firstSlot);
        FReleasedCol2 = std::max(FReleasedCol2, lastSlot);
        // Blocks go in rising order, so the last one with cells leaves the right value for
        // GetLastRow.
        FReleasedLastRow = base + lastVector;
      }
      TXLSCellArea& values = FReleasedValues;
      for (int v = 0; v < TXLSMMUBlock::VectorCount; ++v) {
        const int32_t offset = block->Offsets[static_cast<size_t>(v)];
        if (offset < 0) continue;
        TXLSRowRuns runs(reinterpret_cast<const TXLSRowHeader*>(block->Data.get() + offset + VectorFixedBytes));
        TXLSCellRun run;
        while (runs.Next(run)) {
          // Cells with just a format widen the dimension above but not the area of values. A run
          // has one code, so it is tested as a whole.
          if (CellType(run.Code) == xctBlank) continue;
          const int row = base + v;
          const int lastCol = run.FirstCol + run.Count - 1;
          if (!values.IsValid()) {
            values.Assign(run.FirstCol, row, lastCol, row);
            continue;
          }
          values.Row1 = std::min(values.Row1, row);
          values.Row2 = std::max(values.Row2, row);
          values.Col1 = std::min(values.Col1, run.FirstCol);
          values.Col2 = std::max(values.Col2, lastCol);
        }
      }
    }
    if (block && block == FFillBlockPtr) {
      // SelectNewStoreRow still needs this size to estimate the next block, but must not trim
      // memory that is gone.
      FFillBlockSize = block->Size;
      FFillBlockPtr = nullptr;
    }
    slot.reset();
  }
  // SelectRow compares addresses, and a new block could get the address of one let go; with
  // nothing selected it can not be taken for the old one.
  FBlockManager->SelectBlock(nullptr);
  // Rows past the last block were written out too (as no rows): they stay
  // as they are as well.
  FReleasedEnd = std::max(FReleasedEnd, std::min(AEndBlock, (XLS_MAXROW >> 8) + 1) * 256);
  // An iteration over the rows let go has nothing left to walk.
  if (FIterRow >= 0 && FIterRow < FReleasedEnd) {
    // NextCol answers false at a negative row and so does not reach for a block that is gone.
    FIterRow = -1;
    FIterRowHeader = nullptr;
    FIterItem = {};
  }
}
