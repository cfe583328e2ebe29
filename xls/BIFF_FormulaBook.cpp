/*
 * Turns stored BIFF8 formula blocks into text and resolves what their tokens say about sheets,
 * names and other workbooks. BlockText chooses by the block's first byte: data tables are spelled
 * out here, a cell that leans on a host cell gets its text through HostFormulaText, and the rest
 * goes to DecodeBIFFFormula with the context. The context follows an EXTERNSHEET index through its
 * SUPBOOK to a target; in the other direction it looks up the entry a reference needs and may
 * append one. Results are positions in the container's shared lists, which is why new items go at
 * the end.
 */
#include "BIFF_FormulaBook.h"

#include <algorithm>
#include <cctype>

#include "BIFF_Container.h"
#include "BIFF_FormulaDecoder.h"
#include "BIFF_LittleEndian.h"
#include "BIFF_Records.h"
#include "BIFF_Utils.h"
#include "UException.h"
#include "UUnicode.h"
#include "WbManager.h"
#include "XLSCellMMU.h"

namespace {

constexpr uint16_t kSelfBookMark = 0x0401;
constexpr uint16_t kAddInBookMark = 0x3A01;
// The ref index of an entry that names the workbook itself, not a sheet.
constexpr uint16_t kWorkbookTab = 0xFFFE;

// The size test comes first because it covers the read of the mark in bytes 2 and 3. A SUPBOOK of
// another workbook can hold the same two bytes there as part of its path, and its length tells it
// apart.
bool IsAddInBook(const TBIFFExternRefs::TSupBook& book) {
  return book.Data.size() == 4 && LittleEndian::GetU16(book.Data.data() + 2) == kAddInBookMark;
}

// An XLUnicodeString (u16 count, option byte, characters) at pos; false when
// it does not fit.
bool ReadString16(const uint8_t* data, int size, int& pos, std::string& text) {
  // pos moves only on success, so strings that follow one another can be read in a row. The count
  // is in characters and bit 0 of the option byte doubles their size: 5 wide characters take 3 +
  // 10 bytes.
  if (pos + 3 > size) return false;
  const int count = LittleEndian::GetU16(data + pos);
  const int bytes = count * ((data[pos + 2] & 1) ? 2 : 1);
  if (pos + 3 + bytes > size) return false;
  text = BIFF_Utils::ReadBIFF8Chars(data + pos + 2, count);
  pos += 3 + bytes;
  return true;
}

// One character above $FF makes the whole string wide, since the option byte holds for all of it.
// The count is in UTF-16 units, so a surrogate pair counts as 2. It is stored in 16 bits, and the
// caller has to keep the text within that.
void PutString16(std::vector<uint8_t>& data, const std::u16string& text) {
  const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
  const std::size_t at = data.size();
  data.resize(at + 3);
  LittleEndian::PutU16(data.data() + at, static_cast<uint16_t>(text.size()));
  data[at + 2] = wide ? 1 : 0;
  for (const char16_t c : text) {
    data.push_back(static_cast<uint8_t>(c & 0xFF));
    if (wide) data.push_back(static_cast<uint8_t>(c >> 8));
  }
}

// The text of an EXTERNNAME record; empty for one too short for it.
std::string ExternNameText(const std::vector<uint8_t>& data) {
  std::string text;
  std::size_t end = 0;
  return BIFFFormulaBook::ParseExternName(data, text, end) ? text : std::string();
}

// The text a formula shows for a NAME record: its own, or the readable one
// of a built-in name.
std::string NameText(const TWbDefinedName& name) {
  // The record's own name wins, then the model's built-in constant, and last the raw code.
  // DefinedNameIndex compares against this same text, so a name found by its text is the one that
  // DefinedName shows.
  if (!name.GetName().empty()) return name.GetName();
  if (name.GetBuiltIn() < bnNone) return BIFFFormulaBook::BuiltInNameText(name.GetBuiltIn());
  // A built-in name the model has no constant for keeps its record's code.
  static const char* const kRawBuiltIns[14] = {
      "Consolidate_Area", "Auto_Open", "Auto_Close", "Extract",       "Database",        "Criteria",    "Print_Area",
      "Print_Titles",     "Recorder",  "Data_Form",  "Auto_Activate", "Auto_Deactivate", "Sheet_Title", "_FilterDatabase"};
  return name.BuiltInCode < 14 ? kRawBuiltIns[name.BuiltInCode] : std::string();
}

// A data table's first cell keeps $BA, its options and its input cells
// (u16 column, u32 row each; column $FFFF: none).
std::string DataTableText(const uint8_t* block, int size) {
  // Two bytes of marker and options and two cells of 6 bytes each make 14.
  if (size < 14) throw Exception("Data table formula too short");
  const uint8_t options = block[1];
  const auto cell = [block](int at) -> std::string {
    const uint16_t col = LittleEndian::GetU16(block + at);
    if (col == 0xFFFF) return {};
    // The row is 32 bits wide: one past the last row of a sheet is no cell.
    const uint32_t row = LittleEndian::GetU32(block + at + 2);
    if (col > XLS_MAXCOL || row > static_cast<uint32_t>(XLS_MAXROW))
      throw Exception("Data table input cell outside the sheet");
    return WbUtils::ColRowToRefStr(col, static_cast<int>(row));
  };
  // Both cells are decoded before the options are looked at, so an input cell outside the sheet
  // raises even where the options leave it out of the text. A column of $FFFF gives an empty
  // string without its row being checked.
  const std::string first = cell(2), second = cell(8);
  // A two-variable table has its row input cell first, its column input cell
  // second; a one-variable table has one, a row or a column input cell.
  if (options & TXLSFormulaHelper::Dt2D) return "TABLE(" + first + "," + second + ")";
  if (options & TXLSFormulaHelper::DtR) return "TABLE(" + first + ",)";
  return "TABLE(," + first + ")";
}

} // namespace

