#pragma once
// The BIFF8 writer: the workbook model and the container's stored record
// lists written as the "Workbook" stream of a compound file. Each stored
// record is either recomputed from the model, expanded (pseudo records) or
// copied unchanged; the shared-string table goes out as SST, CONTINUE and
// EXTSST, and every sheet's cells straight from the cell store.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "BIFF_Container.h"
#include "BIFF_FormulaContext.h"
#include "BIFF_Stream.h"
#include "BIFF_Utils.h"
#include "UObject.h"

class TWbDataWorksheet;
class TWbDefinedName;
class TWbXF;
class TXLSCellMMU;
class TXLSFormulaHelper;
struct TXLSCellItem;
class TWbSheetView;
struct TWbColor;

// One sheet of the file's sheet directory, in file order.
class TBoundsheetData : public TObject {
public:
  uint8_t Kind = 0;  // 0 worksheet, 1 chart, 2 VBA module, 3 macro sheet
  int Index = 0;     // model worksheet index, or chart index
  std::string Name;
  uint8_t Hidden = 0;
  int DirectoryPosition = -1;  // stream position of the BOUNDSHEET's first data byte
};

class TBoundsheetList : public TObject {
public:
  TBoundsheetData* AddChart(int index, const std::string& name);
  // Sheet kind 0 worksheet, 1 VBA module, 2 macro sheet.
  TBoundsheetData* AddSheet(int index, const std::string& name, uint8_t sheetKind, uint8_t hidden);
  int Count() const { return static_cast<int>(FItems.size()); }
  TBoundsheetData* GetItems(int index) const;
  TBoundsheetData* GetSheets(int index) const;
  TBoundsheetData* GetCharts(int index) const;
  // Writes the stream's current position into the entry's BOUNDSHEET.
  void PatchPosition(const TBoundsheetData& entry, TXLSStream& stream) const;
  void Clear() {
    FItems.clear();
    FSheetsByIndex.clear();
    FChartsByIndex.clear();
  }

private:
  std::vector<std::unique_ptr<TBoundsheetData>> FItems;
  // Each sheet is looked up once as it is written: a linear search made the
  // save of a workbook with many sheets quadratic. The first entry of an
  // index wins, as the list's order would have it.
  std::unordered_map<int, TBoundsheetData*> FSheetsByIndex;
  std::unordered_map<int, TBoundsheetData*> FChartsByIndex;
};

// The EXTSST index: one entry per bucket of strings.
class THelperWriteExtSST : public TObject {
public:
  void SetBucketSize(int count) { FBucketSize = count; }
  int BucketSize() const { return FBucketSize; }
  void Add(uint32_t position, uint16_t offset) { FItems.push_back({position, offset}); }
  int Count() const { return static_cast<int>(FItems.size()); }
  void Write(TXLSStream& stream) const;
  void Clear() { FItems.clear(); }

private:
  struct TEntry {
    uint32_t Position;
    uint16_t Offset;
  };
  int FBucketSize = 8;
  std::vector<TEntry> FItems;
};

// One record whose data may go on in CONTINUE records: each part is closed
// at the record size limit and its length patched in place. Texts go on as
// readers join them again (see WriteChars).
class TContinuedRecord {
public:
  TContinuedRecord(TXLSStream& stream, uint16_t id);
  // Bytes that must stay in one part: the caller leaves room for them.
  void PutBytes(const void* data, int count);
  // The characters of a text, 8-bit or UTF-16LE; a part that starts inside
  // them starts with the text's option byte, and no character is cut.
  void WriteChars(const uint8_t* data, int count, bool wide);
  void NewContinue();
  // Patches the current part's length: what was written of it.
  void Close();
  int Free() const { return FFree; }
  // Where the current part's header starts.
  int PartStart() const { return FLengthPos - 2; }

private:
  TXLSStream& FStream;
  int FFree = MAXRECSIZE_97;
  int FLengthPos = 0;  // position of the current part's length field
};

// Writes the model's shared-string table as SST with CONTINUE records, split
// only where a reader can join the parts again, then EXTSST.
class THelperWriteSST : public TObject {
public:
  THelperWriteSST(TWbManager* manager, TXLSStream& stream);
  void Write();
  const THelperWriteExtSST& ExtSST() const { return FExtSST; }

private:
  TWbManager* FManager;
  TXLSStream& FStream;
  int FWritten = 0;
  int FTotal = 0;
  THelperWriteExtSST FExtSST;
};

class TBIFFWriter : public TBIFFWriterIntf {
public:
  explicit TBIFFWriter(TBIFFContainer& container);
  ~TBIFFWriter() override;

  void Write(TStream* stream) override;
  TSheetStream SheetStream(int index) override;

