#include "XLSServices.h"

TXLSPackageServices& XLSPackageServices() {
  static TXLSPackageServices services;
  return services;
}

TXLSFormulaServices& XLSFormulaServices() {
  static TXLSFormulaServices services;
  return services;
}

// Without formula code, text formulas stay text and tokens have no text.
std::string TXLSFormulaHandler::Compile(const std::string&, int, int, int, bool) { return {}; }
std::string TXLSFormulaHandler::Decompile(const uint8_t*, int, int) { return {}; }
void TXLSFormulaHandler::AdjustSheetIndexes(int, int) {}