namespace BIFFFormulaBook {

// Raises when the block is too short for its kind or when the host cell yields no formula; a
// caller gets either a text or an exception. The sheet index is that of the cell holding the
// block, and the host is looked up on the same sheet.
std::string BlockText(const uint8_t* block, int size, const TBIFFFormulaContext& context, int sheetIndex) {
  if (size < 1) throw Exception("Formula without tokens");
  switch (block[0]) {
    case 0xBA: return DataTableText(block, size);
    case 0xB8:
    case 0xB9:
    case 0xBB: {
      if (size < 7) throw Exception("Formula too short");
      const int col = LittleEndian::GetU16(block + 1);
      // The stored row has 32 bits. Cutting it to one past the last row keeps the conversion to
      // int from turning a huge value negative.
      const int row = static_cast<int>(std::min<uint32_t>(LittleEndian::GetU32(block + 3), XLS_MAXROW + 1u));
      std::string text = context.HostFormulaText(sheetIndex, col, row);
      if (text.empty())
        throw Exception("No formula at the host cell " + WbUtils::ColRowToRefStr(col, row) + " of this cell");
      return text;
    }
    default: return DecodeBIFFFormula(block, size, context, sheetIndex);
  }
}

// Indexed by the model's constants, whose order is not that of the record codes in NameText:
// Extract is 1 here and 3 there. The table has to follow the constants if they change.
std::string BuiltInNameText(uint8_t builtIn) {
  static const char* const kTexts[bnNone] = {"Consolidate_Area", "Extract",      "Database",    "Criteria",
                                             "Print_Area",       "Print_Titles", "Sheet_Title", "_FilterDatabase"};
  return builtIn < bnNone ? kTexts[builtIn] : std::string();
}

// The results are cleared first, so a SUPBOOK for this workbook or for add-ins returns true with
// an empty path and no sheets. On false, path and sheets may hold what was read before the data
// ran out.
bool ParseSupBook(const uint8_t* data, int size, std::string& path, std::vector<std::string>& sheets) {
  path.clear();
  sheets.clear();
  if (size < 4) return false;
  const int count = LittleEndian::GetU16(data);
  const uint16_t mark = LittleEndian::GetU16(data + 2);
  if (mark == kSelfBookMark || mark == kAddInBookMark) return true;
  // Only the sheet count is skipped. The two bytes tested as a mark above are, in any other
  // SUPBOOK, the character count of the path.
  int pos = 2;
  if (!ReadString16(data, size, pos, path)) return false;
  for (int i = 0; i < count; ++i) {
    std::string sheet;
    if (!ReadString16(data, size, pos, sheet)) return false;
    sheets.push_back(std::move(sheet));
  }
  return true;
}

// The character count is the single byte at 6 and the option byte sits at 7, so the characters
// start at 8. A name of 3 narrow characters ends at 11, one of 3 wide characters at 14. The end is
// the offset just past the name; it is also set when the name runs past the data and the result is
// false.
bool ParseExternName(const std::vector<uint8_t>& data, std::string& text, std::size_t& end) {
  if (data.size() < 8) return false;
  const int count = data[6];
  end = 8 + static_cast<std::size_t>(count) * ((data[7] & 1) ? 2 : 1);
  if (end > data.size()) return false;
  text = BIFF_Utils::ReadBIFF8Chars(data.data() + 7, count);
  return true;
}

bool IsDdePath(const std::string& path) {
  // An encoded file path starts with 1 and separates its folders with 3; a
  // DDE path is the application, 3 and the topic.
  return !path.empty() && path[0] != '\x01' && path[0] != '\x02' && path.find('\x03') != std::string::npos;
}

// The path is a single NUL character, which is not the same as an empty path. XtiTarget gives such
// a SUPBOOK no target.
bool IsSameSheetPath(const std::string& path) { return path.size() == 1 && path[0] == '\0'; }

std::string SupBookTarget(const std::string& path) {
  if (path.empty() || path[0] != '\x01') return path;
  std::string out;
  bool drive = false, url = false;
  for (std::size_t i = 1; i < path.size(); ++i) {
    const char c = path[i];
    switch (c) {
      case '\x01':  // a drive letter follows, or "@" for a network share
        if (i + 1 < path.size()) {
          ++i;
          if (path[i] == '@') {
            out += "//";
          } else {
            out += path[i];
            out += ':';
            drive = true;
          }
        }
        break;
      case '\x02':  // the root of the workbook's own drive
      case '\x03': out += '/'; break;
      case '\x04': out += "../"; break;
      case '\x05':  // a long volume name or a URL: its length, then the text
        if (i + 1 < path.size()) {
          const std::size_t length = static_cast<unsigned char>(path[i + 1]);
          const std::string volume = path.substr(i + 2, length);
          // Steps to the last character of the counted text, and the loop's own increment goes
          // past it. With the code at 1 and a length of 4, the text fills 3 to 6 and i becomes 6.
          // Without this step the length and the text would be read again as codes.
          i += 1 + length;
          // A URL ("http://host/data/prices.xls") is the target as it stands.
          const std::size_t scheme = volume.find("://");
          if (scheme != std::string::npos && scheme > 0 &&
              std::all_of(volume.begin(), volume.begin() + static_cast<std::ptrdiff_t>(scheme),
                          [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; })) {
            out += volume;
            url = true;
          } else {
            out += "//" + volume + "/";
          }
        }
        break;
      case '\x06': case '\x07': case '\x08': break;  // Excel's own folders: the name alone
      default: out += c;
    }
  }
  // A URL already has its scheme and must return before the file prefixes are tried.
  if (url) return out;
  if (out.starts_with("//")) return "file:" + out;
  return drive ? "file:///" + out : out;
}

// For 1, 1, "C", 3, "data", 3, "a.xls" the start moves past each code in turn and ends after the
// second 3, which leaves "a.xls". A path that ends in a separator gives an empty name, and
// XtiTarget then falls back on a number.
std::string SupBookFileName(const std::string& path) {
  // An encoded path starts with 1; characters below 9 then stand for drive,
  // root, separators and the special folders, so the name is what follows
  // the last of them or of an ordinary separator.
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (c == '\\' || c == '/' || c < 9) start = i + 1;
    // A drive letter follows code 1 after the leading mark.
    if (c == 1 && i > 0 && i + 1 < path.size()) start = i + 2;
  }
  return start >= path.size() ? std::string() : path.substr(start);
}

} // namespace BIFFFormulaBook

