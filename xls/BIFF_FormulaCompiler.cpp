#include "BIFF_FormulaCompiler.h"

#include <map>
#include <memory>
#include <vector>

#include "BIFF_Container.h"
#include "BIFF_FormulaBook.h"
#include "BIFF_FormulaEncoder.h"
#include "BIFF_LittleEndian.h"
#include "BIFF_Records.h"
#include "BIFF_Utils.h"
#include "WbManager.h"
#include "XLSCellMMU.h"
#include "XLSWorkbook.h"

namespace {

// The number link of a workbook SUPBOOK (by its index) has among the model's
// external links once the workbook leaves the XLS form.
using TLinkNumbers = std::map<std::size_t, int>;

// The formulas' view of the workbook while their tokens become the texts of
// the XLSX form: another workbook is named by its link's number, "[1]".
class TLinkedBooksContext : public TBIFFContainerFormulaContext {
public:
  TLinkedBooksContext(TBIFFContainer& container, TLinkNumbers numbers)
      : TBIFFContainerFormulaContext(container), FContainer(container), FNumbers(std::move(numbers)) {}

  bool XtiTarget(int xti, TBIFFXtiTarget& target) const override {
    if (!TBIFFContainerFormulaContext::XtiTarget(xti, target)) return false;
    if (target.Kind != TBIFFXtiTarget::xkOtherBook) return true;
    const auto found = FNumbers.find(FContainer.ExternRefs().Xti()[static_cast<std::size_t>(xti)].SupBook);
    if (found != FNumbers.end()) target.BookName = std::to_string(found->second);
    return true;
  }

private:
  TBIFFContainer& FContainer;
  TLinkNumbers FNumbers;
};

// A CRN record's cached values into the rows of a linked sheet: last and
// first column, row, then one value each.
void ReadCachedRow(const std::vector<uint8_t>& data, TXLSExternalSheetData& sheet) {
  if (data.size() < 4) return;
  const int last = data[0], first = data[1], row = LittleEndian::GetU16(data.data() + 2);
  TXLSExternalRow* target = nullptr;
  for (TXLSExternalRow& r : sheet.Rows)
    if (r.Row == row) target = &r;
  if (!target) {
    target = &sheet.Rows.emplace_back();
    target->Row = row;
  }
  std::size_t pos = 4;
  for (int col = first; col <= last && pos < data.size(); ++col) {
    TXLSExternalCell cell;
    cell.Col = col;
    cell.Row = row;
    const uint8_t type = data[pos++];
    if (type == 0x02) {  // text: 16-bit count, option byte, characters
      if (pos + 3 > data.size()) return;
      const int count = LittleEndian::GetU16(data.data() + pos);
      const std::size_t bytes = static_cast<std::size_t>(count) * ((data[pos + 2] & 1) ? 2 : 1);
      if (pos + 3 + bytes > data.size()) return;
      cell.Value.Type = xevText;
      cell.Value.Text = BIFF_Utils::ReadBIFF8Chars(data.data() + pos + 2, count);
      pos += 3 + bytes;
    } else {
      if (pos + 8 > data.size()) return;
      const uint8_t* v = data.data() + pos;
      pos += 8;
      switch (type) {
        case 0x01:
          cell.Value.Type = xevNumber;
          cell.Value.Number = LittleEndian::GetF64(v);
          break;
        case 0x04:
          cell.Value.Type = xevBoolean;
          cell.Value.Boolean = v[0] != 0;
          break;
        case 0x10:
          cell.Value.Type = xevError;
          cell.Value.Error = BIFF_Utils::BIFFCodeToError(v[0]);
          break;
        default: cell.Value.Type = xevNil; break;
      }
    }
    target->Cells.push_back(std::move(cell));
  }
}

// The workbooks an XLS file links (its SUPBOOKs of other workbooks, with
// their sheet names, defined names and cached values) become the model's
// external links, which an XLSX package writes; none when the model has
// links already.
TLinkNumbers LinkOtherBooks(TBIFFContainer& container, TWbManager& manager) {
  TLinkNumbers numbers;
  TXLSExternalLinks& links = manager.ExternalLinks();
  if (links.Count() > 0) return numbers;
  const std::vector<TBIFFExternRefs::TSupBook>& books = container.ExternRefs().SupBooks();
  for (std::size_t i = 0; i < books.size(); ++i) {
    std::string path;
    std::vector<std::string> sheets;
    if (books[i].IsSelf() ||
        !BIFFFormulaBook::ParseSupBook(books[i].Data.data(), static_cast<int>(books[i].Data.size()), path, sheets) ||
        path.empty() || BIFFFormulaBook::IsDdePath(path))
      continue;
    auto book = std::make_unique<TXLSExternalBook>();
    book->FileName = BIFFFormulaBook::SupBookTarget(path);
    book->SheetNames = sheets;
    TXLSExternalSheetData* sheet = nullptr;
    for (const auto& [id, data] : books[i].Records) {
      if (id == BIFFId::XCT && data.size() >= 4) {
        sheet = &book->SheetDataSet.emplace_back();
        sheet->SheetId = LittleEndian::GetU16(data.data() + 2);
      } else if (id == BIFFId::CRN && sheet) {
        ReadCachedRow(data, *sheet);
      } else if (id == BIFFId::EXTERNNAME && data.size() >= 8) {
        // Options, the sheet's number (0: the whole book), a reserved word, the name.
        const int count = data[6];
        const std::size_t bytes = static_cast<std::size_t>(count) * ((data[7] & 1) ? 2 : 1);
        if (8 + bytes > data.size()) continue;
        TXLSExternalName& name = book->DefinedNames.emplace_back();
        name.Name = BIFF_Utils::ReadBIFF8Chars(data.data() + 7, count);
        const int sheetNumber = LittleEndian::GetU16(data.data() + 2);
        name.SheetId = sheetNumber > 0 ? sheetNumber - 1 : -1;
      }
    }
    links.Add()->Book = std::move(book);
    numbers[i] = links.Count();
  }
  return numbers;
}

} // namespace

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
  // The texts of the XLSX form number the other workbooks as its links.
  TLinkedBooksContext context(*container, LinkOtherBooks(*container, *manager));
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
