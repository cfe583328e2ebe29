#include "UExcelRunBook.h"

#include <algorithm>

#include "UException.h"
#include "UExcelWriter.h"
#include "ULog.h"
#include "UStringUtil.h"
#include "XLSBook.h"
#include "XLSRowsAhead.h"

TExcelRunBook::TExcelRunBook() = default;
TExcelRunBook::~TExcelRunBook() = default;

bool TExcelRunBook::Holds(const std::string& fileName) const { return FBook && FFileName == fileName; }

void TExcelRunBook::Adopt(const std::string& fileName, std::unique_ptr<TXLSBook> book,
                          std::unique_ptr<TXLSRowsAhead> rowsAhead) {
  Drop();
  FFileName = fileName;
  FRowsAhead = std::move(rowsAhead);
  FBook = std::move(book);
  FBook->RowsAhead = FRowsAhead.get();
  FCommitted = false;
  TXLSErrorManager& errors = FBook->Errors();
  errors.SetOnError([this](TXLSErrorManager*, TXLSErrorLevel, const std::string& text) {
    if (FNotice) FNotice(text);
    else TLog::Global().Info(text);
  });
}

void TExcelRunBook::BeginItem(std::function<void(const std::string&)> notice, const std::string& table) {
  if (FItemOpen) RollbackItem();
  FNotice = std::move(notice);
  FItemTable = table;
  if (!FBook) return;
  FItemOpen = true;
  FSetAside.clear();
  FSheetsBefore.clear();
  for (int i = 0; i < FBook->Count(); ++i) FSheetsBefore.push_back(FBook->GetItems(i));
}

int TExcelRunBook::IndexOf(const TXLSWorksheet* sheet) const {
  for (int i = 0; i < FBook->Count(); ++i)
    if (FBook->GetItems(i) == sheet) return i;
  return -1;
}

void TExcelRunBook::SetAside(int index) {
  TXLSWorksheet* sheet = FBook->GetItems(index);
  // A name no sheet has and none of the run's tables gets: the item's new
  // sheet takes the old one's name and place.
  std::string name;
  do name = "~replaced " + std::to_string(++FAsideCounter);
  while (FBook->SheetByName(name));
  const std::string old = sheet->GetName();
  sheet->SetName(name);
  if (sheet->GetName() != name) throw Exception("Can not set the sheet \"" + old + "\" aside for its replacement.");
  FSetAside.push_back({sheet, old});
}

void TExcelRunBook::DeleteSheet(int index) {
  if (FRowsAhead) FRowsAhead->Forget(FBook->GetItems(index)->Model());
  FBook->Delete(index, 1);
}

void TExcelRunBook::CommitItem() {
  if (!FItemOpen) return;
  FItemOpen = false;
  FNotice = nullptr;
  for (const TSetAside& aside : FSetAside)
    if (const int index = IndexOf(aside.Sheet); index >= 0) DeleteSheet(index);
  FSetAside.clear();
  TItemSheets item{FItemTable, {}};
  for (int i = 0; i < FBook->Count(); ++i)
    if (std::find(FSheetsBefore.begin(), FSheetsBefore.end(), FBook->GetItems(i)) == FSheetsBefore.end())
      item.Sheets.push_back(FBook->GetItems(i)->GetName());
  FItemSheets.push_back(std::move(item));
  FSheetsBefore.clear();
  FCommitted = true;
}

void TExcelRunBook::RollbackItem() {
  if (!FItemOpen) return;
  FItemOpen = false;
  FNotice = nullptr;
  if (!FCommitted) {
    // Nothing stood yet: the file still holds what the run started from.
    Drop();
    return;
  }
  for (int i = FBook->Count() - 1; i >= 0; --i)
    if (std::find(FSheetsBefore.begin(), FSheetsBefore.end(), FBook->GetItems(i)) == FSheetsBefore.end()) DeleteSheet(i);
  for (const TSetAside& aside : FSetAside)
    if (IndexOf(aside.Sheet) >= 0) aside.Sheet->SetName(aside.Name);
  FSetAside.clear();
  FSheetsBefore.clear();
}

std::vector<std::string> TExcelRunBook::SheetsFromBefore() {
  RollbackItem();
  std::vector<std::string> before;
  if (!Pending()) return before;
  const auto stood = [this](const std::string& name) {
    for (const TItemSheets& item : FItemSheets)
      if (std::find(item.Sheets.begin(), item.Sheets.end(), name) != item.Sheets.end()) return true;
    return false;
  };
  for (int i = 0; i < FBook->Count(); ++i) {
    const std::string name = FBook->GetItems(i)->GetName();
    if (!stood(name)) before.push_back(name);
  }
  return before;
}

void TExcelRunBook::Write(const std::function<void(const std::string&)>& notice) {
  RollbackItem();
  if (!Pending()) {
    Drop();
    return;
  }
  FNotice = notice;
  struct TDropAfter {
    TExcelRunBook& Run;
    ~TDropAfter() { Run.Drop(); }
  } drop{*this};
  TLog::Global().Debug("TExcelRunBook.Write " + FFileName);
  // The file the run found becomes the backup only as the workbook replaces it.
  TExcelWriter::WriteKeepingBackup(FFileName, BackupName, [this] { FBook->Write(); },
                                   [this](const std::string& error) { return SaveFailure(FFileName, FItemSheets, error); });
}

std::string TExcelRunBook::SaveFailure(const std::string& fileName, const std::vector<TItemSheets>& items,
                                       const std::string& error) {
  // The names are the server's and the run's: each stays on the message's line.
  const auto quoted = [](const std::string& name) { return "\"" + UStringUtil::EscapeControlChars(name, false) + "\""; };
  std::string text = "Can not save " + quoted(fileName);
  std::string list;
  for (const TItemSheets& item : items) {
    if (item.Sheets.empty()) continue;
    list += list.empty() ? " (" : "; ";
    if (!item.Table.empty()) list += "table " + quoted(item.Table) + " in ";
    list += item.Sheets.size() == 1 ? "sheet " : "sheets ";
    for (std::size_t i = 0; i < item.Sheets.size(); ++i) list += (i ? ", " : "") + quoted(item.Sheets[i]);
  }
  return text + list + (list.empty() ? "" : ")") + ": " + error;
}

void TExcelRunBook::Drop() {
  FNotice = nullptr;
  FItemOpen = false;
  FCommitted = false;
  FSetAside.clear();
  FSheetsBefore.clear();
  FItemSheets.clear();
  if (FBook) FBook->RowsAhead = nullptr;
  // The rows written ahead go first, their deflate workers joined.
  FRowsAhead.reset();
  FBook.reset();
  FFileName.clear();
}
