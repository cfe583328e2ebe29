#pragma once
// The formula handler of a workbook as the XLS library makes it (see
// TXLSFormulaServices): formula texts become BIFF8 tokens and tokens become
// text through the workbook's BIFF container. A workbook in XLSX form has no
// container: its formulas stay text, which names sheets by their names.
//
// Sheet indexes need no shifting here: tokens name other sheets only through
// EXTERNSHEET entries, which the container moves as each sheet is inserted or
// deleted (an entry of a deleted sheet then names none, which Excel and
// LibreOffice show as #REF!), and names by their NAME place, which it
// renumbers when a sheet takes its own names along.
#include <cstdint>
#include <string>

#include "XLSServices.h"

class TBIFFContainer;
class TXLSWorkbook;

class TBIFFFormulaCompiler : public TXLSFormulaHandler {
public:
  explicit TBIFFFormulaCompiler(TXLSWorkbook& workbook) : FWorkbook(workbook) {}

  // Empty (the text stays text) without a BIFF container and for a text the
  // encoder cannot take.
  std::string Compile(const std::string& formula, int sheetIndex, int col, int row, bool array) override;
  // Raises with the reason for tokens that cannot be read; empty without a
  // BIFF container.
  std::string Decompile(const uint8_t* tokens, int size, int sheetIndex) override;
  void FormulasToText() override;

private:
  // The workbook's BIFF container; nullptr without one, and for a workbook
  // read from a file older than BIFF8 (its tokens are of that version).
  TBIFFContainer* Container() const;

  TXLSWorkbook& FWorkbook;
};
