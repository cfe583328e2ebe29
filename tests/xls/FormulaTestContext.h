/*
 * Answers the formula code's questions from public lists, so a test can set up a workbook, run the
 * code and then look at what was added. The const lookups change nothing; most of the others
 * append an entry to Xti when none fits, and two of them also write ExternNames. An EXTERNSHEET
 * index is a position in Xti and half of each ExternNames key, so entries must not be reordered or
 * removed once an index is out. Those indexes count from 0, while names and other workbooks count
 * from 1, leaving 0 for "not found".
 */
#pragma once
// An in-memory workbook for the formula encoder's and decoder's tests: sheet
// names, EXTERNSHEET entries, defined names and EXTERNNAMEs in plain lists,
// filled by the test and grown by the encoder as a workbook would grow.
#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "BIFF_FormulaContext.h"
#include "UUnicode.h"

class TFormulaTestContext : public TBIFFFormulaContext {
public:
  struct TName {
    std::string Name;
    int Sheet = -1; // -1 for a workbook-level name, else the sheet it is local to
  };

  std::vector<std::string> Sheets{"Sheet1", "Sheet2", "Sheet3"};
  std::vector<TBIFFXtiTarget> Xti;  // EXTERNSHEET entries in order
  std::vector<TName> Names;         // NAME records in order (index 1 is Names[0])
  // (xti, 1-based index) -> EXTERNNAME text.
  std::map<std::pair<int, int>, std::string> ExternNames;
  // (sheet, col, row) -> the host formula's text.
  std::map<std::tuple<int, int, int>, std::string> HostFormulas;
  // External workbooks by their 1-based number: name and sheets.
  std::vector<std::pair<std::string, std::vector<std::string>>> OtherBooks;
  // Their defined names, by the same number.
  std::vector<std::vector<std::string>> OtherBookNames;

  // Adds an entry for sheets first..last of this workbook; its index.
  int AddThisBook(const std::string& first, const std::string& last) {
    // No search for an equal entry is made here, so a test can build duplicates on purpose;
    // XtiForSheets does the search before it calls this.
    TBIFFXtiTarget t;
    t.Kind = TBIFFXtiTarget::xkThisBook;
    t.FirstSheet = first;
    t.LastSheet = last;
    Xti.push_back(t);
    return static_cast<int>(Xti.size()) - 1;
  }
  // Texts left out stay empty. An xkOtherBook entry with an empty FirstSheet stands for the
  // workbook itself, which is what OtherBookName looks for.
  int AddEntry(TBIFFXtiTarget::TKind kind, const std::string& book = {}, const std::string& first = {},
               const std::string& last = {}) {
    TBIFFXtiTarget t;
    t.Kind = kind;
    t.BookName = book;
    t.FirstSheet = first;
    t.LastSheet = last;
    Xti.push_back(t);
    return static_cast<int>(Xti.size()) - 1;
  }

