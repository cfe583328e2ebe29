#pragma once
// The XLS side of one workbook: everything the BIFF form needs beyond the
// workbook model (the globals record storage, the BIFF sheet list, the kept
// STYLE records, the other elements of a read compound file, the formula
// bookkeeping), the version to write and the maximum record size, and the
// load and save operations that run the BIFF reader and writer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BIFF_Charts.h"
#include "BIFF_Drawing.h"
#include "BIFF_ExternRefs.h"
#include "BIFF_FormulaHandler.h"
#include "BIFF_RecordStorage.h"
#include "BIFF_SheetData.h"
#include "UObject.h"
#include "WbUtils.h"
#include "XLSServices.h"

class TBIFFContainer;
class TSpoolFile;
class TExtraObjects;
class TStream;
class TXLSVBAHolder;
class TWbManager;

// The BIFF reader as the container runs it; one per load.
class TBIFFReaderIntf {
public:
  virtual ~TBIFFReaderIntf() = default;
  // Reads the whole workbook from the stream, or from the container's file
  // name when stream is nullptr.
  virtual void Read(TStream* stream) = 0;
  // The container's reader option, handed over before Read.
  bool Option = false;
};

// A worksheet's substream (BOF to EOF) written alone, and where in it the
// records of its cells lie, its ROW records first: [CellsBegin, CellsEnd),
// empty when the cells were not written.
struct TSheetStream {
  std::string Bytes;
  std::size_t CellsBegin = 0;
  std::size_t CellsEnd = 0;
};

// The BIFF8 writer as the container runs it; one per save.
class TBIFFWriterIntf {
public:
  virtual ~TBIFFWriterIntf() = default;
  // Writes the workbook to the stream, or to the container's file name when
  // stream is nullptr.
  virtual void Write(TStream* stream) = 0;
  // The substream of the worksheet at that index, as Write would write it;
  // empty bytes when the writer cannot give it alone.
  virtual TSheetStream SheetStream(int index) {
    (void)index;
    return {};
  }
};

// Filled by RegisterXLS() (XLSRegistration.h) from the composition root, so
// that the container does not depend on the reader and the writer.
struct TBIFFServices {
  std::function<std::unique_ptr<TBIFFReaderIntf>(TBIFFContainer& container)> CreateReader;
  std::function<std::unique_ptr<TBIFFWriterIntf>(TBIFFContainer& container)> CreateWriter;
};
TBIFFServices& BIFFServices();

// The STYLE records of the read file as their raw data, in file order.
class TStyles : public TObject {
public:
  // Keeps one STYLE record's data. Its size comes from its content: 4 bytes
  // for a built-in style, 4 plus the name for a user-defined one; never more
  // than the record holds.
  void Add(const uint8_t* data, int length);
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::vector<uint8_t>& GetItems(int index) const;
  void Clear() { FItems.clear(); }

private:
  std::vector<std::vector<uint8_t>> FItems;
};

// Records of Excel 2007 and later inside the style block, which the writer
// builds anew from the model: kept as read with the place they stood at,
// after the XF records (XFCRC, XFEXT, DXF) or after one STYLE record (its
// STYLEEXT; the table styles after the last one). An XFEXT names its XF by
// index, and XFCRC holds the count and a checksum of the XF records, so the
// writer sets both for the XF records it writes.
class TStyleExtensions : public TObject {
public:
  // Where a record stood: after the XF records, or after the STYLE record of
  // that index in the container's style list.
  static constexpr int AfterXFs = -1;
  struct TItem {
    int Place;
    uint16_t Id;
    std::vector<uint8_t> Data;
  };
  void Add(int place, uint16_t id, const uint8_t* data, int length) {
    FItems.push_back({place, id, std::vector<uint8_t>(data, data + length)});
  }
  const std::vector<TItem>& Items() const { return FItems; }
  void Clear() { FItems.clear(); }

private:
  std::vector<TItem> FItems;
};

class TBIFFContainer : public TBIFFContainerIntf {
public:
  using TProgressEvent = std::function<void(TObject* sender, int percent)>;

  // Copies the default palette into the model's palette and starts with one
  // worksheet and version 6 (BIFF8).
  explicit TBIFFContainer(TWbManager* manager);
  ~TBIFFContainer() override;
  TBIFFContainer(const TBIFFContainer&) = delete;
  TBIFFContainer& operator=(const TBIFFContainer&) = delete;

  // Back to the state after creation: default records, one worksheet, nothing
  // kept of a read file.
  void Clear();
  void SetVersion(TExcelVersion version);
  TExcelVersion Version() const { return FVersion; }
  TExcelVersion VersionRead() const { return FVersionRead; }
  // 2080 bytes below BIFF8, 8224 from BIFF8 on.
  int MaxRecordSize() const { return FMaxRecordSize; }
  void SetFilename(const std::string& name) { FFileName = name; }
  const std::string& Filename() const { return FFileName; }

  void LoadFromFile();
  void LoadFromStream(TStream* stream);
  void SaveToFile();
  void SaveToStream(TStream* stream);

