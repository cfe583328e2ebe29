#include "BIFF_FormulaCompiler.h"

#include <vector>

#include "BIFF_Container.h"
#include "BIFF_FormulaBook.h"
#include "BIFF_FormulaEncoder.h"
#include "WbManager.h"
#include "XLSCellMMU.h"
#include "XLSWorkbook.h"

TBIFFContainer* TBIFFFormulaCompiler::Container() const {
  auto* container = dynamic_cast<TBIFFContainer*>(FWorkbook.BiffContainer());
  // A file read before BIFF8 keeps that version's tokens, which are not BIFF8's.
  if (container && (container->Version() < xvExcel97 ||
                    (container->VersionRead() != xvNone && container->VersionRead() < xvExcel97)))
    return nullptr;
  return container;
}

std::string TBIFFFormulaCompiler::Compile(const std::string& formula, int sheetIndex, int col, int row, bool array) {
  TBIFFContainer* container = Container();
  if (!container) return {};
  TBIFFContainerFormulaContext context(*container);
  std::string error;
  return EncodeBIFFFormula(formula, context, sheetIndex, col, row, error,
                           array ? TBIFFFormulaKind::Array : TBIFFFormulaKind::Cell);
}

std::string TBIFFFormulaCompiler::Decompile(const uint8_t* tokens, int size, int sheetIndex) {
  TBIFFContainer* container = Container();
  if (!container) return {};
  TBIFFContainerFormulaContext context(*container);
  return BIFFFormulaBook::BlockText(tokens, size, context, sheetIndex);
}

void TBIFFFormulaCompiler::FormulasToText() {
  TBIFFContainer* container = Container();
  TWbManager* manager = FWorkbook.Manager();
  if (!container || !manager) return;
  TBIFFContainerFormulaContext context(*container);
  // A formula whose tokens cannot be read keeps them: the next writer tells
  // about it.
  const auto text = [&context](const uint8_t* block, int size, int sheetIndex, std::string& out) {
    try {
      out = BIFFFormulaBook::BlockText(block, size, context, sheetIndex);
      return !out.empty();
    } catch (const std::exception&) {
      return false;
    }
  };
  TWbDefinedNames& names = manager->Workbook().DefinedNames();
  for (int i = 0; i < names.Count(); ++i) {
    TWbDefinedName& name = *names.GetItems(i);
    std::string formula;
    if (name.Deleted || name.Ptgs.empty() ||
        !text(name.Ptgs.data(), static_cast<int>(name.Ptgs.size()), name.LocalSheetId, formula))
      continue;
    name.SetContent(formula);
  }
  TWbDataWorksheets& worksheets = manager->Worksheets();
  for (int s = 0; s < worksheets.Count(); ++s) {
    TXLSCellMMU& cells = worksheets.GetItems(s)->Cells();
    struct TFormula {
      int Col, Row;
      std::string Text;
    };
    // Collected first: storing moves items under the iteration.
    std::vector<TFormula> found;
    cells.BeginIterate(0);
    while (cells.NextCell()) {
      const TXLSCellItem& item = cells.IterItem();
      if (TXLSCellMMU::CellTypeOf(item) < xctFloatFormula || !TXLSCellMMU::IsFormulaCompiled(item)) continue;
      // Array and data-table members, and a data table's first cell, keep
      // what they point at; the text form has them too. A member of an
      // array an XLS file had becomes one of the kind the text form knows,
      // which carries only its value.
      const auto type = static_cast<TXLSCellFormulaType>(item.Item[2] & 7);
      if (type == xcftArrayChild97) {
        int length = 0;
        uint8_t* data = TXLSCellMMU::FormulaData(item, length);
        item.Item[2] = static_cast<uint8_t>((item.Item[2] & ~7) | xcftArrayChild);
        data[1] = 0xB8;
        continue;
      }
      if (type != xcftNormal && type != xcftArray) continue;
      int size = 0;
      const uint8_t* block = TXLSCellMMU::GetFormulaPtgs(item, size);
      std::string formula;
      if (text(block, size, s, formula)) found.push_back({cells.IterCol(), cells.IterRow(), std::move(formula)});
    }
    for (const TFormula& f : found) {
      TXLSCellItem item;
      if (cells.FindCell(f.Col, f.Row, item)) cells.StoreFormulaText(f.Col, f.Row, f.Text, item);
    }
  }
}
