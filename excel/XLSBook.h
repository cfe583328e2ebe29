#pragma once
// The spreadsheet component: one workbook in memory and the file formats it is
// read from and written to. The form of the held workbook (XLS while a BIFF
// container exists, XLSX otherwise) decides how it is written.
#include <functional>
#include <memory>
#include <string>

#include "WbManager.h"
#include "WbModel.h"
#include "XLSUtils.h"
#include "XLSWorkbook.h"

class TBIFFContainer;
class TXLSRowsAhead;

// The XLSX reader and writer and the empty XLS workbook, as the format
// libraries provide them. A missing one makes the operation that needs it
// fail with a clear error.
struct TXLSBookFormats {
  // Reads an XLSX package from the stream into the emptied model.
  std::function<void(TWbManager& manager, TStream& stream)> ReadXLSX;
  // Writes the model as an XLSX package into the stream.
  std::function<void(TWbManager& manager, TXLSFormulaHandler* formulas, TStream& stream)> WriteXLSX;
  // Writes the model as an XLSX package into a new file beside the target and
  // renames it over the target once complete, joining the rows written ahead
  // (may be nullptr).
  std::function<void(TWbManager& manager, TXLSFormulaHandler* formulas, const std::string& fileName,
                     TXLSRowsAhead* rowsAhead)>
      WriteXLSXFile;
  // The BIFF stream of the empty workbook every new XLS workbook starts from.
  std::function<std::string()> XLSTemplate;
};
// Filled by RegisterExcelClasses() (UExcelRegistration.h) from the
// composition root; tests may replace entries.
TXLSBookFormats& XLSBookFormats();

// The model's optional sub-objects as this component creates them.
class TXLSClassFactoryImpl : public TXLSBaseClassFactory {
public:
  explicit TXLSClassFactoryImpl(TObject* owner) : FOwner(owner) {}
  TObject* Owner() const { return FOwner; }
  // Besides the model's own kinds, the autofilter (for the given worksheet)
  // with its columns, and the sheet's drawing (TXLSSheetDrawing).
  std::unique_ptr<TObject> CreateObject(int kind, TObject* owner) override;

private:
  TObject* FOwner;
};

class TXLSBook : public TXLSWorkbook {
public:
  TXLSBook();
  ~TXLSBook() override;

  // Empties the workbook and adds n sheets (n limited to 0 .. 255); frees the
  // BIFF container, so the workbook is in XLSX form afterwards.
  void ClearSheets(int n);

  TExcelVersion Version() const;
  // xvExcel97 switches to XLS form, starting from the empty XLS workbook (data
  // held before is discarded, with warning 6003); any other value to XLSX form.
  void SetVersion(TExcelVersion version);

  std::string ComponentVersion() const { return "5.20.46"; }
  const std::string& Filename() const { return FFilename; }
  void SetFilename(const std::string& name) { FFilename = name; }
  // Kept by the model: its readers hand the cells they read to OnReadCell
  // instead of the sheets, its writers take the served sheet's cells from
  // OnWriteCell.
  bool DirectRead() const { return FModel.Manager.DirectRead; }
  void SetDirectRead(bool value) { FModel.Manager.DirectRead = value; }
  bool DirectWrite() const { return FModel.Manager.DirectWrite; }
  void SetDirectWrite(bool value) { FModel.Manager.DirectWrite = value; }
  // Asked for the password of an encrypted XLS file while it is read; without
  // it only the default password is tried.
  const TWbManager::TPasswordEvent& OnPassword() const { return FModel.Manager.OnPassword; }
  void SetOnPassword(TWbManager::TPasswordEvent event) { FModel.Manager.OnPassword = std::move(event); }
  // Held by the formula handler for the functions it does not know.
  TXLSUserFunctionEvent OnUserFunction() { return FormulaHandler().OnUserFunction; }
  void SetOnUserFunction(TXLSUserFunctionEvent event) { FormulaHandler().OnUserFunction = std::move(event); }
  // There is no formula evaluator to call it: it stays unassigned.
  TXLSUserFunctionEvent OnFunction() const { return {}; }
  void SetOnFunction(TXLSUserFunctionEvent) {}
  // Rows of its sheets written ahead while an export filled them, joined
  // into the sheets' parts when the workbook is written as XLSX.
  TXLSRowsAhead* RowsAhead = nullptr;
  TXLSErrorManager& Errors() { return FModel.Errors; }
  TWbManager& Model() { return FModel.Manager; }
  TBIFFContainer* Biff() const;

  void Read() { ReadFromFile(FFilename); }
  void Write() { WriteToFile(FFilename); }
  // ".xls"/".xlm" (any case) are read as BIFF; any other file as XLSX when it
  // is a ZIP archive and as BIFF otherwise. A file that is no workbook
  // (RefuseNonWorkbook) is refused before it is read.
  void ReadFromFile(const std::string& fileName);
  // Raises, naming the file, unless it begins as a workbook the readers
  // take: a ZIP package (XLSX), a compound file, or an XLS stream of its own
  // whose first record is a BOF of any BIFF version; or unless it cannot be
  // opened (a FIFO is refused as no regular file). Only its first bytes are
  // read; an empty file is no workbook either.
  static void RefuseNonWorkbook(const std::string& fileName);
  void ReadFromStream(TStream& stream, bool checkSignature);
  void ReadBiffStream(TStream& stream);
  // The file is replaced only once the new one is complete: a failed write
  // leaves the previous file as it was.
  void WriteToFile(const std::string& fileName);
  void WriteToStream(TStream& stream);

  // In XLS form: the sheet's cells leave memory for a spool file, from which
  // the save copies the sheet as written (see TBIFFContainer::SpoolSheet);
  // false when the sheet stays in memory. The sheet's cells are not to be
  // changed until UnspoolSheet.
  bool SpoolSheet(int index);
  bool IsSheetSpooled(int index) const;
  // A spooled sheet's cells back in memory, to be changed again; false for
  // a sheet not spooled.
  bool UnspoolSheet(int index);

  // In XLS form: the picture's image joins the workbook's picture store and
  // the sheet's drawing a picture shape with its name and anchor; the sheet's
  // drawing then shows it. An index outside the sheets or an image the store
  // cannot hold raises and changes nothing. A spooled sheet is read back
  // first. In XLSX form: nothing, false.
  bool AddBiffPicture(const TXLSPicture& picture, int sheetIndex) override;

private:
  void AfterLoad();
  // Each sheet's pictures from the BIFF picture store, by the sheet's drawing.
  void LoadBiffPictures();
  // Each sheet's cell notes as plain-text comments of its comment list.
  void LoadBiffNotes();
  TBIFFContainer& NewBiffContainer();
  void PrepareXLSXWrite();
  void LoadXLSTemplate();

  TWbModel FModel;
  std::string FFilename;
};
