#pragma once
// Writes the whole in-memory workbook as an XLSX package. The parts are made
// in a fixed order through the package container; the small parts are filled
// into the schema objects and stored whole, the worksheets and the shared
// strings are streamed: rows, cells and strings are asked for one at a time
// while their XML goes straight into the deflating ZIP entry.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "WbManager.h"
#include "XLSServices.h"

class TXbStreamOutput;

class TCT_Border;
class TCT_CellAlignment;
class TCT_CellProtection;
class TCT_Color;
class TCT_Fill;
class TCT_Font;
class TCT_Hyperlink;
class TCT_MergeCell;
class TCT_RPrElt;
class TCT_Rst;
class TCT_Stylesheet;
class TCT_Xf;
class TOPCItem;
class TOPC_XLSX;
class TWbBorder;
class TWbCellAlignment;
class TWbFileData;
class TWbFill;
class TWbFont;
class TWbPageSetup;
class TWbXF;
class TXPGDocXLSX;
struct TWbColor;
struct TWbFontRun;

class TXLSRowsAhead;

class TXLSWriteXLSX : public TObject {
public:
  // The formula handler turns compiled tokens back into text; nullptr when
  // every formula of the model is text.
  TXLSWriteXLSX(TWbManager* manager, TXLSFormulaHandler* formulas);
  ~TXLSWriteXLSX() override;
  TXLSWriteXLSX(const TXLSWriteXLSX&) = delete;
  TXLSWriteXLSX& operator=(const TXLSWriteXLSX&) = delete;

  // The complete package into the stream.
  void Write(TStream& stream);
  // The package into a new file beside the target, renamed over the target
  // once complete: a failed write leaves the previous file as it was.
  void WriteFile(const std::string& fileName);

  // The workbook part is typed macro-enabled, as a .xlsm package needs.
  bool MacroEnabled = false;
  // Rows of the sheets written ahead while the workbook was filled, joined
  // into their sheets' parts; nullptr when none were.
  TXLSRowsAhead* RowsAhead = nullptr;

  // Called with the stream each time a package has been written whole. The
  // program leaves it empty; the tests look at every package they make.
  static inline std::function<void(TStream& stream)> PackageWritten;

  // Style conversions shared by the styles, the sheets and the rich texts.
  static void ConvertColor(const TWbColor& color, TCT_Color& target);
  static void ConvertFont(const TWbFont& font, TCT_Font& target);
  static void ConvertRunFont(const TWbFont& font, TCT_RPrElt& target);
  static void ConvertFill(const TWbFill& fill, TCT_Fill& target);
  static void ConvertBorder(const TWbBorder& border, TCT_Border& target);
  static void ConvertAlignment(const TWbCellAlignment& alignment, TCT_CellAlignment& target);
  static void ConvertProtection(uint8_t protection, TCT_CellProtection& target);
  // A text with font runs as plain t or as r runs.
  static void WriteRichText(const std::string& text, const TWbFontRun* runs, int runCount, TCT_Rst& target);

  // The namespace list of the next part's root: main, and with
  // relationships the r prefix.
  void SetMainNamespaces(bool relationships);
  // Stores the root of the binding document's given class as the part.
  void StorePart(TOPCItem* item, std::string_view className);
  // Writes a part assembled in memory by save (a document saving itself into
  // the output); the caller closes the item.
  void WriteSavedPart(TOPCItem* item, const std::function<void(TXbStreamOutput&)>& save);
  // The authors of the comments parts written so far in this write, in the
  // order they were first met.
  std::vector<std::string>& CommentAuthors() { return FCommentAuthors; }

  TWbManager& Manager() { return *FManager; }
  TXLSFormulaHandler* FormulaHandler() const { return FFormulas; }
  TXPGDocXLSX& Doc() { return *FDoc; }
  TOPC_XLSX& Package();
  // A new comments part under the sheet part, numbered by the package's
  // count as the other new parts are.
  TOPCItem* AddCommentsPart(TOPCItem* sheetPart);

private:
  // The binding document with the merged-cell and hyperlink providers attached.
  void NewDoc();
  void WriteDocPropsApp();
  // The style sheet part, one piece of it after the other.
  void WriteStyles();
  void WriteNumberFormats(TCT_Stylesheet& root);
  void WriteFonts(TCT_Stylesheet& root);
  void WriteFills(TCT_Stylesheet& root);
  void WriteBorders(TCT_Stylesheet& root);
  // The cell style formats, then the cell formats.
  void WriteXFs(TCT_Stylesheet& root);
  void WriteCellStyles(TCT_Stylesheet& root);
  void WriteDXFs(TCT_Stylesheet& root);
  void WriteTableStyles(TCT_Stylesheet& root);
  // The indexed and most recently used colours.
  void WriteStyleColors(TCT_Stylesheet& root);
  void ConvertXF(const TWbXF* xf, TCT_Xf& target);
  void WriteWorksheet(int index);
  void WriteChartsheet(int index);
  void WritePivotTables(int index);
  // The drawing part of the pictures the program placed on the sheet, with
  // their images; its relationship Id, empty when the sheet has none.
  std::string WriteDrawing();
  // The sheet's VML drawing with one shape per comment; its relationship Id,
  // empty when the sheet has neither a VML drawing nor comments.
  std::string WriteVmlDrawing();
  // The sheet's tables as table parts (with their query tables); the Ids of
  // their relationships in table order.
  std::vector<std::string> WriteTables();
  // A part named by the pattern ("../folder/name%d.xml") with the counter's
  // next number that no part of the package has yet; with anyExtension, that
  // no kept part has with any extension.
  TOPCItem* AddNumberedPart(TOPCItem* parent, const char* relType, const char* contentType, const std::string& pattern,
                            int& counter, bool anyExtension = false);
  // The page setup's kept printer settings as a part of the current sheet;
  // its relationship Id, empty when there are none.
  std::string StorePrinterSettings(const TWbPageSetup& setup);
  void WriteSST();
  void WriteWorkbook();
  void WritePivotCaches();
  // The connections part, when the model holds a connections document.
  void WriteConnections();
  // One external-link part per link of the model, each named in the
  // workbook part's external references.
  void WriteExternalLinks();
  TOPCItem* WriteExternalLink(int index);

  void MergedCellProvider(TCT_MergeCell* item, bool& more);
  void HyperlinkProvider(TCT_Hyperlink* item, bool& more);

  TWbManager* FManager;
  TXLSFormulaHandler* FFormulas;
  TWbFileData* FFileData = nullptr;
  std::unique_ptr<TXPGDocXLSX> FDoc;
  TWbDataWorksheet* FCurrentSheet = nullptr;
  TOPCItem* FCurrentSheetPart = nullptr;
  int FMergedCounter = 0;
  int FHyperlinkCounter = 0;
  int FItemCounter = 0;
  int FItemLimit = 0;
  std::vector<std::string> FCommentAuthors;
  int FTableCounter = 0;
  int FVmlCounter = 0;
  int FCommentsCounter = 0;
  int FQueryTableCounter = 0;
  int FDrawingCounter = 0;
  int FImageCounter = 0;
};

// SpreadsheetML namespaces the parts declare.
namespace XLSXNamespace {
inline constexpr const char* Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* Relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
} // namespace XLSXNamespace