TBIFFContainerFormulaContext::TBIFFContainerFormulaContext(TBIFFContainer& container)
    : FContainer(container), FManager(container.Manager()) {}

// The tab counts worksheets and chart sheets together in file order, so it must not be used as a
// worksheet index. The manager's name is preferred to the container's when there is a manager. A
// tab outside the order gives an empty string, which XtiTarget treats as no sheet.
std::string TBIFFContainerFormulaContext::TabName(int tab) const {
  const std::vector<TSheetPlace> order = FContainer.ChartSheets().Order(FContainer.Sheets());
  if (tab < 0 || tab >= static_cast<int>(order.size())) return {};
  const TSheetPlace& place = order[static_cast<std::size_t>(tab)];
  if (place.Chart) return FContainer.ChartSheets().GetItems(place.Index)->Name;
  if (FManager && place.Index < FManager->Worksheets().Count()) return FManager->Worksheets().GetItems(place.Index)->Name;
  return FContainer.Sheets().GetSheet(place.Index)->GetName();
}

int TBIFFContainerFormulaContext::FileTab(int sheet) const {
  return FContainer.ChartSheets().FileTab(FContainer.Sheets(), sheet);
}

// Returns false only for an index outside the EXTERNSHEET list. An entry that leads nowhere
// returns true with the target as it was reset on entry. No branch assigns xkDeleted, so that
// reset target is the one XtiForDeletedSheet can match.
bool TBIFFContainerFormulaContext::XtiTarget(int xti, TBIFFXtiTarget& target) const {
  target = TBIFFXtiTarget();
  const TBIFFExternRefs& refs = FContainer.ExternRefs();
  if (xti < 0 || xti >= static_cast<int>(refs.Xti().size())) return false;
  const TBIFFExternRefs::TXti& entry = refs.Xti()[static_cast<std::size_t>(xti)];
  if (entry.SupBook >= refs.SupBooks().size()) return true;  // names nothing
  const TBIFFExternRefs::TSupBook& book = refs.SupBooks()[entry.SupBook];
  if (IsAddInBook(book)) {
    target.Kind = TBIFFXtiTarget::xkAddIn;
    return true;
  }
  if (book.IsSelf()) {
    if (entry.FirstTab == kWorkbookTab) {
      target.Kind = TBIFFXtiTarget::xkThisBook;
      return true;
    }
    if (entry.FirstTab == TBIFFExternRefs::DeletedTab || entry.LastTab == TBIFFExternRefs::DeletedTab) return true;
    target.FirstSheet = TabName(entry.FirstTab);
    target.LastSheet = TabName(entry.LastTab);
    // One missing end makes the whole range unusable, so the name already found is dropped too.
    if (target.FirstSheet.empty() || target.LastSheet.empty()) target = TBIFFXtiTarget();
    else target.Kind = TBIFFXtiTarget::xkThisBook;
    return true;
  }
  std::string path;
  std::vector<std::string> sheets;
  if (!BIFFFormulaBook::ParseSupBook(book.Data.data(), static_cast<int>(book.Data.size()), path, sheets) ||
      BIFFFormulaBook::IsSameSheetPath(path))
    return true;
  // This test has to precede the file name lookup, since SupBookFileName would take the 3 for a
  // folder separator and keep the topic alone. The application "app" with the topic "topic"
  // becomes "app|topic", the same form DdeItem builds to compare.
  if (BIFFFormulaBook::IsDdePath(path)) {
    const std::size_t mark = path.find('\x03');
    target.Kind = TBIFFXtiTarget::xkDde;
    target.BookName = path.substr(0, mark) + "|" + path.substr(mark + 1);
    return true;
  }
  target.BookName = BIFFFormulaBook::SupBookFileName(path);
  if (target.BookName.empty()) {
    // Known only by its place among the other workbooks.
    int number = 0;
    for (std::size_t i = 0; i <= entry.SupBook; ++i)
      if (!refs.SupBooks()[i].IsSelf() && !IsAddInBook(refs.SupBooks()[i])) ++number;
    // The number counts SUPBOOKs that are neither this workbook's nor the add-ins', starting at 1;
    // DDE links count too. XtiForOtherBook, OtherBookNumber and OtherBookName count the same way,
    // so a change to one must be made in all.
    target.BookName = std::to_string(number);
  }
  target.Kind = TBIFFXtiTarget::xkOtherBook;
  if (entry.FirstTab == kWorkbookTab) return true;
  // Also catches the deleted mark $FFFF: the sheet count has 16 bits, so a list has at most 65535
  // sheets and no place of that number. The book name is cleared along with the sheets.
  if (entry.FirstTab >= sheets.size() || entry.LastTab >= sheets.size()) {
    target = TBIFFXtiTarget();
    return true;
  }
  target.FirstSheet = sheets[entry.FirstTab];
  target.LastSheet = sheets[entry.LastTab];
  return true;
}

