#pragma once
// Reads an XLSX package whole into the workbook model: styles, shared
// strings, the workbook part, every worksheet and chartsheet. What no model
// object takes stays with the package data as kept parts and is written back.
// Rows, cells, columns, merged areas, hyperlinks, shared strings and defined
// names are streamed: one reused object each, whatever the size of the part.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "WbManager.h"
#include "XLSServices.h"

class TCT_Border;
class TWbFontFinder;
class TCT_CellAlignment;
class TCT_CellProtection;
class TCT_Cell;
class TCT_Col;
class TCT_Color;
class TCT_DefinedName;
class TCT_Fill;
class TCT_Font;
class TCT_Hyperlink;
class TCT_MergeCell;
class TCT_PageSetup;
class TCT_RPrElt;
class TCT_Row;
class TCT_Rst;
class TCT_Worksheet;
class TCT_Chartsheet;
class TCT_Stylesheet;
class TCT_Xf;
class TWbBorder;
class TWbCellAlignment;
class TWbFileData;
class TWbFill;
class TWbFont;
class TWbPageSetup;
class TWbXF;
class TWbXFs;
class TXPGDocXLSX;
class TXbReadBudget;
class TXbPErrors;
struct TWbColor;
struct TWbFontRun;

// One shared formula of the sheet being read: its index in the sheet's cell
// store, which keeps its text, master and area.
class TXLSSharedFormula : public TObject {
public:
  int Index = -1;
};

// Shared formulas by their shared index; positions without a master are empty.
class TXLSSharedFormulaList : public TObject {
public:
  // The master goes to its own index, whatever order the masters come in.
  TXLSSharedFormula* Add(int si);
  // nullptr when the index has no master.
  TXLSSharedFormula* GetItems(int si) const;
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  std::vector<std::unique_ptr<TXLSSharedFormula>> FItems;
};

class TXLSReadXLSX : public TObject {
public:
  // The bound on the shared strings of a package of fileSize bytes.
  static constexpr int64_t MinSharedStringsCap = 1 << 16;
  static constexpr int64_t SharedStringsPerFileByte = 2;
  static int64_t SharedStringsCap(int64_t fileSize);
  // The bound on the elements kept as read (extension entries, differential
  // formats, parts kept as trees) across the parts of a package of fileSize
  // bytes: the same as the shared strings', for the same reason.
  static int64_t KeptElementsCap(int64_t fileSize) { return SharedStringsCap(fileSize); }
  // The bound on the bytes of memory what the read builds and keeps takes.
  static constexpr int64_t MinReadBytesCap = int64_t{128} << 20;
  static constexpr int64_t ReadBytesPerFileByte = 64;
  static int64_t ReadBytesCap(int64_t fileSize);
  // What the model's entries cost beside their schema objects, and a shared
  // string beside its characters (measured: bench/ReadBudgetBench.cpp).
  static constexpr int64_t ModelNumberFormatBytes = 96;
  static constexpr int64_t ModelCellStyleBytes = 80;
  static constexpr int64_t SharedStringBytes = 80;

  // The formula handler is not used: formulas are kept as text.
  TXLSReadXLSX(TWbManager* manager, TXLSFormulaHandler* formulaHandler = nullptr);
  ~TXLSReadXLSX() override;
  TXLSReadXLSX(const TXLSReadXLSX&) = delete;
  TXLSReadXLSX& operator=(const TXLSReadXLSX&) = delete;

  // The stream holds the ZIP package from its position. On failure the
  // package is closed and what it held is freed before the error goes on.
  void Read(TStream& stream);
  // The budget of the last read (nullptr before one): what it took of it.
  const TXbReadBudget* Budget() const { return FBudget.get(); }

  // Element converters shared by the styles and the sheet readers.
  static TWbColor ReadColor(const TCT_Color& color, const TWbPalette& palette);
  void ReadFont(const TCT_Font& source, TWbFont& font) const;
  void ReadFill(const TCT_Fill& source, TWbFill& fill) const;
  void ReadBorder(const TCT_Border& source, TWbBorder& border) const;
  static void ReadAlignment(const TCT_CellAlignment& source, TWbCellAlignment& alignment);
  static uint8_t ReadProtection(const TCT_CellProtection& source);
  // Text and font runs of a rich text; a run whose font the styles part does
  // not hold adds that font.
  void ReadRichText(const TCT_Rst& source, std::string& text, std::vector<TWbFontRun>& runs);

