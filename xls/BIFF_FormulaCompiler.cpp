#include "BIFF_FormulaCompiler.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "BIFF_Container.h"
#include "BIFF_FormulaBook.h"
#include "BIFF_FormulaDecoder.h"
#include "BIFF_FormulaEncoder.h"
#include "BIFF_FormulaParser.h"
#include "BIFF_LittleEndian.h"
#include "BIFF_Records.h"
#include "BIFF_SheetFormats.h"
#include "BIFF_Utils.h"
#include "UUnicode.h"
#include "WbManager.h"
#include "XLSCellMMU.h"
#include "XLSWorkbook.h"

namespace {

// The number of the model's external links each linked SUPBOOK (a workbook
// or a DDE conversation, by its index) has once the workbook leaves the XLS
// form.
using TLinkNumbers = std::map<std::size_t, int>;

// The formulas' view of the workbook while their tokens become the texts of
// the XLSX form: another workbook and a DDE conversation are named by their
// link's number, "[1]Prices!B2", "[2]!'ITEM'".
class TLinkedBooksContext : public TBIFFContainerFormulaContext {
public:
  TLinkedBooksContext(TBIFFContainer& container, TLinkNumbers numbers)
      : TBIFFContainerFormulaContext(container), FContainer(container), FNumbers(std::move(numbers)) {}

  bool XtiTarget(int xti, TBIFFXtiTarget& target) const override {
    if (!TBIFFContainerFormulaContext::XtiTarget(xti, target)) return false;
    if (target.Kind != TBIFFXtiTarget::xkOtherBook && target.Kind != TBIFFXtiTarget::xkDde) return true;
    const auto found = FNumbers.find(FContainer.ExternRefs().Xti()[static_cast<std::size_t>(xti)].SupBook);
    if (found != FNumbers.end()) target.BookName = std::to_string(found->second);
    return true;
  }

private:
  TBIFFContainer& FContainer;
  TLinkNumbers FNumbers;
};

// One cached value of a CRN record or of a DDE item's values at pos: its
// type, then 8 bytes, or for a text a 16-bit count, an option byte and the
// characters. False where the data ends before it.
bool ReadCachedValue(const std::vector<uint8_t>& data, std::size_t& pos, TXLSExternalValue& value) {
  if (pos >= data.size()) return false;
  const uint8_t type = data[pos++];
  if (type == 0x02) {
    if (pos + 3 > data.size()) return false;
    const int count = LittleEndian::GetU16(data.data() + pos);
    const std::size_t bytes = static_cast<std::size_t>(count) * ((data[pos + 2] & 1) ? 2 : 1);
    if (pos + 3 + bytes > data.size()) return false;
    value.Type = xevText;
    value.Text = BIFF_Utils::ReadBIFF8Chars(data.data() + pos + 2, count);
    pos += 3 + bytes;
    return true;
  }
  if (pos + 8 > data.size()) return false;
  const uint8_t* v = data.data() + pos;
  pos += 8;
  switch (type) {
    case 0x01:
      value.Type = xevNumber;
      value.Number = LittleEndian::GetF64(v);
      break;
    case 0x04:
      value.Type = xevBoolean;
      value.Boolean = v[0] != 0;
      break;
    case 0x10:
      value.Type = xevError;
      value.Error = BIFF_Utils::BIFFCodeToError(v[0]);
      break;
    default: value.Type = xevNil; break;
  }
  return true;
}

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
  for (int col = first; col <= last; ++col) {
    TXLSExternalCell cell;
    cell.Col = col;
    cell.Row = row;
    if (!ReadCachedValue(data, pos, cell.Value)) return;
    target->Cells.push_back(std::move(cell));
  }
}

// A DDE conversation's SUPBOOK as a link: its application and topic, and an
// item for each EXTERNNAME with the values last read where it has them.
std::unique_ptr<TXLSDdeLink> DdeLink(const std::string& path, const TBIFFExternRefs::TSupBook& book) {
  auto dde = std::make_unique<TXLSDdeLink>();
  const std::size_t mark = path.find('\x03');
  dde->Service = path.substr(0, mark);
  dde->Topic = path.substr(mark + 1);
  for (const auto& [id, data] : book.Records) {
    TXLSDdeItem item;
    std::size_t pos = 0;
    if (id != BIFFId::EXTERNNAME || !BIFFFormulaBook::ParseExternName(data, item.Name, pos)) continue;
    const uint16_t options = LittleEndian::GetU16(data.data());
    item.Advise = options & 0x0002;
    item.PreferPic = options & 0x0004;
    item.Ole = options & 0x0008;
    // The values: last column, last row, then one value each, row by row.
    if (pos + 3 <= data.size()) {
      item.Cols = data[pos] + 1;
      item.Rows = LittleEndian::GetU16(data.data() + pos + 1) + 1;
      pos += 3;
      TXLSExternalValue value;
      for (int n = 0; n < item.Rows * item.Cols && ReadCachedValue(data, pos, value); ++n) item.Values.push_back(value);
      item.HasValues = static_cast<int>(item.Values.size()) == item.Rows * item.Cols;
      if (!item.HasValues) {
        item.Values.clear();
        item.Rows = item.Cols = 1;
      }
    }
    dde->Items.push_back(std::move(item));
  }
  return dde;
}

