#include "UDirectExcelWriter.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>

#include "UCoreHooks.h"
#include "UDBUtil.h"
#include "UExcelUtil.h"
#include "UExcelRunBook.h"
#include "UFormatSettings.h"
#include "UUnicode.h"
#include "XLSBook.h"
#include "XLSRowsAhead.h"

TDirectExcelWriter::TDirectExcelWriter() = default;
TDirectExcelWriter::~TDirectExcelWriter() = default;

void TDirectExcelWriter::OpenWorkbook() {
  FOwnRowsAhead.reset();
  FRowsAhead = nullptr;
  FFollowingFilter = nullptr;
  FSheet = nullptr;
  FBook = nullptr;
  FOwnBook.reset();
  if (FRunBook) {
    // An item of the run left open (its run raised) is undone first.
    FRunBook->RollbackItem();
    // The workbook of another name (a date in the name turned) is written first.
    if (FRunBook->Pending() && !FRunBook->Holds(ActualFileName))
      FRunBook->Write([this](const std::string& text) { Notify(text); });
  }
  if (FRunBook && FRunBook->Holds(ActualFileName)) {
    // It holds the sheets of the items before, which the file does not yet.
    FNewFile = false;
  } else {
    FOwnBook = std::make_unique<TXLSBook>();
    // The component's warnings (a name refused, data discarded) become notices
    // of the run, so they reach its log; its errors keep raising.
    TXLSErrorManager& errors = FOwnBook->Errors();
    errors.SetFilter(errors.Filter() | XLSLevelBit(xelError));
    errors.SetOnError([this](TXLSErrorManager*, TXLSErrorLevel, const std::string& text) { Notify(text); });
    FOwnBook->SetDirectRead(false);
    FOwnBook->SetDirectWrite(false);
    FOwnBook->SetFilename(ActualFileName);
    FOwnBook->SetVersion(UExcelUtil::IsExcel2007File(ActualFileName) ? xvExcel2007 : xvExcel97);
    if (!FNewFile) ReadExisting(*FOwnBook);
    if (FOwnBook->Version() != xvExcel97) FOwnRowsAhead = std::make_unique<TXLSRowsAhead>(FOwnBook->Model());
    FOwnBook->RowsAhead = FOwnRowsAhead.get();
    if (FRunBook) FRunBook->Adopt(ActualFileName, std::move(FOwnBook), std::move(FOwnRowsAhead));
  }
  if (FRunBook) {
    FBook = FRunBook->Book();
    FRowsAhead = FRunBook->RowsAhead();
    FRunBook->BeginItem([this](const std::string& text) { Notify(text); }, TableName);
  } else {
    FBook = FOwnBook.get();
    FRowsAhead = FOwnRowsAhead.get();
  }
  FMaxCols = IsXlsForm() ? UExcelUtil::XlsMaxCols : UExcelUtil::XlsxMaxCols;
  FCutNoticeGiven.assign(FieldNames.size(), false);
  FSheet = nullptr;
  FSheetIndex = -1;
  FInsertIndex = -1;
}

void TDirectExcelWriter::ReadExisting(TXLSBook& book) {
  // Without a window nothing waits on the read but the run itself.
  if (!TCoreHooks::ProcessMessages) {
    book.Read();
    return;
  }
  // A workbook of a million rows takes seconds to read: it is read beside
  // the window, which keeps answering, and a Stop meanwhile ends the read at
  // its next cell, so the run ends with the file as it was. The book's
  // warnings reach the run's output from the window's thread, after the read.
  struct TNotice {
    TXLSErrorLevel Level;
    std::string Text;
  };
  std::mutex noticesLock;
  std::vector<TNotice> notices;
  TXLSErrorManager& errors = book.Errors();
  const TXLSErrorEvent onError = errors.OnError();
  errors.SetOnError([&](TXLSErrorManager*, TXLSErrorLevel level, const std::string& text) {
    std::lock_guard<std::mutex> lock(noticesLock);
    notices.push_back({level, text});
  });
  std::atomic<bool> stop{false};
  book.Model().StopRead = &stop;
  std::future<void> read;
  try {
    read = std::async(std::launch::async, [&book] { book.Read(); });
  } catch (...) {
    // No thread to read on: the book keeps nothing of this frame.
    book.Model().StopRead = nullptr;
    errors.SetOnError(onError);
    throw;
  }
  const auto finish = [&] {
    read.wait();
    book.Model().StopRead = nullptr;
    errors.SetOnError(onError);
    if (onError)
      for (const TNotice& notice : notices) onError(&errors, notice.Level, notice.Text);
  };
  try {
    while (read.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
      TCoreHooks::CallProcessMessages();
      if (StopRequested && StopRequested()) stop = true;
    }
  } catch (...) {
    stop = true;
    finish();
    throw;
  }
  finish();
  read.get();
}

