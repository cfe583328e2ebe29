#include "USourceQueryOptions.h"

#include "IniFile.h"
#include "UFileUtil.h"
#include "UMyIniFile.h"
#include "UStringUtil.h"

std::string TSourceQueryOptions::EncodeLineBreaks(const std::string& sql) {
  // A line break left in the value would end it in the INI file and lose the
  // rest of the query, whichever line-end convention it was typed with.
  std::string out;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    if (sql[i] == '\r') {
      if (i + 1 < sql.size() && sql[i + 1] == '\n') ++i;
      out += "{<br>}";
    } else if (sql[i] == '\n') {
      out += "{<br>}";
    } else {
      out += sql[i];
    }
  }
  return out;
}

std::string TSourceQueryOptions::DecodeLineBreaks(const std::string& text) {
  return StrUtilsEx::StringReplaceEx(text, "{<br>}", "\r\n", StrUtilsEx::rfReplaceAll);
}

void TSourceQueryOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile(fileName).WriteString(section, "Sql", EncodeLineBreaks(Sql));
}

void TSourceQueryOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  Sql = DecodeLineBreaks(TMyIniFile(UFileUtil::ExpandFileName(fileName)).ReadString(section, "Sql", ""));
}

bool TSourceQueryOptions::IsEqual(TDataConvertModel& other) {
  auto* o = dynamic_cast<TSourceQueryOptions*>(&other);
  return o && UStringUtil::Trim(Sql) == UStringUtil::Trim(o->Sql);
}