// The index is 1-based and skips deleted entries: in the list A, a deleted entry, B, index 2 is B.
// DefinedNameIndex counts the same way in the other direction, and the two have to agree. An index
// past the last name gives an empty string.
std::string TBIFFContainerFormulaContext::DefinedName(int index) const {
  if (!FManager || index < 1) return {};
  // Formulas count the NAME records written, which leave out deleted entries.
  TWbDefinedNames& names = FManager->Workbook().DefinedNames();
  for (int i = 0, place = 0; i < names.Count(); ++i) {
    const TWbDefinedName& name = *names.GetItems(i);
    if (name.Deleted) continue;
    if (++place != index) continue;
    // A sheet's own name with its sheet, as formulas of other sheets show it.
    if (name.LocalSheetId >= 0 && name.LocalSheetId < FManager->Worksheets().Count())
      return BIFFSheetNameText(FManager->Worksheets().GetItems(name.LocalSheetId)->Name) + "!" + NameText(name);
    return NameText(name);
  }
  return {};
}

// The index is 1-based and counts only EXTERNNAME records, passing over others kept under the same
// SUPBOOK. The pointer leads into the stored records, so it must be used before anything is added
// to them.
const std::vector<uint8_t>* TBIFFContainerFormulaContext::ExternNameRecord(int xti, int index) const {
  const TBIFFExternRefs& refs = FContainer.ExternRefs();
  if (xti < 0 || xti >= static_cast<int>(refs.Xti().size()) || index < 1) return nullptr;
  const uint16_t bookIndex = refs.Xti()[static_cast<std::size_t>(xti)].SupBook;
  if (bookIndex >= refs.SupBooks().size()) return nullptr;
  int place = 0;
  for (const auto& [id, data] : refs.SupBooks()[bookIndex].Records)
    if (id == BIFFId::EXTERNNAME && ++place == index) return &data;
  return nullptr;
}

