#include "USourceQueryOptions.h"

#include <string_view>

#include "IniFile.h"
#include "UFileUtil.h"
#include "UMyIniFile.h"
#include "UStringUtil.h"

namespace {
// The marks of a query's value in a session file. CR LF keeps the mark that
// files have always held for a line break, so those read as they did; a lone
// LF or CR has a mark of its own, and a "{<" the user typed is marked too, so
// that no typed text can pass for a mark and every text reads back as typed.
struct TMark {
  std::string_view Mark;
  std::string_view Text;
};
constexpr TMark Marks[] = {{"{<br>}", "\r\n"}, {"{<lf>}", "\n"}, {"{<cr>}", "\r"}, {"{<{>}", "{<"}};

// Replaces, left to right, each text of a mark by its mark (or, decoding,
// each mark by its text). No mark is the start of another, nor a text.
std::string Translate(const std::string& in, bool decode) {
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    const TMark* hit = nullptr;
    for (const TMark& m : Marks)
      if (in.compare(i, (decode ? m.Mark : m.Text).size(), decode ? m.Mark : m.Text) == 0) {
        hit = &m;
        break;
      }
    if (!hit) {
      out += in[i++];
      continue;
    }
    out += decode ? hit->Text : hit->Mark;
    i += (decode ? hit->Mark : hit->Text).size();
  }
  return out;
}
} // namespace

// A line break left in the value would end it in the INI file and lose the
// rest of the query, whichever line-end convention it was typed with.
std::string TSourceQueryOptions::EncodeLineBreaks(const std::string& sql) { return Translate(sql, false); }

// Any "{<" that is none of the marks is kept as it stands, as files written
// before it had a mark of its own hold it.
std::string TSourceQueryOptions::DecodeLineBreaks(const std::string& text) { return Translate(text, true); }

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