  // RK form of a number: false when there is none that decodes to exactly
  // the same double.
  static bool EncodeRK(double value, uint32_t& rk);
  // The file's XF index of a model cell format position.
  static uint16_t XFIndex(int modelIndex) { return BIFF_Utils::FileXF(modelIndex); }
  // The file's font index of a model font position.
  static uint16_t FontIndex(int modelIndex) { return modelIndex <= 0 ? 0 : static_cast<uint16_t>(modelIndex - 1); }

  // The style sheet a read of the empty-workbook template leaves: four Arial
  // fonts (and the placeholder of the font index the format leaves out), the
  // template's currency formats and its 21 cell formats. A new workbook takes
  // them before its first cell format is added, so that the file has the
  // style XFs and the default cell format XF 15 every reader expects.
  static void UseTemplateStyles(TWbManager& manager);

  // The BIFF position of the model font the format leaves out.
  static constexpr int PlaceholderFont = 5;

private:
  // Records
  void WriteBufferRecord(uint16_t id, int length);
  void WriteDataRecord(uint16_t id, int length, const void* data);
  void WriteWord(uint16_t id, uint16_t value);
  void WriteBoolean(uint16_t id, bool flag) { WriteWord(id, flag ? 1 : 0); }
  void WriteEmpty(uint16_t id) { FStream->WriteHeader(id, 0); }
  void WriteStoredRecord(const TBIFFRecord& record);
  // Every record of the list as it is, in its order.
  void WriteStoredRecords(const TBaseRecordStorage& records);

  // Globals
  void WriteGlobals();
  void WriteGlobalRecord(const TBIFFRecord& record, bool hasInterfaceHdr);
  void WriteWINDOW1();
  void WriteWRITEACCESS();
  void WriteFILEPASS();
  void WriteStyles();
  void WriteFONTs();
  void WriteFORMATs();
  void WriteXFs();
  // typeWord, when given, stands for the XF's type and protection word.
  void WriteXF(const TWbXF& xf, int typeWord = -1);
  void WriteSTYLEs();
  // Sorts the style block's kept records by the place each is written at.
  void PlaceStyleExtensions();
  // The style block's kept records of that place (see TStyleExtensions).
  void WriteStyleExtensions(int place);
  int ExtendedXF(uint16_t id, const std::vector<uint8_t>& data) const;
  bool AnyXFExtension() const;
  // A kept XFCRC or XFEXT, from the style block or the globals.
  void WriteXFExtension(uint16_t id, const std::vector<uint8_t>& data);
  void WritePALETTE();
  void WriteBOUNDSHEETs();
  // A custom view's workbook settings, naming the active sheet by its new tab
  // id; a view whose active sheet is gone is dropped, with its sheets' settings.
  void WriteUSERBVIEW(const TBIFFRecord& record);
  // The tab id (1 on) the sheet of that tab id in the file read has now, 0
  // when it is gone, or -1 when the file's TABID lists no sheet of that id.
  int NewTabId(int fileTabId) const;
  void WriteCustomViews(const TSheet& sheet);
  void WriteNames();
  void WriteSUPBOOKs(bool addSelfBook, int sheetCount);
  void WriteEXTERNSHEET(const std::vector<TBIFFExternRefs::TXti>& xti);
  void WriteNAME(const TWbDefinedName& name, const std::string& block);

  // Sheets
  void WriteSheet(int index);
  // A spooled sheet's substream, copied from the spool as it was written.
  void CopySpooledSheet(int index);
  void WriteChartSheet(int index);
  void WriteSheetRecord(const TBIFFRecord& record);
  void WriteSheetPassword();
  void WriteGUTS();
  void WriteWSBOOL();
  void WriteSETUP();
  void WriteDIMENSIONS();
  void WriteDEFAULTROWHEIGHT();
  void WriteWINDOW2();
  void WritePageBreaks();
  void WriteHeaderFooter();
  void WriteMargins();
  void WriteSheetObjects();
  void WritePANE(const TWbSheetView& view);
  void WriteSELECTIONs(const TWbSheetView& view);
  void WriteMERGEDCELLS();
  void WriteHLINKs();
  void WriteSheetProtection();
  void WriteTextRecord(uint16_t id, const std::string& text);
  const TWbSheetView& FirstView() const;

  // Cells
  void WriteCOLINFO();
  void WriteROWs();
  void WriteCells();
  bool AddBlank(uint16_t xf, int col);
  void FlushBlanks(int row);
  bool AddRK(uint32_t rk, uint16_t xf, int col);
  void FlushRKs(int row);
  // Writes the numbers and blanks gathered for the row, if any.
  void FlushGathered(int row);
  void WriteFormula(int row, int col, uint16_t xf, const TXLSCellItem& item);
  // block: the array formula's stored token block (size bytes), or null.
  void WriteARRAY(const TXLSFormulaHelper& h, const uint8_t* block, int size, int row, int col);
  void WriteTABLE(const TXLSFormulaHelper& h, int row, int col);
  void WriteSTRING(const std::u16string& text);
  // sstIndex: the shared string of a text result, or -1.
  void WriteCachedValue(int row, int col, uint16_t xf, const TXLSFormulaHelper& h, int sstIndex);

