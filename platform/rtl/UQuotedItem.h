#pragma once
// Quoted items of a delimited text (a field of a CSV line, an item of an XML
// list): the reading and writing side of the one quoting rule, where a
// doubled quote inside stands for one. Kept in the runtime so that the XML
// lists and the text writers share it.
#include <cstddef>
#include <string>
#include <string_view>

namespace UStringUtil {
// Reads the quoted item that starts at text[pos] (an opening quote): up to the
// closing quote, a doubled quote standing for one. pos ends behind the closing
// quote (or at the end of an unclosed item).
std::string ReadQuotedItem(std::string_view text, std::size_t& pos, char quote = '"');
// The reverse: appends the text with the quote around it and its first
// character doubled inside (an empty quote appends the text as it is). With
// lineBreaksToBlanks a CR becomes a blank and an LF is left out.
void AppendQuotedItem(std::string& out, std::string_view text, std::string_view quote = "\"",
                      bool lineBreaksToBlanks = false);
} // namespace UStringUtil