// For this workbook's own SUPBOOK the index goes to DefinedName, because the SUPBOOK's records do
// not hold those names. A name that is not found and one that can not be read both give an empty
// string.
std::string TBIFFContainerFormulaContext::ExternName(int xti, int index) const {
  const TBIFFExternRefs& refs = FContainer.ExternRefs();
  // Through this workbook's SUPBOOK a name is one of its own NAME records.
  if (xti >= 0 && xti < static_cast<int>(refs.Xti().size()) &&
      refs.Xti()[static_cast<std::size_t>(xti)].SupBook < refs.SupBooks().size() &&
      refs.SupBooks()[refs.Xti()[static_cast<std::size_t>(xti)].SupBook].IsSelf())
    return index < 1 ? std::string() : DefinedName(index);
  const std::vector<uint8_t>* data = ExternNameRecord(xti, index);
  return data ? ExternNameText(*data) : std::string();
}

// Applies to names of other workbooks only; any other target gives an empty string, as does a name
// that belongs to the whole workbook. A stored place of 2 is the second sheet, at position 1 in
// the parsed list.
std::string TBIFFContainerFormulaContext::ExternNameSheet(int xti, int index) const {
  TBIFFXtiTarget target;
  if (!XtiTarget(xti, target) || target.Kind != TBIFFXtiTarget::xkOtherBook) return {};
  const std::vector<uint8_t>* data = ExternNameRecord(xti, index);
  if (!data || data->size() < 4) return {};
  // The sheet's place in the SUPBOOK's list (1-based; 0: the whole workbook).
  const int sheet = LittleEndian::GetU16(data->data() + 2);
  const TBIFFExternRefs::TSupBook& book =
      FContainer.ExternRefs().SupBooks()[FContainer.ExternRefs().Xti()[static_cast<std::size_t>(xti)].SupBook];
  std::string path;
  std::vector<std::string> sheets;
  if (sheet < 1 ||
      !BIFFFormulaBook::ParseSupBook(book.Data.data(), static_cast<int>(book.Data.size()), path, sheets) ||
      sheet > static_cast<int>(sheets.size()))
    return {};
  return sheets[static_cast<std::size_t>(sheet) - 1];
}

int TBIFFContainerFormulaContext::SheetIndex(const std::string& name) const {
  if (FManager) return FManager->Worksheets().Find(name);
  const TSheet* sheet = FContainer.Sheets().FindByName(name);
  return sheet ? sheet->Index() : -1;
}

// Returns the first SUPBOOK for this workbook and creates one at the end if there is none, so the
// positions in existing entries stay right. Appending can move the list's storage: do not hold a
// reference to a SUPBOOK across this call. The result is -1 when 16 bits can not number another
// SUPBOOK.
int TBIFFContainerFormulaContext::SelfBook() {
  TBIFFExternRefs& refs = FContainer.ExternRefs();
  for (std::size_t i = 0; i < refs.SupBooks().size(); ++i)
    if (refs.SupBooks()[i].IsSelf()) return static_cast<int>(i);
  if (refs.SupBooks().size() >= 0xFFFF) return -1;
  // Counts every sheet of the directory; the writer sets it again for the
  // sheets the file gets.
  uint8_t data[4];
  const int tabs = FContainer.Sheets().Count() + FContainer.ChartSheets().Count();
  LittleEndian::PutU16(data, static_cast<uint16_t>(tabs));
  LittleEndian::PutU16(data + 2, kSelfBookMark);
  refs.AddSupBook(data, 4);
  return static_cast<int>(refs.SupBooks().size()) - 1;
}