void TDirectExcelWriter::SaveWorkbook() {
  if (!FBook) return;
  // The run's workbook is written when the run ends: the rows of the sheet
  // just completed are written ahead meanwhile, beside the next items.
  if (FRunBook && FRowsAhead && FSheet) FRowsAhead->Finished(FSheet->Model(), FRowCounter);
  FSheet = nullptr;
  FFollowingFilter = nullptr;
  FBook = nullptr;
  FRowsAhead = nullptr;
  if (FRunBook) {
    // The item stands; the run writes the workbook when it ends.
    FRunBook->CommitItem();
    return;
  }
  // Freed also when the write fails: the next run starts from the file. The
  // rows written ahead go first, their deflate workers joined.
  std::unique_ptr<TXLSBook> book = std::move(FOwnBook);
  std::unique_ptr<TXLSRowsAhead> rowsAhead = std::move(FOwnRowsAhead);
  WriteKeepingBackup(ActualFileName, BackupName, [&book] { book->Write(); }, [this](const std::string& error) {
    TExcelRunBook::TItemSheets item{TableName, {FBaseSheetName}};
    for (int n = 2; n <= FSheetCounter; ++n) item.Sheets.push_back(UExcelUtil::ContinuationSheetName(FBaseSheetName, n));
    return TExcelRunBook::SaveFailure(ActualFileName, {item}, error);
  });
}

void TDirectExcelWriter::CloseWorkbook() {
  FSheet = nullptr;
  FFollowingFilter = nullptr;
  FBook = nullptr;
  FRowsAhead = nullptr;
  if (FRunBook) FRunBook->RollbackItem();
  FOwnRowsAhead.reset();
  FOwnBook.reset();
}

void TDirectExcelWriter::FinishSheet() {
  // An XLSX workbook's rows are written ahead as they come (FRowsAhead).
  if (!FBook || !FSheet || !IsXlsForm()) return;
  for (int i = 0; i < FBook->Count(); ++i)
    if (FBook->GetItems(i) == FSheet) {
      try {
        FBook->SpoolSheet(i);
      } catch (const std::exception& e) {
        // The sheet stays unfinished and the next record would try it again,
        // and fail again (a full disk beside the workbook): the run ends.
        throw EDestinationBroken(e.what());
      }
      return;
    }
}

void TDirectExcelWriter::FinishRow() {
  // The row just finished and every one before it stay as they are.
  if (FRowsAhead && FSheet) FRowsAhead->Sealed(FSheet->Model(), FRowCounter + 1);
  if (FFollowingFilter) FollowRows(FRowCounter);
}

void TDirectExcelWriter::FollowRows(int lastRow) {
  // The filter and its sort state end on the sheet's last row: they take in
  // the rows appended below, as they would in the spreadsheet program when
  // rows are typed under a filtered list.
  TXLSAutofilter& filter = *FFollowingFilter;
  auto follow = [this, lastRow](TXLSCellArea& area) {
    if (area.IsValid() && area.Row2 == FFilterEnd && lastRow > area.Row2) area.Row2 = lastRow;
  };
  if (filter.SortState) {
    follow(filter.SortState->Ref);
    for (TXLSSortCondition& condition : filter.SortState->Conditions) follow(condition.Ref);
  }
  follow(filter.Ref);
  // The sheet's hidden name of the filter range says the same range.
  if (FFilterName && filter.Ref.Row2 != FFilterEnd) {
    const std::string content = FFilterName->GetContent();
    const std::string end = "$" + std::to_string(FFilterEnd + 1);
    if (content.size() > end.size() && content.ends_with(end) && std::isalpha(static_cast<unsigned char>(content[content.size() - end.size() - 1])))
      FFilterName->SetContent(content.substr(0, content.size() - end.size()) + "$" + std::to_string(filter.Ref.Row2 + 1));
  }
  FFilterEnd = filter.Ref.Row2;
}

