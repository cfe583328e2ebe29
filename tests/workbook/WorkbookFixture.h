#pragma once
// A workbook as the spreadsheet component makes one: model root, sheet list,
// emptied, one sheet. The clock and the locale paper size are fixed.
#include <memory>
#include <string>

#include "UDateTime.h"
#include "WbDataStyleSheet.h"
#include "WbManager.h"
#include "WbModel.h"
#include "XLSWorkbook.h"

inline TWbSystemSources FixedSources(TDateTime now = EncodeDateTime(2026, 3, 4, 5, 6, 7, 0),
                                     std::string paper = "9") {
  return {[now] { return now; }, [paper] { return paper; }};
}

class TTestBook : public TXLSWorkbook {
public:
  explicit TTestBook(TWbSystemSources sources = FixedSources()) : Model(std::move(sources)) {
    InitNewWorkbook(&Manager);
  }

  // A cell format using the built-in number format.
  int AddNumberFormatXF(int numFmtId) {
    TWbDataStyleSheet& ss = Manager.StyleSheet();
    TWbXF* xf = ss.XFs().Add();
    ss.SetXFDefaults(*xf);
    xf->SetNumberFormat(ss.NumberFormats().GetItems(numFmtId));
    return xf->Index;
  }

  TWbModel Model;
  TXLSErrorManager& Errors = Model.Errors;
  TWbManager& Manager = Model.Manager;
};
