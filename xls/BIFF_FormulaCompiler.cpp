#include "BIFF_FormulaCompiler.h"

#include <vector>

#include "BIFF_Container.h"
#include "BIFF_FormulaBook.h"
#include "BIFF_FormulaEncoder.h"
#include "BIFF_LittleEndian.h"
#include "BIFF_SharedFormula.h"
#include "WbManager.h"
#include "XLSCellMMU.h"
#include "XLSWorkbook.h"

TBIFFContainer* TBIFFFormulaCompiler::Container() const {
  return dynamic_cast<TBIFFContainer*>(FWorkbook.BiffContainer());
}

std::string TBIFFFormulaCompiler::Compile(const std::string& formula, int sheetIndex, int col, int row) {
  TBIFFContainer* container = Container();
  if (!container) return {};
  TBIFFContainerFormulaContext context(*container);
  std::string error;
  return EncodeBIFFFormula(formula, context, sheetIndex, col, row, error);
}

std::string TBIFFFormulaCompiler::Decompile(const uint8_t* tokens, int size, int sheetIndex) {
  TBIFFContainer* container = Container();
  if (!container) return {};
  TBIFFContainerFormulaContext context(*container);
  return BIFFFormulaBook::BlockText(tokens, size, context, sheetIndex);
}

void TBIFFFormulaCompiler::AdjustSheetIndexes(int, int delta) {
  TBIFFContainer* container = Container();
  if (!container || delta >= 0) return;
  // The entries of the sheets that went name no sheet any more: each 3-D
  // reference through one becomes a #REF! reference of the same class and
  // size, as the formula shows it.
  const TBIFFExternRefs& refs = container->ExternRefs();
  const auto deleted = [&refs](uint16_t xti) {
    if (xti >= refs.Xti().size()) return false;
    const TBIFFExternRefs::TXti& entry = refs.Xti()[xti];
    return entry.SupBook < refs.SupBooks().size() && refs.SupBooks()[entry.SupBook].IsSelf() &&
           entry.FirstTab == TBIFFExternRefs::DeletedTab;
  };
  container->ForEachFormulaTokens([&deleted](uint8_t* tokens, int length) {
    WalkTokens(tokens, length, true, [&deleted](uint8_t* p, int) {
      if (p[0] < 0x20) return;
      const uint8_t base = p[0] & 0x1F;
      // tRef3d becomes tRefErr3d, tArea3d tAreaErr3d: the same data follows.
      if ((base == 0x1A || base == 0x1B) && deleted(LittleEndian::GetU16(p + 1)))
        p[0] = static_cast<uint8_t>((p[0] & 0x60) | (base + 2));
    });
  });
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
      // what they point at; the text form has them too.
      const auto type = static_cast<TXLSCellFormulaType>(item.Item[2] & 7);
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
