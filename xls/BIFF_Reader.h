#pragma once
// Reads an XLS workbook (BIFF5 or BIFF8, a BIFF5 or BIFF8 worksheet
// substream on its own, and plain BIFF4 worksheet files)
// record by record into the workbook model and into the record storages of
// the BIFF workbook container, which keep every record the model does not
// hold so that the writer puts the workbook back in the file's order.
// Every field is checked against the record's length and every index against
// its list; a bad record fails the read with the record's number and offset.
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "BIFF_Container.h"
#include "BIFF_LittleEndian.h"
#include "BIFF_Stream.h"
#include "UObject.h"

class TRecordStorage;
class TSheet;
class TWbDataWorksheet;
class TWbManager;
class TXLSEventCell;

class TBIFFReader : public TObject, public TBIFFReaderIntf {
public:
  explicit TBIFFReader(TBIFFContainer& container);
  ~TBIFFReader() override;

  void Read(TStream* stream) override;

private:
  struct TSharedFormula {
    uint16_t Row1, Row2;
    uint8_t Col1, Col2;
    std::vector<uint8_t> Tokens;
    std::vector<uint8_t> Extra;  // array constants after the tokens
  };
  // An array formula's range, for the cells after its ARRAY record.
  struct TArrayRange {
    uint16_t Row1, Row2;
    uint8_t Col1, Col2;
  };
  // A data table of the sheet: its first cell, which holds the TABLE record.
  struct TDataTable {
    uint16_t Row, Col;
  };
  struct TPendingRow {
    uint16_t Row, Height, Options;
    int XF;
  };
  struct TSheetName {
    std::string Name;
    uint8_t Hidden;
    // False for a chart sheet or module, which the model has no worksheet for.
    bool Worksheet = true;
    // The entry of a chart sheet: only a chart substream takes it.
    bool Chart = false;
  };
  // The model worksheet of a 1-based sheet-directory position (a name's
  // scope), -1 for none (0).
  int ModelSheetOfTab(int tab) const;

  // Fields of the record in the buffer; each raises when the record is too short.
  // Inline: the cell records read a few fields each, millions of times.
  void Need(int offset, int size) const {
    if (offset < 0 || size < 0 || offset + size > FHeader.Length) RaiseTooShort(offset, size);
  }
  [[noreturn]] void RaiseTooShort(int offset, int size) const;
  const uint8_t* At(int offset, int size) const {
    Need(offset, size);
    return FRecord + offset;
  }
  uint8_t U8(int offset) const { return *At(offset, 1); }
  uint16_t U16(int offset) const { return LittleEndian::GetU16(At(offset, 2)); }
  uint32_t U32(int offset) const { return LittleEndian::GetU32(At(offset, 4)); }
  double F64(int offset) const { return LittleEndian::GetF64(At(offset, 8)); }
  // A BIFF8 string with a 16-bit (long) or 8-bit (short) count at offset; size gets its bytes.
  std::string String8(int offset, bool longCount, int* size = nullptr) const;

  // A record longer than the version allows is refused.
  void CheckLength(int length) const;
  std::string RecordErrorText(int position, const std::exception& e) const;
  void ReadRecordData();
  // The record's data as a buffer of at least size bytes that a handler may change.
  uint8_t* Writable(int size);
  void RecordLoop();
  void Dispatch();
  void DispatchGlobals();
  void DispatchSheet();
  // The record replaces its default record in the current storage.
  void StoreDefault();
  // Hands every record of a substream up to its EOF to the sink (BOF records with their data).
  template <class F>
  void ReadSubstream(F&& sink);
  void SkipSubstream();
  void ReadChartSubstream();
  // A record of the sheet's drawing (or the workbook's drawing group) kept as read.
  void KeepDrawingRecord();
  // A sheet's custom view, up to its USERSVIEWEND: kept with the sheet when
  // it is one of a BIFF8 worksheet, skipped otherwise.
  void ReadCustomView();
  bool Biff8() const { return FVersion >= xvExcel97; }
  bool InSheet() const { return FSheet != nullptr; }
  int ModelXF(int biffXF) const;
  int ModelFont(int biffFont) const;
  void CheckCol(int col) const;

  // Globals.
  bool ReadBOF();
  bool ReadEOF();
  void CloseGlobals();
  void ReadFont();
  void ReadFontBiff4();
  void AppendPlaceholderFont();
  void ReadFormat();
  void ReadXF();
  // The model index of the cell format read.
  int ReadXFBiff4();
  // BIFF2-4 number formats: those every file has, replaced by the FORMAT
  // records in their order.
  void StartOldFormats();
  void ReadOldFormat();
  void ReadStyle();
  void ReadPalette();
  void KeepStyleExtension();
  void ReadBoundSheet();
  void CheckSheetPosition(const std::string& name);
  class TSSTCursor;
  void ReadSST();
  void ReadSSTRecords(TSSTCursor& sst);
  void ReadSSTString(TSSTCursor& sst);
  bool ReadSSTChars(TSSTCursor& sst, int count, bool wide);
  void ReadSSTRuns(TSSTCursor& sst, int runCount);
  void ReadName();
  void ReadFilePass();
  void ReadWindow1();
  void ReadWriteAccess();
  void ReadCalcSetting();
  void ReadExternal();
  void ReadXCT();

