#pragma once
#include <string>
#include <string_view>
#include <vector>

// ReadQuotedItem and AppendQuotedItem live in the runtime, beside the XML lists.
#include "UQuotedItem.h"

namespace UStringUtil {
// Trims blanks and control characters from both ends of the whole text, then
// splits at every delimiter; the rest after the last delimiter is always added,
// so an empty text gives one empty item. Pieces are not trimmed.
void SplitString(std::string_view text, char delimiter, std::vector<std::string>& list);
std::string DequoteString(std::string_view text, char quote);
std::string BytesToHex(std::string_view bytes);
std::string SubstringAfter(std::string_view text, std::string_view marker);
std::string SubstringBefore(std::string_view text, std::string_view marker);
std::string SubstringBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker);
// Width and counts are in characters (UTF-16 units).
std::string PadLeft(std::string_view text, std::size_t width, char fill);
std::string LineBreaksToSpaces(std::string_view text);
std::string DropLastChars(std::string_view text, std::size_t count);
std::string RemoveTrailingChar(std::string_view text, char c);
// One pair of enclosing quote characters removed, doubled ones inside made single;
// a text not enclosed in the quote character is returned as is.
std::string UnquoteOnce(std::string_view text, char quote);
// The text in double quotes as messages name files and entries (nothing doubled).
std::string Quoted(std::string_view text);
// Blanks and control characters off both ends.
std::string Trim(std::string_view text);
// The text with its control characters (UUnicode::IsControlChar) written as
// "\x1B" (C0 and DEL) or "\u009B" (C1), so that a log shows them instead of
// a terminal acting on them; with keepLineBreaks TAB, CR and LF stay as they
// are (the lines of a message). A name is escaped whole: it is one line.
// Bytes that are no UTF-8 are written as "\x9B" each.
std::string EscapeControlChars(std::string_view text, bool keepLineBreaks);
} // namespace UStringUtil

namespace StrUtilsEx {
enum : int { rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string StringReplaceEx(std::string_view text, std::string_view oldPattern, std::string_view newPattern, int flags);
bool IsHexText(std::string_view text);
} // namespace StrUtilsEx
