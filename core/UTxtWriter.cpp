#include "UTxtWriter.h"

#include "UDBUtil.h"

void TTxtWriter::AppendQuoted(const std::string& text, bool replaceLineBreaks) {
  Line += Quote;
  for (char c : text) {
    if (replaceLineBreaks && c == '\n') continue;
    if (replaceLineBreaks && c == '\r') c = ' ';
    Line.push_back(c);
    // The quote character in use is doubled, whatever it is.
    if (!Quote.empty() && c == Quote[0]) Line.push_back(c);
  }
  Line += Quote;
}

void TTxtWriter::BeforeWork() {
  OpenFile();
  if (!WriteHeader) return;
  Line.clear();
  for (std::size_t i = 0; i < FieldNames.size(); ++i) {
    AppendQuoted(FieldNames[i], false);
    if (i + 1 < FieldNames.size() || DelimiterAtEnd) Line += Delimiter;
  }
  Line += "\r\n";
  WriteText(Line);
  Line.clear();
}

void TTxtWriter::SetValue(int i, const std::string& value) {
  bool numeric = false;
  if (!QuoteAll && i >= 0 && static_cast<std::size_t>(i) < SourceColumns.size()) {
    auto it = FieldTypes.find(SourceColumns[static_cast<std::size_t>(i)]);
    numeric = it != FieldTypes.end() && UDBUtil::IsNumericFieldType(it->second);
  }
  if (numeric) Line += value;
  else AppendQuoted(value, ReplaceLineBreaks);
  if (i + 1 != static_cast<int>(FieldNames.size()) || DelimiterAtEnd) Line += Delimiter;
}

void TTxtWriter::Write() {
  Line += "\r\n";
  WriteText(Line);
}
