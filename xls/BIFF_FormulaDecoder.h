#pragma once
// BIFF8 formula tokens back to the text Excel shows for them (no leading
// "="): operators with the parentheses and spaces the tokens keep, constants,
// references of this sheet, of other sheets and other workbooks, defined and
// external names, built-in and add-in function calls.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BIFF_FormulaContext.h"

// The text of a stored token block for a formula of sheet sheetIndex; baseCol/baseRow is the cell the
// relative tokens (tRefN/tAreaN in names, validations, shared formulas, and the relative parts of 3-D
// tokens, whose offsets from A1 are their positions) are relative to. Malformed or truncated tokens
// raise Exception with a readable reason (never read past the block).
std::string DecodeBIFFFormula(const uint8_t* block, int size, const TBIFFFormulaContext& context,
                              int sheetIndex, int baseCol = 0, int baseRow = 0);

// The sheet name as a formula writes it before "!": quoted ('...', quotes
// doubled) unless it is made of letters, digits and "_", does not start with
// a digit and cannot be read as a cell reference or a boolean.
std::string BIFFSheetNameText(std::string_view sheet);

// The formula of another workbook's defined name as its EXTERNNAME record
// holds it (the token after the size word, then its data: a 3-D cell or area
// of that workbook's sheets, by their places in the SUPBOOK's list, or an
// error), as text without "=", the workbook named as book ("1" or a file
// name) between brackets: "[1]Costs!$A$1:$B$3", "#REF!". Empty for a form it
// does not know or sheets the list does not have.
std::string DecodeBIFFExternNameFormula(const uint8_t* formula, int size, const std::string& book,
                                        const std::vector<std::string>& sheets);
