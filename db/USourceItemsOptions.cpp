/*
 * Keeps the list of chosen items and moves it to and from an INI section as one line of delimited
 * text. Loading splits the texts of the list keys with SplitDelimitedText and turns to
 * ParseTableMaps when they give no item. DelimitedText quotes what the splitter would otherwise
 * break up or drop, so the two must be changed together.
 */
#include "USourceItemsOptions.h"

#include "IniFile.h"
#include "UException.h"
#include "UFileUtil.h"
#include "UFormatSettings.h"
#include "UMyIniFile.h"
#include "UStringUtil.h"
#include "UUnicode.h"

std::string TSourceItemsOptions::DelimitedText(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ",";
    const std::string& s = items[i];
    // An empty item is quoted too: a list of one empty item gives "" in quotes, not an empty text,
    // which would read back as no items.
    bool quote = s.empty();
    // Unsigned, so that the bytes of UTF-8 letters count as above the blank and force no quotes.
    for (unsigned char c : s)
      if (c <= ' ' || c == ',' || c == '"') quote = true;
    if (!quote) {
      out += s;
      continue;
    }
    UStringUtil::AppendQuotedItem(out, s);
  }
  return out;
}

std::vector<std::string> TSourceItemsOptions::SplitDelimitedText(const std::string& text) {
  std::vector<std::string> items;
  const auto blank = [](char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; };
  std::size_t p = 0;
  const std::size_t n = text.size();
  while (p < n && blank(text[p])) ++p;
  while (p < n) {
    std::string item;
    if (text[p] == '"') {
      item = UStringUtil::ReadQuotedItem(text, p);
    } else {
      const std::size_t start = p;
      while (p < n && !blank(text[p]) && text[p] != ',') ++p;
      item = text.substr(start, p - start);
    }
    items.push_back(std::move(item));
    while (p < n && blank(text[p])) ++p;
    if (p < n && text[p] == ',') {
      // A comma as the very last character stands before one more, empty item: "a," gives "a" and
      // "". Between two commas, as in "a,,b", the loop itself yields the empty item.
      if (p + 1 == n) items.emplace_back();
      do ++p;
      while (p < n && blank(text[p]));
    }
  }
  return items;
}

std::vector<std::string> TSourceItemsOptions::ParseTableMaps(const std::string& text) {
  std::vector<std::string> names;
  // Nothing to parse is no table, not an error.
  if (text.empty()) return names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = text.find('|', start);
    const std::string piece = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    const std::size_t hash = piece.find('#');
    // A text ending in "|" comes here too, since its last piece is empty.
    if (hash == std::string::npos) RaiseListIndexError(1);
    const std::string flag = piece.substr(0, hash);
    // The name ends at a second "#" if there is one: "true#ORDERS#x" gives ORDERS. Without one the
    // length is huge and substr stops at the end of the piece.
    const std::string name = piece.substr(hash + 1, piece.find('#', hash + 1) - hash - 1);
    bool value;
    if (UUnicode::AsciiSameText(flag, "true")) value = true;
    else if (UUnicode::AsciiSameText(flag, "false")) value = false;
    else {
      int64_t number = 0;
      if (!TryStrToInt(flag, number)) throw EConvertError("'" + flag + "' is not a valid boolean value");
      // A numeric flag is true unless it is zero, so "1" and "-1" both choose the table.
      value = number != 0;
    }
    if (value) names.push_back(name);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return names;
}

void TSourceItemsOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile(fileName).WriteString(section, "SelectedItems", DelimitedText(Items.Items()));
}

std::vector<std::string> TSourceItemsOptions::ReadItemList(TIniFile& ini, const std::string& section,
                                                          std::initializer_list<const char*> keys) {
  std::vector<std::string> items;
  for (const char* key : keys) {
    std::string text = ini.ReadStringKeepingQuotes(section, key, "");
    // A list is never written with a blank at an end (an item with one is
    // quoted), so a text that reads with one lost its quotes to the file's
    // reader: they were an earlier writer's quotes around one item (" lead").
    if (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' || text.back() == '\t'))
      text = "\"" + text + "\"";
    items = SplitDelimitedText(text);
    if (!items.empty()) break;
  }
  return items;
}

void TSourceItemsOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  std::vector<std::string> items = ReadItemList(ini, section, {"SelectedItems", "Tables", "Collections"});
  if (items.empty()) items = ParseTableMaps(ini.ReadString(section, "TableMaps", ""));
  // Assigned only after everything is read, so an error raised by ParseTableMaps leaves the former
  // items in place.
  Items.Assign(items);
}

bool TSourceItemsOptions::IsEqual(TDataConvertModel& other) {
  auto* o = dynamic_cast<TSourceItemsOptions*>(&other);
  return o && Items == o->Items;
}