// Looks for an identical entry before adding, so that repeated references share one index and do
// not use up the limit. The parameters are compared as int but stored in 16 bits; callers must
// pass values that fit. Returns -1 when the list is full.
int TBIFFContainerFormulaContext::FindOrAddXti(int book, int firstTab, int lastTab) {
  TBIFFExternRefs& refs = FContainer.ExternRefs();
  const std::vector<TBIFFExternRefs::TXti>& xti = refs.Xti();
  for (std::size_t i = 0; i < xti.size(); ++i)
    if (xti[i].SupBook == book && xti[i].FirstTab == firstTab && xti[i].LastTab == lastTab) return static_cast<int>(i);
  if (static_cast<int>(xti.size()) >= MaxXti) return -1;
  return refs.AddXti({static_cast<uint16_t>(book), static_cast<uint16_t>(firstTab), static_cast<uint16_t>(lastTab)});
}

// Takes worksheet indexes and turns them into file tabs, which count chart sheets as well. The
// tabs are put in ascending order, so a range given backwards finds the same entry as the forward
// one.
int TBIFFContainerFormulaContext::XtiForSheets(int firstSheet, int lastSheet) {
  const int count = FContainer.Sheets().Count();
  if (firstSheet < 0 || lastSheet < 0 || firstSheet >= count || lastSheet >= count) return -1;
  int firstTab = FileTab(firstSheet), lastTab = FileTab(lastSheet);
  if (firstTab > lastTab) std::swap(firstTab, lastTab);
  const int book = SelfBook();
  return book < 0 ? -1 : FindOrAddXti(book, firstTab, lastTab);
}

// Links only to workbooks and sheets the file already lists, and adds at most an EXTERNSHEET
// entry. An empty sheet name asks for the workbook itself. The sheet is matched with SameText and
// its place in the SUPBOOK's list becomes both the first and the last tab.
int TBIFFContainerFormulaContext::XtiForOtherBook(int bookNumber, const std::string& sheet) {
  if (bookNumber < 1) return -1;
  TBIFFExternRefs& refs = FContainer.ExternRefs();
  // The other workbooks the file already links, in their order.
  for (std::size_t i = 0, number = 0; i < refs.SupBooks().size(); ++i) {
    const TBIFFExternRefs::TSupBook& book = refs.SupBooks()[i];
    if (book.IsSelf() || IsAddInBook(book) || ++number != static_cast<std::size_t>(bookNumber)) continue;
    std::string path;
    std::vector<std::string> sheets;
    if (!BIFFFormulaBook::ParseSupBook(book.Data.data(), static_cast<int>(book.Data.size()), path, sheets)) return -1;
    if (sheet.empty()) return FindOrAddXti(static_cast<int>(i), kWorkbookTab, kWorkbookTab);
    for (std::size_t s = 0; s < sheets.size(); ++s)
      if (UUnicode::SameText(sheets[s], sheet)) return FindOrAddXti(static_cast<int>(i), static_cast<int>(s), static_cast<int>(s));
    return -1;
  }
  return -1;
}

// Gives the 1-based number that XtiForOtherBook and OtherBookName take, or 0 when no file name
// matches. The number goes up before the path is examined, so DDE links and unreadable SUPBOOKs
// keep their place in the count.
int TBIFFContainerFormulaContext::OtherBookNumber(const std::string& fileName) const {
  const TBIFFExternRefs& refs = FContainer.ExternRefs();
  int number = 0;
  for (const TBIFFExternRefs::TSupBook& book : refs.SupBooks()) {
    if (book.IsSelf() || IsAddInBook(book)) continue;
    ++number;
    std::string path;
    std::vector<std::string> sheets;
    if (BIFFFormulaBook::ParseSupBook(book.Data.data(), static_cast<int>(book.Data.size()), path, sheets) &&
        !BIFFFormulaBook::IsDdePath(path) && UUnicode::SameText(BIFFFormulaBook::SupBookFileName(path), fileName))
      return number;
  }
  return 0;
}

