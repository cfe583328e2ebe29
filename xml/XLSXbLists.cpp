/*
 * Holds lists of typed values and converts them to and from text, one item at a time or as one
 * delimited string. The number and boolean lists share one delimited reader, which cuts the text
 * into pieces and asks the concrete list to convert each, while the string list has its own reader
 * and writer because its items may need quotes. Bad input is treated differently on the two paths:
 * setting or adding a single number or boolean raises or stores 0, but the shared reader skips the
 * piece and fires OnInvalidItem.
 */
#include "XLSXbLists.h"

#include "UException.h"
#include "UFormatSettings.h"
#include "UQuotedItem.h"
#include "XLSWriteXML.h"
#include "XLSXmlValues.h"

// ---------------------------------------------------------------------------
// TBaseXbList

void TBaseXbList::WriteElements(TXbWriteXML& writer, std::string_view elementName) const {
  // The text comes from GetAsString, so a boolean is written here as true, not as the True of
  // GetDelimitedText.
  for (int i = 0; i < Count(); ++i) writer.TextElement(elementName, GetAsString(i));
}

void TBaseXbList::CheckIndex(int index) const {
  // Callers index the vector right after this check, so RaiseListIndexError must not return.
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
}

void TBaseXbList::InvalidItem() {
  if (OnInvalidItem) OnInvalidItem(*this);
}

template <typename T>
void TItemXbList<T>::SetDelimitedText(std::string_view text) {
  // The old items go first, so a text with no convertible piece leaves the list empty.
  Clear();
  // XmlSplitAtChar cuts each piece off the front of this copy, and the loop ends when nothing is
  // left. With a blank as delimiter "1 x 3" adds 1, reports x and adds 3. Two delimiters in a row
  // give an empty piece, but one at the very end gives none.
  std::string rest(text);
  std::string piece;
  while (!rest.empty()) {
    XmlSplitAtChar(FDelimiter, rest, piece);
    T value{};
    if (TryFromString(piece, value)) Add(value);
    else InvalidItem();
  }
}

// The template's body is in this source file, so an element type used elsewhere needs its
// instantiation here to link.
template class TItemXbList<bool>;
template class TItemXbList<double>;
template class TItemXbList<uint32_t>;

namespace {
// The separator is a blank whatever FDelimiter holds; fn turns one item into text.
template <typename List, typename Fn>
std::string JoinBlanks(const List& list, Fn fn) {
  std::string s;
  for (int i = 0; i < list.Count(); ++i) {
    if (i) s += ' ';
    s += fn(list.GetItems(i));
  }
  return s;
}
} // namespace

// ---------------------------------------------------------------------------
// TBooleanXbList

std::string TBooleanXbList::GetAsString(int index) const { return GetItems(index) ? "true" : "false"; }
// Text that XmlStrToBool does not know raises, and the item keeps its old value.
void TBooleanXbList::SetAsString(int index, std::string_view text) { Set(index, XmlStrToBool(text)); }
void TBooleanXbList::AddAsString(std::string_view text) { Add(XmlStrToBool(text)); }
std::string TBooleanXbList::GetDelimitedText() const {
  return JoinBlanks(*this, [](bool v) { return std::string(v ? "True" : "False"); });
}
// Pieces of a delimited text must be the words true or false; the short forms 1, 0, t and f work
// only through SetAsString and AddAsString.
bool TBooleanXbList::TryFromString(std::string_view text, bool& value) const { return TryXmlStrToBool(text, value); }

// ---------------------------------------------------------------------------
// TExtendedXbList

std::string TExtendedXbList::GetAsString(int index) const { return XmlFloatToStr(GetItems(index)); }
// Text that is no number is stored as 0 here, whereas in a delimited text it is skipped.
void TExtendedXbList::SetAsString(int index, std::string_view text) { Set(index, XmlStrToFloatDef(text)); }
void TExtendedXbList::AddAsString(std::string_view text) { Add(XmlStrToFloatDef(text)); }
std::string TExtendedXbList::GetDelimitedText() const { return JoinBlanks(*this, XmlFloatToStr); }
bool TExtendedXbList::TryFromString(std::string_view text, double& value) const { return TryXmlStrToFloat(text, value); }

// ---------------------------------------------------------------------------
// TLongwordXbList