  // Cells.
  void ReadBiff2Cell();
  void ReadBlank();
  void ReadMulBlank();
  void ReadNumber();
  void ReadRK();
  void ReadMulRK();
  void ReadBoolErr();
  void ReadLabel();
  void ReadLabelBiff4();
  void ReadLabelSST();
  // The fixed fields of the FORMULA record being read.
  struct TFormulaCell {
    int Row = 0;
    int Col = 0;
    int XF = 0;
    uint8_t Result[8] = {};  // the cached result
  };
  void ReadFormula();
  void StartFormula(const TFormulaCell& cell);
  void StageFormula(const TFormulaCell& cell, const uint8_t* ptgs, int length, int extra);
  int ReadSharedFormula(const TFormulaCell& cell, int& extraLength);
  bool ReadArrayFormula(const TFormulaCell& cell, int tokenLength);
  void ReadArrayResult(const TFormulaCell& cell);
  bool ReadDataTable(const TFormulaCell& cell, int tokenLength);
  bool ReadFormulaResult(const TFormulaCell& cell, int tokenLength);
  bool ReadFollowingString(std::string& text);
  // The model's event cell at that place, in direct-read mode.
  TXLSEventCell& EventCell(int col, int row);
  void StoreFloat(int col, int row, double value, int xf);
  void StoreBoolErr(int col, int row, uint8_t value, bool error, int xf);
  void StoreString(int col, int row, const std::string& text, int xf);
  void ReadRow();
  void FlushRows();
  void ReadColInfo();
  void ReadDimensions();
  void ReadMergedCells();

  // Sheet settings.
  void ReadWindow2();
  void ReadPane();
  void ReadSelection();
  void ReadSetup();
  void ReadMargin();
  void ReadHeaderFooter();
  void ReadPageBreaks();
  void ReadPrintOption();
  void ReadWSBool();
  void ReadFeatHeader();
  void ReadSheetExt();
  void ReadHLink();
  // A conditional-format, validation or autofilter record, kept by the sheet.
  void ReadSheetFormat();

  void ReadBiff4Worksheet();
  // A stream that starts with a worksheet BOF has no globals.
  bool StartsWithWorksheet() const;
  void ReadStandInGlobals();

  TBIFFContainer& FContainer;
  TWbManager* FManager;
  std::unique_ptr<TXLSStream> FStream;
  TExcelVersion FVersion = xvExcel97;
  std::vector<uint8_t> FBuffer;
  // The current record's data: in the stream's bytes, or in the buffer.
  const uint8_t* FRecord = nullptr;
  TBIFFHeader FHeader;
  int FSheetIndex = -1;
  int FNameIndex = -1;
  std::vector<TSheetName> FSheetNames;
  std::unordered_set<std::string> FSheetNameKeys;  // the names in upper case
  // The stream positions the sheet entries give where a sheet's records
  // start, each with the first entry that gave it.
  std::unordered_map<uint32_t, int> FSheetPositions;
  std::vector<TSharedFormula> FSharedFormulas;
  std::vector<TDataTable> FDataTables;
  // The sheet's DIMENSIONS lay outside the sheet: its range comes from the cells.
  bool FDimensionFromCells = false;
  // ROW records of the current row block, set after its cells.
  std::vector<TPendingRow> FPendingRows;
  std::vector<TArrayRange> FArrays;
  std::vector<uint8_t> FTokens;
  TRecordStorage* FStorage = nullptr;
  bool FKeep = true;
  // The last record was kept raw: a CONTINUE after it is kept too.
  bool FLastKeptRaw = false;
  // The last record went to a drawing: a CONTINUE after it goes there too.
  bool FLastInDrawing = false;
  TSheet* FSheet = nullptr;
  // The sheet's format records that took the last record, which a CONTINUE
  // or CONTINUEFRT12 after it goes on with; nullptr otherwise.
  TBaseRecordStorage* FFormatRecords = nullptr;
  TWbDataWorksheet* FWorksheet = nullptr;
  // Where in the style block the records read stand (a place of
  // TStyleExtensions), or outside it: before the XF records or after the
  // PALETTE or the first sheet entry.
  static constexpr int OutsideStyles = -2;
  int FStylePlace = OutsideStyles;
  // The globals read are those of the empty workbook, standing in for a
  // stream that has none: the record loop stops at their EOF, and the cell
  // formats the sheet names are not there.
  bool FStandInGlobals = false;
  // The model cell formats of the BIFF4 XF records of such a stream's sheet,
  // in their order; its cells name them.
  std::vector<int> FSheetXFs;
  int FRecordCount = 0;
  int FLastProgress = -1;

  // BIFF4 number formats.
  int FBiff4FormatBase = 0;
  int FBiff4FormatCount = 0;
  std::vector<std::string> FBiff4Formats;
  bool FBiff4FormatsApplied = false;
};
