#pragma once
#include "UDataConvertModel.h"

// The SQL text of a query source. A session file holds it on one line, its
// line breaks written as "{<br>}".
class TSourceQueryOptions : public TDataConvertModel {
public:
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // Equal when the trimmed texts are.
  bool IsEqual(TDataConvertModel& other) override;

  // CR LF, bare LF and lone CR each become "{<br>}".
  static std::string EncodeLineBreaks(const std::string& sql);
  // Every "{<br>}" becomes CR LF.
  static std::string DecodeLineBreaks(const std::string& text);

  std::string Sql;
};