// On success xti and nameIndex together identify the name. The entry is the workbook-level one
// even for a sheet's own name, since the EXTERNNAME record itself carries the sheet. When the
// result is false, nameIndex may already be set, so check the result first.
bool TBIFFContainerFormulaContext::OtherBookName(int bookNumber, const std::string& sheet, const std::string& name,
                                                 int& xti, int& nameIndex) {
  xti = -1;
  nameIndex = 0;
  const TBIFFExternRefs& refs = FContainer.ExternRefs();
  for (std::size_t i = 0, number = 0; i < refs.SupBooks().size(); ++i) {
    const TBIFFExternRefs::TSupBook& book = refs.SupBooks()[i];
    if (book.IsSelf() || IsAddInBook(book) || ++number != static_cast<std::size_t>(bookNumber)) continue;
    // The scope an EXTERNNAME gives after its options: the sheet's place in
    // the SUPBOOK's list, 1-based, or 0 for the workbook's own name.
    std::size_t scope = 0;
    if (!sheet.empty()) {
      std::string path;
      std::vector<std::string> sheets;
      BIFFFormulaBook::ParseSupBook(book.Data.data(), static_cast<int>(book.Data.size()), path, sheets);
      while (scope < sheets.size() && !UUnicode::SameText(sheets[scope], sheet)) ++scope;
      // The search leaves a 0-based place and the record holds a 1-based one: the second sheet
      // stops at 1 and is looked for as 2. An unknown sheet must fail here, because a scope of 0
      // would match the workbook's own names.
      if (scope == sheets.size()) return false;
      ++scope;
    }
    int place = 0;
    for (const auto& [id, data] : book.Records) {
      if (id != BIFFId::EXTERNNAME) continue;
      ++place;
      if (data.size() >= 4 && LittleEndian::GetU16(data.data() + 2) == scope &&
          UUnicode::SameText(ExternNameText(data), name)) {
        nameIndex = place;
        break;
      }
    }
    if (!nameIndex) return false;
    xti = FindOrAddXti(static_cast<int>(i), kWorkbookTab, kWorkbookTab);
    return xti >= 0;
  }
  return false;
}

// Finds items that the file already has and adds no SUPBOOK or EXTERNNAME. The conversation,
// written "app|topic", is compared with SameText, while the item has to match exactly.
bool TBIFFContainerFormulaContext::DdeItem(const std::string& conversation, const std::string& item, int& xti,
                                           int& nameIndex) {
  xti = -1;
  nameIndex = 0;
  const TBIFFExternRefs& refs = FContainer.ExternRefs();
  for (std::size_t i = 0; i < refs.SupBooks().size(); ++i) {
    const TBIFFExternRefs::TSupBook& book = refs.SupBooks()[i];
    std::string path;
    std::vector<std::string> sheets;
    if (book.IsSelf() || IsAddInBook(book) ||
        !BIFFFormulaBook::ParseSupBook(book.Data.data(), static_cast<int>(book.Data.size()), path, sheets) ||
        !BIFFFormulaBook::IsDdePath(path))
      continue;
    const std::size_t mark = path.find('\x03');
    if (!UUnicode::SameText(path.substr(0, mark) + "|" + path.substr(mark + 1), conversation)) continue;
    // The server tells its items apart by their letter case: an item is
    // found only as written.
    int place = 0;
    for (const auto& [id, data] : book.Records) {
      if (id != BIFFId::EXTERNNAME) continue;
      ++place;
      if (ExternNameText(data) == item) {
        nameIndex = place;
        break;
      }
    }
    // The search goes on, since a later SUPBOOK may hold the same conversation with this item.
    if (!nameIndex) continue;
    // The conversation's own entry, whatever sheet numbers it carries.
    for (std::size_t x = 0; x < refs.Xti().size() && xti < 0; ++x)
      if (refs.Xti()[x].SupBook == i) xti = static_cast<int>(x);
    if (xti < 0) xti = FindOrAddXti(static_cast<int>(i), kWorkbookTab, kWorkbookTab);
    return xti >= 0;
  }
  return false;
}

// Entries of other workbooks can resolve to the same empty target, so the SUPBOOK is checked as
// well. When nothing matches, an entry with both tabs at $FFFF is appended.
int TBIFFContainerFormulaContext::XtiForDeletedSheet() {
  const TBIFFExternRefs& refs = FContainer.ExternRefs();
  // Any entry of this workbook that names a sheet no more will do.
  for (std::size_t i = 0; i < refs.Xti().size(); ++i) {
    TBIFFXtiTarget target;
    if (XtiTarget(static_cast<int>(i), target) && target.Kind == TBIFFXtiTarget::xkDeleted &&
        refs.Xti()[i].SupBook < refs.SupBooks().size() && refs.SupBooks()[refs.Xti()[i].SupBook].IsSelf())
      return static_cast<int>(i);
  }
  const int book = SelfBook();
  return book < 0 ? -1 : FindOrAddXti(book, TBIFFExternRefs::DeletedTab, TBIFFExternRefs::DeletedTab);
}

// The sheet's own name hides a workbook name of the same text, wherever the two stand in the list.
// A name of another sheet is not matched, and a sheetIndex of -1 finds workbook names only. The
// result is the 1-based place among undeleted names; 0 means no match or no manager.
int TBIFFContainerFormulaContext::DefinedNameIndex(const std::string& name, int sheetIndex) const {
  if (!FManager) return 0;
  TWbDefinedNames& names = FManager->Workbook().DefinedNames();
  int local = 0, global = 0;
  for (int i = 0, place = 0; i < names.Count(); ++i) {
    const TWbDefinedName& item = *names.GetItems(i);
    if (item.Deleted) continue;
    ++place;
    if (local || !UUnicode::SameText(NameText(item), name)) continue;
    if (item.LocalSheetId >= 0 && item.LocalSheetId == sheetIndex) local = place;
    else if (item.LocalSheetId < 0 && !global) global = place;
  }
  return local ? local : global;
}

