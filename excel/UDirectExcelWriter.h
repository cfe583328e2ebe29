#pragma once
// The workbook destination over the spreadsheet component: the workbook is
// read whole (when the file exists), changed in memory and written anew. With
// a run's workbook (many tables into one workbook) the first item reads it,
// the later ones go on with it in memory, and the run writes it once.
#include <memory>
#include <string>
#include <vector>

#include "UExcelWriter.h"

class TWbDataWorksheet;
class TWbDefinedName;
class TXLSAutofilter;
class TXLSBook;
class TXLSRowsAhead;
class TXLSWorksheet;

class TExcelRunBook;

class TDirectExcelWriter : public TExcelWriter {
public:
  TDirectExcelWriter();
  ~TDirectExcelWriter() override;

  TXLSBook* Book() const { return FBook; }
  // The workbook shared by the items of a run; nullptr to read and write the
  // file for this item alone.
  void SetRunBook(std::shared_ptr<TExcelRunBook> runBook) { FRunBook = std::move(runBook); }
  const std::vector<std::string>& SheetNames() const { return FSheetNames; }

protected:
  void PrepareAppend() override;
  void DeleteSheet() override;
  void AddSheet() override;
  void DeleteAllSheets() override;
  void SelectSheet() override;
  void WriteCell(int col, const std::string& text) override;
  bool WriteNumber(int col, double value, bool integer) override;
  void FinishRow() override;
  void DiscardRow() override;
  void OpenWorkbook() override;
  void SaveWorkbook() override;
  int MaxRows() override;
  bool IsXlsForm() override;
  void CloseWorkbook() override;
  // An XLS sheet's cells leave memory until the save (TXLSBook::SpoolSheet).
  void FinishSheet() override;

private:
  // Reads the existing workbook; a Stop of the run ends the read (raising).
  void ReadExisting(TXLSBook& book);
  void RefreshSheetNames();
  int IndexOfSheet(const std::string& name) const;
  void WriteHeaderRow();
  void WriteText(int col, const std::string& text);
  // One text into the current row; a failure of the files behind the
  // workbook ends the run (EDestinationBroken).
  void StoreText(int col, const std::string& text);
  // The following filter's range (and its sort state's) reaches down to lastRow.
  void FollowRows(int lastRow);
  // Types whose values must keep every digit: more than 15 stay text.
  static bool IsExactType(TFieldType type) { return type == TFieldType::ftLargeint || type == TFieldType::ftBCD; }

  std::shared_ptr<TExcelRunBook> FRunBook;
  // The workbook of this item: its own, or the run's.
  TXLSBook* FBook = nullptr;
  std::unique_ptr<TXLSBook> FOwnBook;
  // Rows of the sheets this run made, written ahead while later rows are
  // read (XLSX form only). It refers to the book's sheets and model: declared
  // after the book, it goes before it.
  TXLSRowsAhead* FRowsAhead = nullptr;
  std::unique_ptr<TXLSRowsAhead> FOwnRowsAhead;
  std::vector<std::string> FSheetNames;
  int FSheetIndex = -1;
  TXLSWorksheet* FSheet = nullptr;
  // Where the next added sheet goes: the position of the sheet just deleted,
  // or -1 for after the last sheet.
  int FInsertIndex = -1;
  int FMaxCols = 0;
  std::vector<bool> FCutNoticeGiven; // per column
  // The autofilter of the sheet appended to when it reached the sheet's last
  // row, with the row its range ends on now; nullptr when none follows.
  TXLSAutofilter* FFollowingFilter = nullptr;
  int FFilterEnd = -1;
  // The sheet's hidden name of that filter's range; nullptr when it has none.
  TWbDefinedName* FFilterName = nullptr;
};