namespace {
uint32_t StrToLongword(std::string_view text) {
  uint32_t v;
  // Numbers outside 32 unsigned bits end here too: both "12x" and "4294967296" raise.
  if (!TryXmlStrToLongword(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}
} // namespace

std::string TLongwordXbList::GetAsString(int index) const { return XmlIntToStr(GetItems(index)); }
void TLongwordXbList::SetAsString(int index, std::string_view text) { Set(index, StrToLongword(text)); }
void TLongwordXbList::AddAsString(std::string_view text) { Add(StrToLongword(text)); }
std::string TLongwordXbList::GetDelimitedText() const {
  return JoinBlanks(*this, [](uint32_t v) { return XmlIntToStr(v); });
}
bool TLongwordXbList::TryFromString(std::string_view text, uint32_t& value) const {
  return TryXmlStrToLongword(text, value);
}

// ---------------------------------------------------------------------------
// TTDateTimeXbList

std::string TTDateTimeXbList::GetAsString(int index) const { return XmlDateTimeToStr(GetItems(index)); }
// A date that cannot be read is stored as 0 and does not raise.
void TTDateTimeXbList::SetAsString(int index, std::string_view text) { Set(index, XmlStrToDateTime(text)); }
void TTDateTimeXbList::AddAsString(std::string_view text) { Add(XmlStrToDateTime(text)); }
// Dates are joined as plain day numbers such as 1.5, not in the date form that GetAsString gives.
std::string TTDateTimeXbList::GetDelimitedText() const { return JoinBlanks(*this, XmlFloatToStr); }
void TTDateTimeXbList::SetDelimitedText(std::string_view text) {
  // The list is emptied before the raise, so the old items are gone even when the call fails.
  Clear();
  if (!text.empty()) throw Exception("Not implemented: TryXmlStrToDateTime");
}
bool TTDateTimeXbList::TryFromString(std::string_view text, TDateTime& value) const {
  return TryXmlStrToDateTime(text, value);
}

// ---------------------------------------------------------------------------
// TStringXbList

std::string TStringXbList::GetAsString(int index) const { return GetItems(index); }

void TStringXbList::SetAsString(int index, std::string_view text) {
  CheckIndex(index);
  FItems[static_cast<std::size_t>(index)].assign(text);
}

void TStringXbList::SetDelimiter(char delimiter) { TBaseXbList::SetDelimiter(delimiter); }

const std::string& TStringXbList::GetItems(int index) const {
  CheckIndex(index);
  return FItems[static_cast<std::size_t>(index)];
}

void TStringXbList::AddNameValue(std::string_view name, std::string_view value) {
  std::string s;
  // The 4 extra bytes are the equals sign, two quotes and the closing blank.
  s.reserve(name.size() + value.size() + 4);
  s += name;
  s += "=\"";
  s += value;
  s += "\" ";
  FItems.push_back(std::move(s));
}

int TStringXbList::IndexOf(std::string_view text) const {
  // The comparison is exact, letter case included, and the first of several equal items wins.
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == text) return static_cast<int>(i);
  return -1;
}

std::string TStringXbList::GetText() const {
  std::string s;
  for (const std::string& item : FItems) {
    s += item;
    s += "\r\n";
  }
  return s;
}

std::string TStringXbList::GetDelimitedText() const {
  // A list of one empty item would otherwise join to an empty text, which reads back as no items
  // at all.
  if (FItems.size() == 1 && FItems[0].empty()) return "\"\"";
  std::string s;
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    if (i) s += FDelimiter;
    const std::string& item = FItems[i];
    // With a comma as delimiter the items a and b,c become a,"b,c".
    if (item.find(FDelimiter) == std::string::npos && item.find('"') == std::string::npos) {
      s += item;
      continue;
    }
    UStringUtil::AppendQuotedItem(s, item);
  }
  return s;
}

void TStringXbList::SetDelimitedText(std::string_view text) {
  Clear();
  std::size_t p = 0;
  const std::size_t n = text.size();
  while (p < n) {
    std::string item;
    // A quote opens a quoted item only at the item's start; further in, it is an ordinary
    // character.
    if (text[p] == '"') {
      // ReadQuotedItem gets p to move it behind the item, since the loop goes on from there.
      item = UStringUtil::ReadQuotedItem(text, p);
    } else {
      const std::size_t start = p;
      while (p < n && text[p] != FDelimiter) ++p;
      // Two delimiters in a row give an empty item, so "a,,b" split at commas has three items.
      item.assign(text.substr(start, p - start));
    }
    FItems.push_back(std::move(item));
    if (p < n && text[p] == FDelimiter) {
      ++p;
      if (p == n) FItems.emplace_back(); // a trailing delimiter ends with an empty item
    }
  }
}
