#pragma once
// Formula texts into BIFF8 tokens, as the FORMULA record of an XLS cell keeps
// them: operands and operators in reverse Polish order, each reference,
// name and call with the token class its place asks for, IF and CHOOSE with
// their jump tokens, the spaces the user typed, and at most 1,024 bytes.
#include <string>
#include <string_view>

#include "BIFF_FormulaContext.h"

// The most bytes of tokens a cell formula may have (its array constants not
// counted).
constexpr int MaxBIFFFormulaTokens = 1024;

// Where a formula stands decides the token classes of its operands: an
// array formula and a defined name are evaluated as arrays.
enum class TBIFFFormulaKind { Cell, Array, Name };

// The stored token block of a formula text for a cell of sheet sheetIndex at
// (col,row), or empty with error set to the reason ("Unknown function
// "FOO"", "Formula too long: 1,100 bytes of tokens (at most 1,024)",
// "Unexpected ")" at position 7" ...). Never raises for bad text. Sheet and
// add-in entries the formula needs are added to the context.
std::string EncodeBIFFFormula(std::string_view text, TBIFFFormulaContext& context, int sheetIndex, int col, int row,
                              std::string& error, TBIFFFormulaKind kind = TBIFFFormulaKind::Cell);
