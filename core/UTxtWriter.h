#pragma once
#include <string>
#include <vector>

#include "UFlatFileWriter.h"

// Delimited text: an optional header line, then one line per record with the
// values (or the non-numeric ones) between quote characters.
class TTxtWriter : public TFlatFileWriter {
public:
  void BeforeWork() override;
  void BeginRecord() override { Line.clear(); }
  void SetValue(int i, const std::string& value) override;
  void Write() override;

  void SetDelimiter(const std::string& delimiter) { Delimiter = delimiter; }
  void SetQuote(const std::string& quote) { Quote = quote.substr(0, 1); }
  void SetWriteHeader(bool writeHeader) { WriteHeader = writeHeader; }
  void SetSourceColumns(const std::vector<std::string>& columns) { SourceColumns = columns; }

  std::string Line;
  std::string Delimiter = ",";
  std::string Quote = "\"";
  bool WriteHeader = false;
  bool DelimiterAtEnd = false;
  bool QuoteAll = true;
  bool ReplaceLineBreaks = true;

private:
  void AppendQuoted(const std::string& text, bool replaceLineBreaks);
  // Per column: written without quotes (numeric, with QuoteAll off); decided
  // once in BeforeWork rather than looked up for every cell.
  std::vector<bool> FBare;
};
