/*
 * Reads and writes items in which a quote character inside the text is doubled.
 */
#include "UQuotedItem.h"

namespace UStringUtil {

std::string ReadQuotedItem(std::string_view text, std::size_t& p, char q) {
  std::string item;
  const std::size_t n = text.size();
  // Steps over the opening quote unchecked, so p must stand on it.
  ++p;
  while (p < n) {
    if (text[p] == q) {
      // Two quotes in a row are one character of the item: "a""b" reads as a"b.
      if (p + 1 < n && text[p + 1] == q) {
        item += q;
        p += 2;
        continue;
      }
      ++p;
      break;
    }
    item += text[p++];
  }
  return item;
}

void AppendQuotedItem(std::string& out, std::string_view text, std::string_view quote, bool lineBreaksToBlanks) {
  out += quote;
  for (char c : text) {
    if (lineBreaksToBlanks && c == '\n') continue;
    if (lineBreaksToBlanks && c == '\r') c = ' ';
    out.push_back(c);
    if (!quote.empty() && c == quote[0]) out.push_back(c);
  }
  out += quote;
}

} // namespace UStringUtil
