// libFuzzer driver for the formula decoder: any bytes are a stored token
// block (0xFF and tokens, 0xFE with the data after the tokens, or bare
// tokens) decoded against a small workbook of sheets, EXTERNSHEET entries of
// every kind, names and add-in names. Only the system's own error is
// expected; a crash, a sanitizer report or another exception is a finding.
#include <cstddef>
#include <cstdint>

#include "BIFF_FormulaDecoder.h"
#include "FormulaTestContext.h"
#include "UException.h"

namespace {

TFormulaTestContext MakeWorkbook() {
  TFormulaTestContext c;
  c.Sheets = {"Sheet1", "Sheet2", "My Sheet", "It's"};
  c.AddThisBook("Sheet2", "Sheet2");
  c.AddThisBook("Sheet1", "It's");
  c.AddEntry(TBIFFXtiTarget::xkOtherBook, "prices.xls", "Prices", "Prices");
  c.AddEntry(TBIFFXtiTarget::xkDeleted);
  c.AddEntry(TBIFFXtiTarget::xkAddIn);
  c.AddEntry(TBIFFXtiTarget::xkOtherBook, "1", "", "");
  c.Names = {{"Prices", -1}, {"_xlfn.IFERROR", -1}, {"Local", 1}};
  c.ExternNames[{4, 1}] = "EDATE";
  c.ExternNames[{4, 2}] = "_xlfn.SUMIFS";
  c.ExternNames[{5, 1}] = "Rate";
  c.HostFormulas[{0, 0, 0}] = "SUM(A1:A3*B1:B3)";
  return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const TFormulaTestContext context = MakeWorkbook();
  if (size > 70000) return 0;
  const int n = static_cast<int>(size);
  try {
    DecodeBIFFFormula(data, n, context, 0, n % 256, (n * 7919) % 65536);
  } catch (const Exception&) {
  }
  return 0;
}
