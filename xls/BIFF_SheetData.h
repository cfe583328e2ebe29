#pragma once
// The BIFF side of the sheets of an XLS workbook, one TSheet per sheet in the
// model's order: the sheet's record storage, whether it came from the file, its
// kind and hidden state, protection, position among chart sheets, selection
// and pane. The workbook model keeps this list in step when sheets are added,
// inserted, deleted or renamed; the reader fills it and the writer reads it.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "BIFF_Drawing.h"
#include "BIFF_RecordStorage.h"
#include "BIFF_SheetFormats.h"
#include "CellAreas.h"
#include "UObject.h"
#include "XLSServices.h"

class TBIFFContainer;
class TFormulaHandler;
class TSheets;
class TWbManager;

// A small set of enumeration values held as bits.
template <class E, class Bits>
class TBitSet {
public:
  constexpr TBitSet() = default;
  constexpr TBitSet(std::initializer_list<E> values) {
    for (E value : values) Include(value);
  }
  static constexpr TBitSet FromBits(Bits bits) {
    TBitSet set;
    set.FBits = bits;
    return set;
  }
  constexpr bool Contains(E value) const { return (FBits & Bit(value)) != 0; }
  constexpr void Include(E value) { FBits = static_cast<Bits>(FBits | Bit(value)); }
  constexpr void Exclude(E value) { FBits = static_cast<Bits>(FBits & ~Bit(value)); }
  constexpr Bits ToBits() const { return FBits; }
  friend constexpr bool operator==(TBitSet a, TBitSet b) { return a.FBits == b.FBits; }

private:
  static constexpr Bits Bit(E value) { return static_cast<Bits>(Bits(1) << static_cast<int>(value)); }
  Bits FBits = 0;
};

enum THiddenState : uint8_t { hsVisible = 0, hsHidden, hsVeryHidden };

enum TSheetProtection : uint8_t {
  spEditObjects, spEditScenarios, spEditCellFormatting, spEditColumnFormatting, spEditRowFormatting,
  spInsertColumns, spInsertRows, spInsertHyperlinks, spDeleteColumns, spDeleteRows, spSelectLockedCells,
  spSortCellRange, spEditAutoFileters, spEditPivotTables, spSelectUnlockedCells
};
using TSheetProtections = TBitSet<TSheetProtection, uint16_t>;
// All fifteen: the writer treats it as no sheet protection.
constexpr uint16_t AllSheetProtections = 0x7FFF;

enum TSheetOption : uint8_t {
  soGridlines, soRowColHeadings, soProtected, soR1C1Mode, soIteration, soShowFormulas, soFrozenPanes, soShowZeros
};
using TSheetOptions = TBitSet<TSheetOption, uint8_t>;

enum TWorkspaceOption : uint8_t {
  woShowAutoBreaks, woApplyStyles, woRowSumsBelow, woColSumsRight, woFitToPage, woOutlineSymbols
};
using TWorkspaceOptions = TBitSet<TWorkspaceOption, uint8_t>;

enum TPaneType : uint8_t { ptNone = 0, ptFrozen, ptSplit };

class TPane : public TObject {
public:
  void Clear();

  TPaneType PaneType = ptNone;
  int SplitColX = 0;
  int SplitRowY = 0;
  int LeftCol = 0;
  int TopRow = 0;
  uint8_t ActivePane = 3;
  // The SELECTION records that belong to the pane.
  TBaseRecordStorage Selections;
};

// The selected areas of a sheet and its active cell; never without an area
// (A1 after creation and after Clear).
class TSelectedAreas : public TCellAreas {
public:
  TSelectedAreas() { Clear(); }
  // One area of the single cell, which becomes the active cell.
  void SetActiveCell(int col, int row);
  void Clear();

  int ActiveCol = 0;
  int ActiveRow = 0;
};

class TBasicSheet : public TObject, public TBIFFSheetIntf {
public:
  explicit TBasicSheet(TSheets* owner);

  const std::string& GetName() const { return FName; }
  // A name equal to the current one ignoring case changes nothing; a name that
  // another sheet of the list carries raises
  // "Sheet name "<name>" allready exists".
  void SetName(const std::string& name) override;
  // Position in the list; -1 outside one.
  int Index() const;
  // The collection id: one more for every sheet the list ever created.
  int Id() const { return FId; }
  TSheets* Owner() const { return FOwner; }

  // Position in the file's BOUNDSHEET order (set by the reader); decides where
  // chart sheets go between the worksheets.
  int SheetIndex = 0;

protected:
  friend class TSheets;
  TSheets* FOwner;
  int FId = 0;
  std::string FName;
  // False while the sheet carries the automatic name it got at creation.
  bool FNamed = false;
};

class TSheet : public TBasicSheet {
public:
  explicit TSheet(TSheets* owner);

  void Clear();
  // Source must be a TSheet ("Object is not TSheet" otherwise).
  void Assign(const TObject& source);
  // After a read, for a file of that version: from BIFF8 back, the extent
  // comes from DIMENSIONS.
  void TakeDimensions(TExcelVersion version);
  std::string GetDisplayName() const { return FName; }