// The workbooks and DDE conversations an XLS file links (its SUPBOOKs of
// other workbooks, with their sheet names, defined names and cached values,
// and of DDE conversations, with their items) become the model's external
// links, which an XLSX package writes; none when the model has links
// already.
TLinkNumbers LinkOtherBooks(TBIFFContainer& container, TWbManager& manager) {
  TLinkNumbers numbers;
  TXLSExternalLinks& links = manager.ExternalLinks();
  if (links.Count() > 0) return numbers;
  const std::vector<TBIFFExternRefs::TSupBook>& books = container.ExternRefs().SupBooks();
  for (std::size_t i = 0; i < books.size(); ++i) {
    std::string path;
    std::vector<std::string> sheets;
    // A link to the sheet that holds the formula has no link of the XLSX
    // form: left out, the links after it are numbered as written.
    if (books[i].IsSelf() ||
        !BIFFFormulaBook::ParseSupBook(books[i].Data.data(), static_cast<int>(books[i].Data.size()), path, sheets) ||
        path.empty() || BIFFFormulaBook::IsSameSheetPath(path))
      continue;
    if (BIFFFormulaBook::IsDdePath(path)) {
      links.Add()->Dde = DdeLink(path, books[i]);
      numbers[i] = links.Count();
      continue;
    }
    auto book = std::make_unique<TXLSExternalBook>();
    book->FileName = BIFFFormulaBook::SupBookTarget(path);
    book->SheetNames = sheets;
    TXLSExternalSheetData* sheet = nullptr;
    for (const auto& [id, data] : books[i].Records) {
      std::string name;
      std::size_t end = 0;
      if (id == BIFFId::XCT && data.size() >= 4) {
        sheet = &book->SheetDataSet.emplace_back();
        sheet->SheetId = LittleEndian::GetU16(data.data() + 2);
      } else if (id == BIFFId::CRN && sheet) {
        ReadCachedRow(data, *sheet);
      } else if (id == BIFFId::EXTERNNAME && BIFFFormulaBook::ParseExternName(data, name, end)) {
        // The sheet's number (0: the whole book) follows the options.
        TXLSExternalName& external = book->DefinedNames.emplace_back();
        external.Name = std::move(name);
        const int sheetNumber = LittleEndian::GetU16(data.data() + 2);
        external.SheetId = sheetNumber > 0 ? sheetNumber - 1 : -1;
        // What the name refers to, where the record holds it (its size,
        // then the formula), so that a reader finds the cells it caches: a
        // formula of the workbook that numbers this link among its links.
        if (end + 2 <= data.size()) {
          const std::size_t size = LittleEndian::GetU16(data.data() + end);
          if (size > 0 && end + 2 + size <= data.size()) {
            const std::string refersTo = DecodeBIFFExternNameFormula(
                data.data() + end + 2, static_cast<int>(size), std::to_string(links.Count() + 1), sheets);
            if (!refersTo.empty()) external.RefersTo = "=" + refersTo;
          }
        }
      }
    }
    links.Add()->Book = std::move(book);
    numbers[i] = links.Count();
  }
  return numbers;
}

// A defined name that got another name: its scope (the sheet it is local
// to, -1 for the workbook's), its name before and after.
struct TRenamedName {
  int Sheet;
  std::string From, To;
};

// A name with the characters no XML attribute carries (control
// characters, U+FFFE and U+FFFF: an XLS file may hold them) put as "_".
std::string XmlNameOf(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20) {
      out += '_';
    } else if (c == 0xEF && i + 2 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(name[i + 2]) & 0xFE) == 0xBE) {
      out += '_';
      i += 2;
    } else {
      out += name[i];
    }
  }
  return out;
}

