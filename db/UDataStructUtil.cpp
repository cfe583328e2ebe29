/*
 * Stateless text helpers: numbered names, a backward list search and in-place quote removal.
 */
#include "UDataStructUtil.h"

#include "UFormatSettings.h"
#include "UStringUtil.h"
#include "UUnicode.h"

namespace UDataStructUtil {
std::string MakeNextName(const std::string& name, int width, int digits) {
  const std::size_t keep = static_cast<std::size_t>(width > digits ? width - digits : 0);
  const std::string prefix = UUnicode::Utf16Copy(name, 0, keep);
  int64_t n = 1;
  if (UUnicode::Utf16Length(name) > keep) {
    // keep counts UTF-16 units but substr counts bytes, hence prefix.size().
    const std::string rest = name.substr(prefix.size());
    int64_t k = 0;
    // With width 10 and digits 3, CUSTOME_04 keeps CUSTOME, reads 4 from _04 and becomes
    // CUSTOME_05; a rest that is not a number leaves the counter at 1.
    if (rest.size() > 1 && rest[0] == '_' && TryStrToInt(std::string_view(rest).substr(1), k)) n = k + 1;
  }
  const std::size_t pad = static_cast<std::size_t>(digits > 1 ? digits - 1 : 0);
  return prefix + "_" + UStringUtil::PadLeft(IntToStr(n), pad, '0');
}

int LastIndexOfText(const std::string& text, const TStringList& list) {
  for (int i = list.Count() - 1; i >= 0; --i)
    if (list[i] == text) return i;
  return -1;
}

void DequoteItems(TStringList& list, char quote) {
  for (int i = 0; i < list.Count(); ++i) list[i] = UStringUtil::DequoteString(list[i], quote);
}
} // namespace UDataStructUtil
