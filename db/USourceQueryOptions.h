#pragma once
#include "UDataConvertModel.h"

// The SQL text of a query source. A session file holds it on one line, its
// line breaks written as marks ("{<br>}" for CR LF).
class TSourceQueryOptions : public TDataConvertModel {
public:
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // Equal when the trimmed texts are.
  bool IsEqual(TDataConvertModel& other) override;

  // CR LF, a lone LF, a lone CR and a typed "{<" each become a mark of their
  // own; decoding gives back exactly the text encoded.
  static std::string EncodeLineBreaks(const std::string& sql);
  static std::string DecodeLineBreaks(const std::string& text);

  std::string Sql;
};
