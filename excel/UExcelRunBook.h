#pragma once
// The one workbook that the tables of a many-tables run go into, sheet by
// sheet: read once, when the first item opens it, held in memory from item to
// item and written once, when the run ends. The cost of an item is then its
// own sheet, not the sheets of the items before it.
//
// Each item either stands or leaves no trace, as if the workbook were written
// after every item that stood: a sheet an item replaces is only set aside
// (renamed) while the item runs and deleted when the item stands; an item that
// fails takes its sheets with it and gives the set-aside ones back, in place
// and by name. The file is touched only by the write at the end, which goes
// through a temporary file renamed over the target, so a run killed before it
// leaves the workbook as the run found it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TXLSBook;
class TXLSRowsAhead;
class TXLSWorksheet;

class TExcelRunBook {
public:
  TExcelRunBook();
  ~TExcelRunBook();
  TExcelRunBook(const TExcelRunBook&) = delete;
  TExcelRunBook& operator=(const TExcelRunBook&) = delete;

  // Whether a workbook is held for this file name.
  bool Holds(const std::string& fileName) const;
  // Takes over the workbook the first item opened for fileName (with the rows
  // it writes ahead, nullptr for the XLS form). The book's warnings go to the
  // notice of the item or the write under way.
  void Adopt(const std::string& fileName, std::unique_ptr<TXLSBook> book, std::unique_ptr<TXLSRowsAhead> rowsAhead);
  TXLSBook* Book() const { return FBook.get(); }
  TXLSRowsAhead* RowsAhead() const { return FRowsAhead.get(); }

  // An item starts on the held workbook; an item left open before (its run
  // raised) is undone first. notice receives the book's warnings until the
  // item ends; table names the item's table in a failed write's message.
  void BeginItem(std::function<void(const std::string&)> notice, const std::string& table = std::string());
  bool ItemOpen() const { return FItemOpen; }
  // The item replaces the sheet at index: it is renamed out of the way and
  // stays until the item stands or fails.
  void SetAside(int index);
  // The item stands: the sheets it replaced go.
  void CommitItem();
  // The item failed: its sheets go and those it replaced come back. Before any
  // item stood the workbook is dropped, so the next item starts from the file.
  void RollbackItem();

  // Undoes an item left open, then writes the workbook when an item stood,
  // and frees it (also when the write fails, which raises naming the
  // workbook and the sheets and tables of the items that stood).
  void Write(const std::function<void(const std::string&)>& notice);
  // Whether items stood that are not written yet.
  bool Pending() const { return FBook && FCommitted; }
  // The sheets the written workbook will hold from before the run: no item
  // that stood wrote them (an item left open is undone first). Empty when
  // nothing is to be written.
  std::vector<std::string> SheetsFromBefore();
  const std::string& FileName() const { return FFileName; }

  // Where the previous workbook is kept once Write replaces it (the run's
  // first item found one to keep); empty when none is, or was made.
  std::string BackupName;

  // The sheets an item wrote and its table, as a failed save names them.
  struct TItemSheets {
    std::string Table; // empty for a source that is no table
    std::vector<std::string> Sheets;
  };
  // The message of a failed save of fileName holding the items' sheets.
  static std::string SaveFailure(const std::string& fileName, const std::vector<TItemSheets>& items,
                                 const std::string& error);

private:
  struct TSetAside {
    TXLSWorksheet* Sheet;
    std::string Name;
  };
  int IndexOf(const TXLSWorksheet* sheet) const;
  void DeleteSheet(int index);
  void Drop();

  std::string FFileName;
  // The rows written ahead refer to the book: declared after it, they go first.
  std::unique_ptr<TXLSBook> FBook;
  std::unique_ptr<TXLSRowsAhead> FRowsAhead;
  std::function<void(const std::string&)> FNotice;
  bool FCommitted = false; // an item stood since the workbook was read
  bool FItemOpen = false;
  std::vector<const TXLSWorksheet*> FSheetsBefore; // of the open item
  std::vector<TSetAside> FSetAside;                // by the open item
  int FAsideCounter = 0;
  std::string FItemTable;                  // of the open item
  std::vector<TItemSheets> FItemSheets;  // of the items that stood
};
