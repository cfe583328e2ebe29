#pragma once
// Moves the relative A1 references of a formula text by a number of columns
// and rows, as a shared formula's member cell needs its master's text moved:
// "A1*2" one row down reads "A2*2". Absolute parts ($A$1) stay; text in
// string literals, quoted sheet names and structured references is left as
// it stands. A reference moved off the sheet becomes #REF!.
#include <string>
#include <string_view>

void ShiftA1Formula(std::string_view formula, int deltaCol, int deltaRow, std::string& out);