void TDirectExcelWriter::DiscardRow() {
  // The row was never sealed (FinishRow seals a row only once it is written),
  // so none of it has been written ahead.
  if (FSheet && !FieldNames.empty()) FSheet->Cells().DeleteCells(FRowCounter, 0, static_cast<int>(FieldNames.size()) - 1);
}

int TDirectExcelWriter::MaxRows() { return IsXlsForm() ? UExcelUtil::XlsMaxRows : UExcelUtil::XlsxMaxRows; }

bool TDirectExcelWriter::IsXlsForm() { return FBook && FBook->Version() == xvExcel97; }

void TDirectExcelWriter::RefreshSheetNames() {
  FSheetNames.clear();
  for (int i = 0; i < FBook->Count(); ++i) FSheetNames.push_back(FBook->GetItems(i)->GetName());
}

int TDirectExcelWriter::IndexOfSheet(const std::string& name) const {
  for (std::size_t i = 0; i < FSheetNames.size(); ++i)
    if (UUnicode::SameText(FSheetNames[i], name)) return static_cast<int>(i);
  return -1;
}

void TDirectExcelWriter::DeleteAllSheets() {
  FSheet = nullptr;
  FFollowingFilter = nullptr;
  for (int i = FBook->Count() - 1; i >= 0; --i) {
    if (FRowsAhead) FRowsAhead->Forget(FBook->GetItems(i)->Model());
    FBook->Delete(i, 1);
  }
  FSheetNames.clear();
  FInsertIndex = -1;
}

void TDirectExcelWriter::DeleteSheet() {
  RefreshSheetNames();
  FInsertIndex = -1;
  const int index = IndexOfSheet(FCurrentSheetName);
  if (index < 0) return;
  FSheet = nullptr;
  FFollowingFilter = nullptr;
  if (FRunBook && FRunBook->ItemOpen()) {
    // Deleted once the item stands; a failed item gives it back.
    FRunBook->SetAside(index);
  } else {
    if (FRowsAhead) FRowsAhead->Forget(FBook->GetItems(index)->Model());
    FBook->Delete(index, 1);
  }
  // The new sheet of the same name takes the deleted one's place.
  FInsertIndex = index;
  RefreshSheetNames();
}

void TDirectExcelWriter::AddSheet() {
  FFollowingFilter = nullptr;
  RefreshSheetNames();
  const int index = FInsertIndex >= 0 && FInsertIndex <= FBook->Count() ? FInsertIndex : FBook->Count();
  FInsertIndex = -1;
  FBook->Insert(index, 1);
  FBook->GetItems(index)->SetName(FCurrentSheetName);
  if (FRowsAhead) FRowsAhead->Start(FBook->GetItems(index)->Model());
  RefreshSheetNames();
  FRowCounter = 0;
}

void TDirectExcelWriter::PrepareAppend() {
  RefreshSheetNames();
  const int index = IndexOfSheet(FCurrentSheetName);
  if (index < 0) {
    // Nothing to append to: the sheet is made as a replace would make it.
    AddSheet();
    return;
  }
  // A chart sheet holds no cells: the rows would be dropped on saving. Its
  // name is taken, as adding a sheet of that name to an XLS file says.
  if (FBook->GetItems(index)->Model().IsChartsheet)
    throw Exception("Sheet name \"" + FCurrentSheetName + "\" allready exists");
  // A sheet an earlier item of the run finished takes rows again.
  FBook->UnspoolSheet(index);
  // The stored dimension may be stale or missing: the cells decide.
  TXLSWorksheet* sheet = FBook->GetItems(index);
  sheet->CalcDimensions();
  FRowCounter = sheet->IsEmpty() ? 0 : sheet->GetLastRow() + 1;
  // An XLSX sheet's autofilter that reaches the last row follows the rows
  // appended (an XLS sheet writes its filter records back as read).
  FFollowingFilter = nullptr;
  auto* filter = dynamic_cast<TXLSAutofilter*>(sheet->AutoFilter());
  if (!IsXlsForm() && filter && filter->Ref.IsValid() && !sheet->IsEmpty() && filter->Ref.Row2 == sheet->GetLastRow()) {
    FFollowingFilter = filter;
    FFilterEnd = filter->Ref.Row2;
    FFilterName = nullptr;
    TWbDefinedNames& names = FBook->GetNames();
    for (int i = 0; i < names.Count() && !FFilterName; ++i) {
      TWbDefinedName* name = names.GetItems(i);
      if (!name->Deleted && name->GetBuiltIn() == bnFilterDatabase && name->LocalSheetId == index) FFilterName = name;
    }
  }
}

