#include "UNativeExcelObject.h"

#include "UException.h"
#include "XLSBook.h"

TNativeExcelObject::TNativeExcelObject() : FBook(std::make_unique<TXLSBook>()) {}
TNativeExcelObject::~TNativeExcelObject() = default;

void TNativeExcelObject::OpenFile() {
  try {
    FBook->SetFilename(FileName);
    FBook->Read();
  } catch (const std::exception& e) {
    // What was read before the failure is no summary of the file.
    FBook->ClearSheets(1);
    throw Exception("Can not read file \"" + FileName + "\" as Excel file: " + e.what());
  }
}

void TNativeExcelObject::LoadSheetNames() {
  for (int i = 0; i < FBook->Count(); ++i) SheetNames.Add(FBook->GetItems(i)->GetName());
}

int TNativeExcelObject::GetSheetRowCount(int i) {
  TXLSWorksheet* sheet = FBook->GetItems(i);
  sheet->CalcDimensions();
  return sheet->GetLastRow() + 1;
}

TStringList TNativeExcelObject::GetSheetHeader(int i) {
  TXLSWorksheet* sheet = FBook->GetItems(i);
  TStringList header;
  const int last = sheet->GetLastCol();
  for (int col = 0; col <= last; ++col) header.Add(sheet->GetAsString(col, 0));
  return header;
}

TXLSVariant TNativeExcelObject::GetCellVariant(int row, int col) {
  return FBook->GetItems(ActiveSheet)->GetAsVariant(col - 1, row - 1);
}

std::string TNativeExcelObject::GetCellText(int row, int col) {
  return FBook->GetItems(ActiveSheet)->GetAsString(col - 1, row - 1);
}

std::string TNativeExcelObject::GetCellFmtText(int row, int col) {
  return FBook->GetItems(ActiveSheet)->GetAsFmtString(col - 1, row - 1);
}
