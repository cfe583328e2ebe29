#include "UExcelRegistration.h"

#include <string>

#include "BIFF_Template.h"
#include "UDirectExcelWriter.h"
#include "UExcelDestSetContainOptions.h"
#include "UExcelExportOptions.h"
#include "UExcelUtil.h"
#include "UFileItemMapDestColumnOptions.h"
#include "URttiUtil.h"
#include "XLSBook.h"
#include "XLSReadXLSX.h"
#include "XLSWriteXLSX.h"

void RegisterExcelClasses() {
  TRttiUtil::RegisterClass<TExcelExportOptions>();
  TRttiUtil::RegisterClass<TExcelDestSetContainOptions>();
  TRttiUtil::RegisterClass<TFileItemMapDestColumnOptions>();
  TRttiUtil::RegisterClass<TDirectExcelWriter>();

  TXLSBookFormats& formats = XLSBookFormats();
  formats.XLSTemplate = [] { return std::string(EmptyWorkbookTemplate()); };
  formats.ReadXLSX = [](TWbManager& manager, TStream& stream) { TXLSReadXLSX(&manager).Read(stream); };
  formats.WriteXLSX = [](TWbManager& manager, TXLSFormulaHandler* formulas, TStream& stream) {
    TXLSWriteXLSX(&manager, formulas).Write(stream);
  };
  formats.WriteXLSXFile = [](TWbManager& manager, TXLSFormulaHandler* formulas, const std::string& fileName,
                             TXLSRowsAhead* rowsAhead) {
    TXLSWriteXLSX writer(&manager, formulas);
    writer.RowsAhead = rowsAhead;
    // A macro-enabled package keeps its kind under its name.
    writer.MacroEnabled = UExcelUtil::IsXlsmFile(fileName);
    writer.WriteFile(fileName);
  };
}