void TDirectExcelWriter::SelectSheet() {
  FSheetIndex = IndexOfSheet(FCurrentSheetName);
  if (FSheetIndex < 0) throw Exception("Can not find sheet \"" + FCurrentSheetName + "\" in the workbook.");
  FBook->UnspoolSheet(FSheetIndex);
  FSheet = FBook->GetItems(FSheetIndex);
  if (FRowCounter == 0) WriteHeaderRow();
}

void TDirectExcelWriter::WriteHeaderRow() {
  for (std::size_t i = 0; i < FieldNames.size(); ++i) WriteText(static_cast<int>(i), FieldNames[i]);
  FRowCounter = 1;
}

void TDirectExcelWriter::StoreText(int col, const std::string& text) {
  try {
    FSheet->SetAsString(col, FRowCounter, text);
  } catch (const EInOutError& e) {
    // The shared strings' temporary file failed (a full disk): every later
    // text would fail the same way, so the run ends rather than the record.
    throw EDestinationBroken(e.what());
  }
}

void TDirectExcelWriter::WriteText(int col, const std::string& text) {
  if (col >= FMaxCols) return;
  if (UUnicode::Utf16Length(text) <= static_cast<std::size_t>(UExcelUtil::MaxCellTextLength)) {
    StoreText(col, text);
    return;
  }
  // A cell holds at most 32,767 characters; the rest is cut, and the user is
  // told once per column.
  StoreText(col, UUnicode::Utf16Copy(text, 0, UExcelUtil::MaxCellTextLength));
  const std::size_t c = static_cast<std::size_t>(col);
  if (c >= FCutNoticeGiven.size()) FCutNoticeGiven.resize(c + 1, false);
  if (FCutNoticeGiven[c]) return;
  FCutNoticeGiven[c] = true;
  const std::string field = c < FieldNames.size() ? FieldNames[c] : IntToStr(col + 1);
  Notify("Texts longer than 32767 characters were cut in column \"" + field + "\" (first at sheet \"" +
         FCurrentSheetName + "\", row " + IntToStr(FRowCounter + 1) + ").");
}

void TDirectExcelWriter::WriteCell(int col, const std::string& text) {
  if (text.empty()) return; // NULL arrives as an empty text and leaves the cell empty
  if (FFieldTypesKnown) {
    const TFieldType type = ColumnType(col);
    if (UDBUtil::IsNumericFieldType(type)) {
      double value;
      // A value the number cell cannot hold as it stands stays text: nothing is
      // dropped and no digit is lost.
      if (TryStrToFloat(text, value) && std::isfinite(value) &&
          !(IsExactType(type) && UExcelWriterUtil::HasTooManyDigits(text))) {
        if (col < FMaxCols) FSheet->SetAsFloat(col, FRowCounter, value);
        return;
      }
    }
  }
  WriteText(col, text);
}

bool TDirectExcelWriter::WriteNumber(int col, double value, bool integer) {
  // What WriteCell makes of the number's text: an integer of at most 15
  // digits passes the digit count of an exact type; a double's digits are
  // counted from its text.
  if (!FFieldTypesKnown) return false;
  const TFieldType type = ColumnType(col);
  if (!UDBUtil::IsNumericFieldType(type) || (!integer && IsExactType(type))) return false;
  if (col < FMaxCols) FSheet->SetAsFloat(col, FRowCounter, value);
  return true;
}