// Only array and data table formulas can be hosts; for any other cell the result is empty and
// BlockText raises. A host that is not compiled has its text read directly, a compiled one goes
// back through BlockText.
std::string TBIFFContainerFormulaContext::HostFormulaText(int sheetIndex, int col, int row) const {
  if (FInHost || !FManager || sheetIndex < 0 || sheetIndex >= FManager->Worksheets().Count()) return {};
  TXLSCellMMU& cells = FManager->Worksheets().GetItems(sheetIndex)->Cells();
  TXLSCellItem item;
  if (!cells.FindCell(col, row, item) || TXLSCellMMU::CellTypeOf(item) < xctFloatFormula) return {};
  const auto type = static_cast<TXLSCellFormulaType>(item.Item[2] & 7);
  if (type != xcftArray && type != xcftDataTable) return {};
  if (!TXLSCellMMU::IsFormulaCompiled(item)) return cells.GetFormulaText(item);
  int size = 0;
  const uint8_t* block = TXLSCellMMU::GetFormulaPtgs(item, size);
  // While the flag is set a nested call returns empty, so a host block that points to another
  // host, or to itself, ends in BlockText's exception instead of endless recursion. The destructor
  // resets the flag also when decoding raises; otherwise each later host lookup on this context
  // would come back empty.
  struct TGuard {
    bool& Flag;
    explicit TGuard(bool& flag) : Flag(flag) { Flag = true; }
    ~TGuard() { Flag = false; }
  } guard(FInHost);
  return BIFFFormulaBook::BlockText(block, size, *this, sheetIndex);
}

// Unlike the lookups for other workbooks, this one creates what it does not find: the add-in
// SUPBOOK, the function's EXTERNNAME and the entry. A second call with the same name finds them
// again and returns the same pair.
bool TBIFFContainerFormulaContext::AddInFunction(const std::string& name, int& xti, int& nameIndex) {
  xti = -1;
  nameIndex = 0;
  if (name.empty()) return false;
  TBIFFExternRefs& refs = FContainer.ExternRefs();
  int book = -1;
  for (std::size_t i = 0; i < refs.SupBooks().size() && book < 0; ++i)
    if (IsAddInBook(refs.SupBooks()[i])) book = static_cast<int>(i);
  if (book < 0) {
    if (refs.SupBooks().size() >= 0xFFFF) return false;
    uint8_t data[4];
    LittleEndian::PutU16(data, 1);
    LittleEndian::PutU16(data + 2, kAddInBookMark);
    refs.AddSupBook(data, 4);
    book = static_cast<int>(refs.SupBooks().size()) - 1;
  }
  int place = 0;
  for (const auto& [id, data] : refs.SupBooks()[static_cast<std::size_t>(book)].Records)
    if (id == BIFFId::EXTERNNAME) {
      ++place;
      if (UUnicode::SameText(ExternNameText(data), name)) nameIndex = place;
      if (nameIndex) break;
    }
  const std::u16string units = UUnicode::Utf8ToUtf16(name);
  if (!nameIndex) {
    // The record stores the length in one byte, counted in UTF-16 units and not in the bytes of
    // the UTF-8 name.
    if (units.size() > 255) return false;
    // No options, two reserved words, the name, and the formula an add-in
    // function's name carries: #REF!.
    std::vector<uint8_t> data(6, 0);
    data.push_back(static_cast<uint8_t>(units.size()));
    std::vector<uint8_t> text;
    PutString16(text, units);
    // PutString16 writes a 16-bit count, but this record has its one-byte count already, so the
    // first two bytes are left out and the option byte follows at 7, where ParseExternName reads
    // it. For "FOO" that makes 6 + 1 + 1 + 3 bytes, and 15 with the formula.
    data.insert(data.end(), text.begin() + 2, text.end());
    for (const uint8_t b : {0x02, 0x00, 0x1C, 0x17}) data.push_back(b);
    refs.AddToSupBook(book, BIFFId::EXTERNNAME, data.data(), static_cast<int>(data.size()));
    // The loop found no match and so counted all the EXTERNNAME records; the new one is next after
    // them.
    nameIndex = place + 1;
  }
  xti = FindOrAddXti(book, kWorkbookTab, kWorkbookTab);
  return xti >= 0;
}
