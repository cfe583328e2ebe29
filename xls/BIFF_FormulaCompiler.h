#pragma once
// The formula handler of a workbook as the XLS library makes it (see
// TXLSFormulaServices): formula texts become BIFF8 tokens and tokens become
// text through the workbook's BIFF container, and the tokens follow the
// sheets as they are inserted and deleted. A workbook in XLSX form has no
// container: its formulas stay text, which names sheets by their names.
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
  std::string Compile(const std::string& formula, int sheetIndex, int col, int row) override;
  // Raises with the reason for tokens that cannot be read; empty without a
  // BIFF container.
  std::string Decompile(const uint8_t* tokens, int size, int sheetIndex) override;
  // The entries through which tokens name sheets move with the sheets (the
  // container does that as each sheet comes and goes); what is left here is
  // that a reference to a deleted sheet becomes a #REF! reference.
  void AdjustSheetIndexes(int index, int delta) override;
  void FormulasToText() override;

private:
  TBIFFContainer* Container() const;

  TXLSWorkbook& FWorkbook;
};
