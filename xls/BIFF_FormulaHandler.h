#pragma once
// The formula bookkeeping of an XLS workbook: what the BIFF formula code needs
// to know of the sheets (how many there are, where they moved, their names and
// positions) and the texts it uses for boolean values. The workbook container
// owns one and keeps it informed; the reader and writer of XLS files use it.
#include <functional>
#include <string>

#include "UObject.h"

class TFormulaHandler : public TObject {
public:
  // Position of the sheet of that name and the sheet count; -1 and 0 when
  // there is no such sheet.
  using TSheetIndexEvent = std::function<void(const std::string& name, int& index, int& count)>;
  // Request 0: the name of the sheet at index; request 1: the empty text.
  using TSheetNameEvent = std::function<std::string(int request, int index)>;

  // Forgets what a read file told it.
  virtual void Clear();
  // A sheet was inserted at index: sheet references from index on move up by one.
  virtual void SheetInserted(int index);
  // The sheet at index is gone: sheet references after it move down by one.
  virtual void SheetDeleted(int index);
  // A sheet was appended and has this index.
  virtual void SheetAdded(int lastIndex);
  // Before a write: the number of sheets the file gets.
  virtual void SetSheetCount(int count) { FSheetCount = count; }
  // After a read: the folder of the file, against which external references resolve.
  virtual void SetFilePath(const std::string& folder) { FFilePath = folder; }

  void SheetIndexByName(const std::string& name, int& index, int& count) const;
  std::string SheetNameByIndex(int request, int index) const;

  int SheetCount() const { return FSheetCount; }
  const std::string& FilePath() const { return FFilePath; }

  TSheetIndexEvent OnSheetIndex;
  TSheetNameEvent OnSheetName;
  std::string TrueText;
  std::string FalseText;

protected:
  int FSheetCount = 0;
  std::string FFilePath;
};