  // Keeping VBA creates the holder of the VBA project; not keeping it frees it.
  void SetKeepVBA(bool keep);
  // The holder of the VBA project; nullptr unless VBA is kept.
  TXLSVBAHolder* VBAHolder() const { return FVBAHolder.get(); }

  TSheets& Sheets() { return *FSheets; }
  TRecordStorageGlobals& Globals() { return FGlobals; }
  TStyles& Styles() { return FStyles; }
  TStyleExtensions& StyleExtensions() { return FStyleExtensions; }
  // The external references of the read file; shifted as sheets come and go.
  TBIFFExternRefs& ExternRefs() { return FExternRefs; }
  TFormulaHandler& FormulaHandler() { return *FFormulaHandler; }
  TExtraObjects* ExtraObjects() { return FExtraObjects.get(); }
  // The drawing group (picture store) and the chart sheets of the read file.
  TDrawingGroup& DrawingGroup() { return FDrawingGroup; }
  TChartSheets& ChartSheets() { return FChartSheets; }
  TWbManager* Manager() const { return FManager; }
  // Places a picture on the worksheet at that index: its image joins the
  // picture store, the sheet's drawing gets a picture shape. A bad index, an
  // image the store cannot hold or a drawing that cannot take it raise and
  // change nothing.
  void AddPicture(int sheetIndex, const TBiffNewPicture& picture);

  // Writes the worksheet's substream ahead into the spool file (made beside
  // the container's file on first use) and empties its cells out of memory;
  // the save then copies the substream as it was written. The strings and
  // formats the cells used keep their references, so the shared strings and
  // the cell formats are written as if the cells were still there. Only for
  // a worksheet whose substream nothing but its cells' own changes could
  // alter before the save: no formula cells (their tokens follow sheets and
  // names as they move), no validation or conditional format naming a
  // defined name (the same), no drawing, no custom views; and whose rows and
  // cells their records give back as they are. False, with nothing changed,
  // for any other sheet, for one spooled already, and without a file name.
  // The caller no longer changes the cells of a spooled sheet.
  bool SpoolSheet(int index);
  // The spooled sheet's cells read back from its substream into memory, as
  // they were before it was spooled; false for a sheet not spooled. Raises,
  // naming the spool file and with the sheet left spooled, when the records
  // of its cells there are not all ones its cells are written as.
  bool UnspoolSheet(int index);
  // The spooled substream of the sheet, handed to the sink in pieces.
  void ReadSpooled(const TSheet& sheet, const std::function<void(std::string_view)>& sink) const;

  // What the workbook model calls to keep the sheet list in step.
  // Appends a sheet and tells the formula bookkeeping its index.
  TSheet* AddSheet(uint8_t flag) override;
  TSheet* InsertSheet(int index) override;
  void DeleteSheet(int index, bool addWhenEmpty) override;
  TSheet* GetSheet(int index) override { return FSheets->GetSheet(index); }

  // True after creation and clearing, False as soon as a read starts; while
  // it is set the writer writes the template's STYLE records.
  bool NoFileRead = true;
  // The writer writes OBPROJ and stores the VBA project.
  bool SaveVBA = true;
  // Set by the reader for an encrypted file; the writer then encrypts.
  std::string PasswordToOpen;
  // The reader stops between records when it is set.
  bool Abort = false;
  bool ReaderOption = false;
  // The FILESHARING data of the read file, kept as read.
  std::vector<uint8_t> FileSharing;
  std::function<void()> OnAfterRead;
  TProgressEvent OnProgress;

private:
  void SheetIndexByName(const std::string& name, int& index, int& count) const;
  void ShiftNameScopes(int index, int delta);
  // Name references in every kept formula follow the names to their new
  // places (see RenumberNameTokens).
  void RenumberNameReferences(const std::vector<uint16_t>& newIndex);
  std::string SheetNameByIndex(int request, int index) const;

  TWbManager* FManager;
  std::string FFileName;
  TExcelVersion FVersion = xvExcel97;
  TExcelVersion FVersionRead = xvNone;
  int FMaxRecordSize = 8224;
  std::unique_ptr<TXLSVBAHolder> FVBAHolder;
  std::unique_ptr<TFormulaHandler> FFormulaHandler;
  TStyles FStyles;
  TStyleExtensions FStyleExtensions;
  TBIFFExternRefs FExternRefs;
  TRecordStorageGlobals FGlobals;
  std::unique_ptr<TExtraObjects> FExtraObjects;
  std::unique_ptr<TSheets> FSheets;
  TDrawingGroup FDrawingGroup;
  TChartSheets FChartSheets;
  // The substreams of the spooled sheets; made with the first one.
  std::unique_ptr<TSpoolFile> FSpool;
  // Where the last sheet was deleted and its directory position: a sheet
  // inserted right there (a sheet replaced) takes its place among the chart sheets.
  int FDeletedAt = -1;
  int FDeletedSheetIndex = 0;
};