  // Text formulas become tokens as their cells are written; the encoder adds
  // the EXTERNSHEET entries they need, which go out with the globals, so each
  // one is encoded once before them. A text the encoder refuses goes out as
  // its cached value: such a cell's text result gets its shared string then.
  void EncodeTextFormulas();
  // The tokens of the defined names without tokens whose text is not one
  // sheet's area, into FNameTokens; the names the encoder refuses are told
  // about once.
  void EncodeTextNames();
  // One formula cell of EncodeTextFormulas: encoded when it is text, noted
  // when refused (or a member of a refused array formula).
  void NoteTextFormula(const TXLSCellMMU& cells, int sheet, int col, int row, const TXLSCellItem& item);
  // The tokens of a text formula, empty when the encoder refuses it (error
  // then holds why).
  std::string EncodeTextFormula(const std::string& text, int sheet, int col, int row, bool array, std::string& error);
  // The cell at (col,row) of the sheet being written whose text formula, or
  // whose array formula's text, the encoder refused; nullptr when none.
  struct TRefusedFormula {
    int SSTIndex = -1;
  };
  const TRefusedFormula* Refused(int col, int row) const;
  // The tokens the walk before the globals made for that cell of the sheet being
  // written, moved out; false when it made none.
  bool TakeEncoded(int col, int row, std::string& tokens);
  // The strings EncodeTextFormulas took from the shared strings go back.
  void ReleaseRefusedStrings();
  void WriteCellRecord(uint16_t id, int row, int col, uint16_t xf, const void* value, int size);
  // Room for one record (header written) in the gathered output; FlushOut
  // hands what was gathered to the stream.
  uint8_t* OutRecord(uint16_t id, int length);
  // The same without the check, within the room RoomForRow made.
  uint8_t* PutRecord(uint16_t id, int length);
  void RoomForRow();
  void FlushOut();

  uint16_t ColorIndex(const TWbColor& color, uint16_t automatic) const;

  TBIFFContainer& FContainer;
  TWbManager* FManager;
  std::vector<uint8_t> FBuffer;
  // The custom views dropped, by their GUID.
  std::vector<std::string> FDroppedViews;
  // Where the last sheet written put its cells' records in the stream;
  // FCellsEnd is 0 until they are written.
  std::size_t FCellsBegin = 0, FCellsEnd = 0;
  // The XF records written so far and the checksum of their data (XFCRC).
  int FXFCount = 0;
  uint32_t FXFChecksum = 0;
  // The style block's kept records by place, after the XFs first, then after
  // each STYLE record (PlaceStyleExtensions).
  std::vector<std::vector<const TStyleExtensions::TItem*>> FStyleExtensionsAt;
  // Whether an XFEXT is written, found once a save (-1 until then).
  int FAnyXFExtension = -1;
  std::unique_ptr<TXLSStream> FStream;
  TBoundsheetList FBoundsheets;
  // Each model worksheet's position in the sheet directory, which counts the
  // chart sheets; names and sheet references address sheets by it.
  std::vector<int> FFileTabs;
  int FileTab(int sheet) const {
    return sheet >= 0 && sheet < static_cast<int>(FFileTabs.size()) ? FFileTabs[static_cast<std::size_t>(sheet)] : sheet;
  }
  int FCurrentSheet = -1;
  TWbDataWorksheet* FWorksheet = nullptr;
  int FSheetLastCol = 0;
  // Text formulas of the sheet being written that went out as their values,
  // and why the first of them did.
  int FFormulasAsValues = 0;
  std::string FFirstRefusal;
  // Per sheet, the cells EncodeTextFormulas found refused, by RefusedKey.
  std::vector<std::unordered_map<uint32_t, TRefusedFormula>> FRefused;
  // Per sheet, the tokens EncodeTextFormulas made for the text formulas it
  // took, by RefusedKey; each is handed over once, when its cell is written.
  std::vector<std::unordered_map<uint32_t, std::string>> FEncoded;
  std::vector<std::string> FRefusalReasons;
  std::vector<int> FRefusedStrings;
  // Per defined name, the block EncodeTextNames made of its text (empty for the others).
  std::vector<std::string> FNameTokens;
  std::unique_ptr<TBIFFFormulaContext> FFormulaContext;
  static uint32_t RefusedKey(int col, int row) { return static_cast<uint32_t>(row) << 8 | static_cast<uint32_t>(col & 0xFF); }
  std::vector<uint8_t> FOut;
  std::size_t FOutUsed = 0;

  // Consecutive blanks of one row.
  std::array<uint16_t, 256> FBlanks{};
  int FBlankFirst = -1, FBlankLast = -1;
  // Consecutive RK numbers of one row.
  struct TRKEntry {
    uint16_t XF;
    uint32_t RK;
  };
  std::array<TRKEntry, 256> FRKs{};
  int FRKFirst = -1, FRKLast = -1;
};