  TWbManager& Manager() { return *FManager; }

private:
  friend class TXLSReadXLSXSheet;
  void XmlError(TXbPErrors& sender);
  std::unique_ptr<TXPGDocXLSX> NewDoc();
  void ReadStyles();
  void ReadXF(const TCT_Xf& source, TWbXF& xf);
  void ReadCellStyles(const TCT_Stylesheet& styles);
  // The differential formats, in file order: their positions are the dxfIds.
  void ReadDXFs(const TCT_Stylesheet& styles);
  void ReadTableStyles(const TCT_Stylesheet& styles);
  // The indexed colours (the palette) and the recently used colours.
  void ReadStyleColors(const TCT_Stylesheet& styles);
  void ReadSST();
  void ReadConnections();
  void ReadWorkbook();
  void ReadDefinedName(TCT_DefinedName& name);
  // The external-link part of that workbook relationship, as the next link.
  void ReadExternalLink(const std::string& id);
  void ReadSheets();
  void CheckSheetParts();
  void ReadWorksheet(const std::string& id);
  void ReadChartsheet(const std::string& id);
  // The names of the kept table parts of every worksheet.
  void ReadTableNames();
  void ReadWorksheetSettings(TCT_Worksheet& ws);
  // The setup with the printer settings it names.
  void ReadPageSetup(const TCT_PageSetup& source, TWbPageSetup& target);
  void ReadPivotTables();
  // The images of the sheet's drawing into the workbook's graphics; the
  // drawing part itself, with its images, stays a kept part.
  void ReadDrawing(const std::string& id);
  // The sheet's VML drawing into its model; false when it stays a kept part
  // (it has parts of its own, or is no XML this reader takes).
  bool ReadVmlDrawing(const std::string& id);
  // The worksheet's comments part into its comments, which take their shapes
  // out of the VML drawing.
  void ReadComments(const std::string& id);
  // The table part into the sheet's tables; false when it stays a kept part
  // (it has parts of its own other than its query table, or does not parse).
  bool ReadTable(const std::string& id);
  TWbFont* ReadRunFont(const TCT_RPrElt& source);
  // The bytes of a part as they come, gathered in a block taken from the
  // read's budget as it grows: the size its entry's header declares is not
  // looked at. The second form gathers them in a memory stream.
  std::vector<uint8_t> ReadByteVector(TStream& source);
  std::unique_ptr<TStream> ReadBytes(TStream& source);

  void ReadCell(TCT_Cell& cell);
  void ReadCellAt(TCT_Cell& cell, int col, int row, int xf);
  void ReadRow(TCT_Row& row);
  void ReadCol(TCT_Col& col);
  void ReadMergeCell(TCT_MergeCell& cell);
  void ReadHyperlink(TCT_Hyperlink& link);
  void ReadFormulaCell(TCT_Cell& cell, int col, int row, int xf);
  void TakeFormulaResult(TCT_Cell& cell);
  int CheckXF(int xf);
  // A style index past its list (other producers write one past the end)
  // reads as the default item 0; each such index is told once as a warning.
  int StyleIndex(int index, int count, const char* what);

  TWbManager* FManager;
  TWbFileData* FFileData = nullptr;
  TXLSSharedFormulaList FSharedFormulas;
  struct TArrayArea {
    TXLSCellArea Area;
    int Col, Row;
    bool DataTable;
  };
  std::vector<TArrayArea> FArrayAreas;
  TWbDataWorksheet* FWorksheet = nullptr;
  // The current sheet's VML drawing stays a kept part, and so its comments.
  bool FVmlKept = false;
  // The position the next cell without r and the next row without r take.
  int FNextCol = 0;
  int FRow = -1;
  int FNextRow = 0;
  bool FRowTouched = false;
  TCT_Row* FRowObject = nullptr;
  bool FDate1904 = false;
  // What the package being read has built and kept so far, against its
  // bounds (see SharedStringsCap, ReadBytesCap).
  std::unique_ptr<TXbReadBudget> FBudget;
  std::set<std::pair<std::string, int>> FStyleIndexWarnings;
  // The fonts text runs name, found through an index (made at the first run).
  std::unique_ptr<TWbFontFinder> FRunFonts;
};
