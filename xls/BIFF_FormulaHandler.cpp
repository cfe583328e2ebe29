#include "BIFF_FormulaHandler.h"

void TFormulaHandler::Clear() {
  FSheetCount = 0;
  FFilePath.clear();
}

// Formulas and names are kept as their BIFF tokens; the shifting of the sheet
// references they hold belongs to the code that reads and writes them.
void TFormulaHandler::SheetInserted(int) { ++FSheetCount; }

void TFormulaHandler::SheetDeleted(int) {
  if (FSheetCount > 0) --FSheetCount;
}

void TFormulaHandler::SheetAdded(int lastIndex) { FSheetCount = lastIndex + 1; }

void TFormulaHandler::SheetIndexByName(const std::string& name, int& index, int& count) const {
  index = -1;
  count = 0;
  if (OnSheetIndex) OnSheetIndex(name, index, count);
}

std::string TFormulaHandler::SheetNameByIndex(int request, int index) const {
  return OnSheetName ? OnSheetName(request, index) : std::string();
}
