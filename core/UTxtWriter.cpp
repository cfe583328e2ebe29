/*
 * Builds delimited text one line at a time in a shared buffer. BeforeWork settles which columns go
 * bare and may send a header; after that a record's values are appended and Write sends the line
 * with CRLF. Write leaves the buffer filled, so BeginRecord has to clear it before the next
 * record.
 */
#include "UTxtWriter.h"

#include "UDBUtil.h"
#include "UStringUtil.h"

void TTxtWriter::AppendQuoted(const std::string& text, bool replaceLineBreaks) {
  // The quote character in use is doubled, whatever it is.
  UStringUtil::AppendQuotedItem(Line, text, Quote, replaceLineBreaks);
}

void TTxtWriter::BeforeWork() {
  FBare.assign(SourceColumns.size(), false);
  if (!QuoteAll)
    for (std::size_t i = 0; i < SourceColumns.size(); ++i) {
      // A column whose type is not known stays quoted.
      auto it = FieldTypes.find(SourceColumns[i]);
      FBare[i] = it != FieldTypes.end() && UDBUtil::IsNumericFieldType(it->second);
    }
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
  const bool bare = i >= 0 && static_cast<std::size_t>(i) < FBare.size() && FBare[static_cast<std::size_t>(i)];
  if (bare) Line += value;
  else AppendQuoted(value, ReplaceLineBreaks);
  // The delimiter follows from the index alone, so values must arrive in column order.
  if (i + 1 != static_cast<int>(FieldNames.size()) || DelimiterAtEnd) Line += Delimiter;
}

void TTxtWriter::Write() {
  Line += "\r\n";
  WriteText(Line);
}