  // Views on the default records of the storage.
  TSheetOptions GetOptions() const;
  // The WINDOW2 option word becomes $04A0 plus the bits of the options kept.
  void SetOptions(TSheetOptions value);
  TWorkspaceOptions GetWorkspaceOptions() const;
  void SetWorkspaceOptions(TWorkspaceOptions value);
  uint16_t GetDefaultColWidth() const { return FRecords.GetDEFCOLWIDTH(); }
  void SetDefaultColWidth(uint16_t value) { FRecords.SetDEFCOLWIDTH(value); }
  uint16_t GetZoom() const;
  void SetZoom(uint16_t value);
  uint16_t GetZoomPreview() const;
  void SetZoomPreview(uint16_t value);

  TRecordStorageSheet& Records() { return FRecords; }
  const TRecordStorageSheet& Records() const { return FRecords; }
  TSolidCellAreas& MergedCells() { return FMergedCells; }
  TPane& Pane() { return FPane; }
  TSelectedAreas& SelectedAreas() { return FSelectedAreas; }
  TCellAreas& CopiedAreas() { return FCopiedAreas; }
  TBIFFConditionalFormats& ConditionalFormats() { return FConditionalFormats; }
  TBIFFValidations& Validations() { return FValidations; }
  TBIFFAutoFilter& AutoFilters() { return FAutoFilters; }
  // The sheet's settings of the workbook's custom views, each block from
  // USERSVIEWBEGIN to USERSVIEWEND as read.
  TBaseRecordStorage& CustomViews() { return FCustomViews; }
  const TBaseRecordStorage& CustomViews() const { return FCustomViews; }
  // The sheet's drawing (pictures, embedded charts, notes, controls) as read.
  TSheetDrawing& Drawing() { return FDrawing; }
  const TSheetDrawing& Drawing() const { return FDrawing; }

  TSheetProtections SheetProtection = TSheetProtections::FromBits(AllSheetProtections);
  bool RecalcFormulas = true;
  THiddenState Hidden = hsVisible;
  // Set when the sheet's BOF was read from a file; the writer gives a sheet
  // that was not read the default records.
  bool Read = false;
  // 0 worksheet, 1 VBA module, 2 macro sheet.
  uint8_t SheetKind = 0;
  // Palette index of the tab colour.
  uint8_t TabColor = 64;
  int FirstRow = 0, LastRow = 0, FirstCol = 0, LastCol = 0;
  // Where the worksheet's substream waits in the container's spool once its
  // cells have left memory (TBIFFContainer::SpoolSheet); SpoolSize is 0 while
  // the sheet is held in memory. Its cells' records are the SpoolCellsSize
  // bytes from SpoolCellsAt within it.
  int64_t SpoolOffset = 0;
  int64_t SpoolSize = 0;
  int64_t SpoolCellsAt = 0;
  int64_t SpoolCellsSize = 0;
  bool Spooled() const { return SpoolSize > 0; }

private:
  uint16_t Window2Word(int offset) const;
  void SetWindow2Word(int offset, uint16_t value);

  TRecordStorageSheet FRecords;
  TSolidCellAreas FMergedCells;
  TPane FPane;
  TSelectedAreas FSelectedAreas;
  TCellAreas FCopiedAreas;
  TBIFFConditionalFormats FConditionalFormats;
  TBIFFValidations FValidations;
  TBaseRecordStorage FCustomViews;
  TBIFFAutoFilter FAutoFilters;
  TSheetDrawing FDrawing;
};

class TSheets : public TObject {
public:
  TSheets(TBIFFContainer* container, TWbManager* manager, TFormulaHandler* formulaHandler);
  TSheets(const TSheets&) = delete;
  TSheets& operator=(const TSheets&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Appends a sheet of that kind.
  TSheet* Add(uint8_t sheetKind);
  // Inserts a sheet at index; the formula bookkeeping shifts the sheet
  // references for it.
  TSheet* Insert(int index);
  // Removes the sheet; when none remains and addWhenEmpty is set a worksheet
  // is added, otherwise the formula bookkeeping forgets the sheet.
  void Delete(int index, bool addWhenEmpty);
  // Removes every sheet.
  void Clear();
  void ClearAndAddOne();
  // Raises a list index error outside 0 .. Count - 1.
  TSheet* GetSheet(int index) const;
  TBIFFContainer* GetOwner() const { return FContainer; }
  TWbManager* Manager() const { return FManager; }
  // The first sheet whose name equals the name ignoring case, or nullptr.
  TSheet* FindByName(const std::string& name) const;
  int IndexOf(const TBasicSheet* sheet) const;

private:
  friend class TBasicSheet;
  std::unique_ptr<TSheet> NewSheet();
  // Whether a sheet was named so (letter case ignored); names are counted
  // upper-cased as sheets take and give them up, so that naming every sheet
  // of a large workbook does not compare each name with every other.
  bool IsNameTaken(const std::string& name) const;
  void NameTaken(const std::string& name);
  void NameReleased(const std::string& name);

  TBIFFContainer* FContainer;
  TWbManager* FManager;
  TFormulaHandler* FFormulaHandler;
  std::vector<std::unique_ptr<TSheet>> FItems;
  int FNextId = 0;
  std::unordered_map<std::string, int> FNamedCount;
};
