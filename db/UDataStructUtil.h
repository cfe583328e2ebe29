#pragma once
// Small list and name routines of the write path.
#include <string>

#include "UStringList.h"

namespace UDataStructUtil {
// The first width - digits characters of the name, "_" and a counter padded
// with "0" to digits - 1 characters; the counter is one above a number that
// already follows those characters after a "_", else 1.
std::string MakeNextName(const std::string& name, int width, int digits);
// Position of the last entry equal to the text (case-sensitive); -1 when none.
int LastIndexOfText(const std::string& text, const TStringList& list);
void DequoteItems(TStringList& list, char quote);
} // namespace UDataStructUtil
