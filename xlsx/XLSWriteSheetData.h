#pragma once
// Hands the rows, cells and columns of one worksheet to the binding while it
// writes the sheet part: straight from the cell store in row-major order, one
// reused row and cell object, no allocation per cell.
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "UObject.h"

class TCT_Cell;
class TCT_CellFormula;
class TCT_Col;
class TCT_Comment;
class TOPCItem;
class TCT_Row;
class TCT_SheetData;
class TWbDataWorksheet;
class TXLSCellMMU;
class TXLSFormulaHelper;
class TXLSWriteXLSX;

class TXLSWriteSheetData : public TObject {
public:
  TXLSWriteSheetData(TXLSWriteXLSX* writer, TCT_SheetData* sheetData, TWbDataWorksheet* sheet);
  // Rows and cells of a cell store that belongs to no sheet (a copy of some
  // of a sheet's rows): only the row and cell providers serve.
  TXLSWriteSheetData(TXLSWriteXLSX* writer, TCT_SheetData* sheetData, TXLSCellMMU& cells);

  // Resets the column counter and attaches the row and cell providers. Rows
  // before firstRow are not handed out; beforeRows runs at the first request
  // for a row, when the part's markup has reached the sheet's rows (rows
  // written ahead are joined there).
  void AttachProviders(int firstRow = 0, std::function<void()> beforeRows = {});
  // The providers of the rows in [firstRow, endRow) of the cell store alone.
  void AttachRowRange(int firstRow, int endRow);

  void RowProvider(TCT_Row& row, bool& more);
  void CellProvider(TCT_Cell& cell, bool& more);
  void ColumnProvider(TCT_Col& col, bool& more);
  void CommentProvider(TCT_Comment& comment, bool& more);
  // Rows and cells of the model's write-cell event (direct write): the event
  // is called for each cell of its area in row-major order and gives the
  // cell's value, or none for an empty cell; a cell at the place of the one
  // before (or before it) raises error 1005.
  void EventRowProvider(TCT_Row& row, bool& more);
  void EventCellProvider(TCT_Cell& cell, bool& more);
  // Whether the sheet's rows and cells come from the write-cell event.
  bool DirectWrite() const;

  // The sheet's comments part ("../comments<n>.xml") under the sheet
  // part. The authors go into the writer's list, which runs on from one
  // sheet to the next; each comment points at its author's place there.
  void WriteComments(TOPCItem* sheetPart);
  // Tells once, after the sheet's cells are written, how many formulas went
  // out as their values because their tokens could not be read.
  void ReportFormulasAsValues();

private:
  void WriteFormula(TCT_Cell& cell);
  // A member of a shared formula the store holds (h as loaded without its text).
  void WriteSharedFormula(TCT_CellFormula& f, const TXLSFormulaHelper& h);
  void WriteEventValue(TCT_Cell& cell);
  // Calls the event for the next cells of the row until one has a value;
  // false at the row's end.
  bool NextEventCell();

  TXLSWriteXLSX* FWriter;
  TCT_SheetData* FSheetData;
  TWbDataWorksheet* FSheet;
  TXLSCellMMU* FCells;
  int FColumnCounter = 0;
  int FEndRow = INT_MAX;
  std::function<void()> FBeforeRows;
  int FCommentCounter = 0;
  int FEventRow = -1; // the row the event's cells are written into
  bool FEventCellPending = false; // the event cell holds the row's first cell
  // Per comment of the sheet, its author's place in the writer's list.
  std::vector<int> FCommentAuthorIds;
  int FFormulasAsValues = 0;
  // Per shared formula of the store, the si its master was written with;
  // -1 while it was not.
  std::vector<int> FSharedIndexes;
  int FNextSharedIndex = 0;
  std::string FFirstFormulaAsValue;
};

// Writers of the cell texts into a caller's buffer, shared with the tests.
namespace XLSXCellText {
// "A1" .. "XFD1048576" without a terminating zero; answers the length.
int CellRef(int col, int row, char* buffer);
// Decimal digits of a non-negative number; answers the length.
int Unsigned(uint32_t value, char* buffer);
// The shortest text that reads back as the same finite double (whole numbers
// as plain integers: the shortest form would give "1e+05"), into at least 40
// characters; answers the length.
int Number(double value, char* buffer);
} // namespace XLSXCellText