  bool XtiTarget(int xti, TBIFFXtiTarget& target) const override {
    if (xti < 0 || xti >= static_cast<int>(Xti.size())) return false;
    target = Xti[xti];
    return true;
  }
  // A name local to a sheet with its sheet, as a formula of another sheet shows it.
  std::string DefinedName(int index) const override {
    if (index < 1 || index > static_cast<int>(Names.size())) return {};
    const TName& n = Names[index - 1];
    // A sheet number past the list is treated like a workbook-level name and gives the bare name.
    if (n.Sheet < 0 || n.Sheet >= static_cast<int>(Sheets.size())) return n.Name;
    const std::string& sheet = Sheets[n.Sheet];
    // Only a non-empty name of letters, digits and underscores goes unquoted. The cast in the loop
    // matters: isalnum is undefined for negative char values, which UTF-8 bytes can be.
    bool plain = !sheet.empty();
    for (const char c : sheet)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) plain = false;
    if (plain) return sheet + "!" + n.Name;
    std::string quoted = "'";
    // An apostrophe inside the quotes is doubled: a name N on the sheet Bob's comes out as
    // 'Bob''s'!N.
    for (const char c : sheet) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'!" + n.Name;
  }
  std::string ExternName(int xti, int index) const override {
    const auto it = ExternNames.find({xti, index});
    return it == ExternNames.end() ? std::string() : it->second;
  }
  std::string HostFormulaText(int sheetIndex, int col, int row) const override {
    const auto it = HostFormulas.find({sheetIndex, col, row});
    return it == HostFormulas.end() ? std::string() : it->second;
  }

  int SheetIndex(const std::string& name) const override {
    for (size_t i = 0; i < Sheets.size(); ++i)
      if (UUnicode::AsciiSameText(Sheets[i], name)) return static_cast<int>(i);
    return -1;
  }
  int XtiForSheets(int firstSheet, int lastSheet) override {
    const int count = static_cast<int>(Sheets.size());
    if (firstSheet < 0 || lastSheet < firstSheet || lastSheet >= count) return -1;
    // Exact comparison is enough, since entries made here copy their spelling from Sheets. Asking
    // twice for sheets 0 to 2 gives the same index both times.
    for (size_t i = 0; i < Xti.size(); ++i)
      if (Xti[i].Kind == TBIFFXtiTarget::xkThisBook && Xti[i].FirstSheet == Sheets[firstSheet] &&
          Xti[i].LastSheet == Sheets[lastSheet])
        return static_cast<int>(i);
    return AddThisBook(Sheets[firstSheet], Sheets[lastSheet]);
  }
  int XtiForOtherBook(int book, const std::string& sheet) override {
    if (book < 1 || book > static_cast<int>(OtherBooks.size())) return -1;
    const auto& [bookName, sheets] = OtherBooks[book - 1];
    bool known = false;
    // The workbook's own spelling goes into the entry, so "DATA" and "data" share one entry
    // instead of adding two.
    std::string stored;
    for (const std::string& s : sheets)
      if (UUnicode::AsciiSameText(s, sheet)) {
        known = true;
        stored = s;
      }
    if (!known) return -1;
    for (size_t i = 0; i < Xti.size(); ++i)
      if (Xti[i].Kind == TBIFFXtiTarget::xkOtherBook && Xti[i].BookName == bookName &&
          Xti[i].FirstSheet == stored && Xti[i].LastSheet == stored)
        return static_cast<int>(i);
    return AddEntry(TBIFFXtiTarget::xkOtherBook, bookName, stored, stored);
  }
  int OtherBookNumber(const std::string& fileName) const override {
    for (size_t i = 0; i < OtherBooks.size(); ++i)
      if (UUnicode::AsciiSameText(OtherBooks[i].first, fileName)) return static_cast<int>(i) + 1;
    return 0;
  }
  // The other workbooks' names here are their workbooks' own, none a sheet's.
  bool OtherBookName(int book, const std::string& sheet, const std::string& name, int& xti, int& nameIndex) override {
    xti = -1;
    nameIndex = 0;
    // The number is checked against OtherBookNames but also indexes OtherBooks below, so a test
    // must give every workbook with names its entry in both lists.
    if (!sheet.empty() || book < 1 || book > static_cast<int>(OtherBookNames.size())) return false;
    const std::vector<std::string>& names = OtherBookNames[book - 1];
    for (size_t i = 0; i < names.size(); ++i)
      if (UUnicode::AsciiSameText(names[i], name)) nameIndex = static_cast<int>(i) + 1;
    if (!nameIndex) return false;
    const std::string& bookName = OtherBooks[book - 1].first;
    // Stops at the first entry of this workbook that has no sheet; entries for its single sheets
    // don't serve for workbook-level names.
    for (size_t i = 0; i < Xti.size() && xti < 0; ++i)
      if (Xti[i].Kind == TBIFFXtiTarget::xkOtherBook && Xti[i].BookName == bookName && Xti[i].FirstSheet.empty())
        xti = static_cast<int>(i);
    if (xti < 0) xti = AddEntry(TBIFFXtiTarget::xkOtherBook, bookName);
    ExternNames[{xti, nameIndex}] = names[nameIndex - 1];
    return true;
  }
  // Only looks, never adds: a test must put in both the xkDde entry and its item. On false the two
  // outputs keep the caller's values.
  bool DdeItem(const std::string& conversation, const std::string& item, int& xti, int& nameIndex) override {
    for (size_t i = 0; i < Xti.size(); ++i) {
      if (Xti[i].Kind != TBIFFXtiTarget::xkDde || !UUnicode::AsciiSameText(Xti[i].BookName, conversation)) continue;
      for (const auto& [key, name] : ExternNames)
        if (key.first == static_cast<int>(i) && UUnicode::AsciiSameText(name, item)) {
          xti = key.first;
          nameIndex = key.second;
          return true;
        }
    }
    return false;
  }
  int XtiForDeletedSheet() override {
    for (size_t i = 0; i < Xti.size(); ++i)
      if (Xti[i].Kind == TBIFFXtiTarget::xkDeleted) return static_cast<int>(i);
    return AddEntry(TBIFFXtiTarget::xkDeleted);
  }
  int DefinedNameIndex(const std::string& name, int sheetIndex) const override {
    // Two passes let a sheet's own name win over a workbook-level one wherever they stand. With
    // Rate at workbook level first and Rate on sheet 0 second, sheet 0 gets 2 and sheet 1 gets 1.
    for (size_t i = 0; i < Names.size(); ++i)
      if (Names[i].Sheet == sheetIndex && UUnicode::AsciiSameText(Names[i].Name, name)) return static_cast<int>(i) + 1;
    for (size_t i = 0; i < Names.size(); ++i)
      if (Names[i].Sheet < 0 && UUnicode::AsciiSameText(Names[i].Name, name)) return static_cast<int>(i) + 1;
    return 0;
  }
  bool AddInFunction(const std::string& name, int& xti, int& nameIndex) override {
    xti = -1;
    for (size_t i = 0; i < Xti.size(); ++i)
      if (Xti[i].Kind == TBIFFXtiTarget::xkAddIn) xti = static_cast<int>(i);
    if (xti < 0) xti = AddEntry(TBIFFXtiTarget::xkAddIn);
    // Tracks the highest index used under this entry, so a new function gets the next one: after 1
    // and 3 comes 4, and the gap stays. Unknown names are added, so the result is true for any
    // name.
    int last = 0;
    for (const auto& [key, text] : ExternNames)
      if (key.first == xti) {
        if (UUnicode::AsciiSameText(text, name)) {
          nameIndex = key.second;
          return true;
        }
        last = std::max(last, key.second);
      }
    nameIndex = last + 1;
    ExternNames[{xti, nameIndex}] = name;
    return true;
  }
};