// The names the XLSX form cannot take as they are get another name, so that
// the texts made after this name them: one with characters XML cannot carry
// has them put as "_" (the save stopped on it); one an XLS sheet allows that
// reads as a cell of the larger sheet of the XLSX form ("On2": column ON,
// row 2) gets a "_" before it, as Excel renames such a name. More "_" go
// before it where that name is taken in the same scope.
std::vector<TRenamedName> RenameNamesXlsxRefuses(TWbDefinedNames& names) {
  std::vector<TRenamedName> renamed;
  for (int i = 0; i < names.Count(); ++i) {
    const TWbDefinedName& name = *names.GetItems(i);
    if (name.Deleted || name.GetName().empty()) continue;
    std::string to = XmlNameOf(name.GetName());
    int col = 0, row = 0;
    if (WbUtils::RefStrToColRow(UUnicode::UpperCase(to), col, row)) to.insert(0, "_");
    if (to == name.GetName()) continue;
    while (names.FindLocal(to, name.LocalSheetId) >= 0) to.insert(0, "_");
    renamed.push_back({name.LocalSheetId, name.GetName(), to});
    names.Rename(i, to);
  }
  return renamed;
}

// A formula text of that sheet (-1: of a workbook's name) with the renamed
// names it names under their new names: a bare name or one after a sheet is
// that sheet's own first, then the workbook's; "[0]!" names the workbook's.
// A text that names none, or that is no formula, stays as it is.
std::string RenameInText(const std::string& text, int sheet, bool ofName, const std::vector<TRenamedName>& renamed,
                         const TWbDataWorksheets& worksheets) {
  TFormulaTree tree;
  std::string error;
  if (renamed.empty() || !ParseFormulaText(text, tree, error, ofName)) return text;
  const auto find = [&renamed](int scope, const std::string& name) -> const TRenamedName* {
    for (const TRenamedName& r : renamed)
      if (r.Sheet == scope && UUnicode::SameText(r.From, name)) return &r;
    return nullptr;
  };
  // Replaced from the end, so that the places before stay where they are.
  // The span replaced is the name as the text spells it: matched with case
  // folding, it may take other bytes than the name's own spelling ("ſ" for "s").
  struct TFound {
    std::size_t At, Length;
    const TRenamedName* Name;
  };
  std::vector<TFound> found;
  for (const TFormulaNode& n : tree.Nodes) {
    if (n.Kind != TFormulaNode::fnName) continue;
    int scope = sheet;
    if (n.Prefix >= 0) {
      const TFormulaSheetPrefix& p = tree.Prefixes[static_cast<std::size_t>(n.Prefix)];
      if (p.ThisBook && p.First.empty()) scope = -1;
      else if (p.Book > 0 || !p.BookName.empty() || p.ThisBook || p.Deleted || !p.Dde.empty() || !p.Last.empty())
        continue;
      else if ((scope = worksheets.Find(p.First)) < 0) continue;
    }
    const TRenamedName* r = scope >= 0 ? find(scope, n.Text) : nullptr;
    if (!r) r = find(-1, n.Text);
    if (r) found.push_back({n.NamePos, n.Text.size(), r});
  }
  std::sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) { return a.At > b.At; });
  std::string out = text;
  for (const TFound& f : found) out.replace(f.At, f.Length, f.Name->To);
  return out;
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
  // The texts of the XLSX form number the other workbooks and the DDE
  // conversations as its links.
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
  TWbDataWorksheets& worksheets = manager->Worksheets();
  const std::vector<TRenamedName> renamed = RenameNamesXlsxRefuses(names);
  for (int i = 0; i < names.Count(); ++i) {
    TWbDefinedName& name = *names.GetItems(i);
    if (name.Deleted) continue;
    // A name given as text keeps its text, with the renamed names in it.
    if (name.Ptgs.empty()) {
      if (!name.Formula.empty())
        name.Formula = RenameInText(name.Formula, name.LocalSheetId, true, renamed, worksheets);
      continue;
    }
    std::string formula;
    if (text(name.Ptgs.data(), static_cast<int>(name.Ptgs.size()), name.LocalSheetId, formula))
      name.SetContent(formula);
  }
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
      if (TXLSCellMMU::CellTypeOf(item) < xctFloatFormula) continue;
      if (!TXLSCellMMU::IsFormulaCompiled(item)) {
        // A formula given as text keeps its text, with the renamed names in it.
        const auto type = static_cast<TXLSCellFormulaType>(item.Item[2] & 7);
        if (renamed.empty() || (type != xcftNormal && type != xcftArray)) continue;
        const std::string formula = cells.GetFormulaText(item);
        std::string again = RenameInText(formula, s, false, renamed, worksheets);
        if (again != formula) found.push_back({cells.IterCol(), cells.IterRow(), std::move(again)});
        continue;
      }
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
  // The conditional formats and validations the XLS form kept as records.
  BIFFSheetFormats::ToModel(*container, *manager, context);
}
