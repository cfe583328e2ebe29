#pragma once
// BIFF8 formula tokens back to the text Excel shows for them (no leading
// "="): operators with the parentheses and spaces the tokens keep, constants,
// references of this sheet, of other sheets and other workbooks, defined and
// external names, built-in and add-in function calls.
#include <cstdint>
#include <string>
#include <string_view>

#include "BIFF_FormulaContext.h"

// The text of a stored token block for a formula of sheet sheetIndex; baseCol/baseRow is the cell the
// relative tokens (tRefN/tAreaN in names, validations, shared formulas) are relative to. Malformed or
// truncated tokens raise Exception with a readable reason (never read past the block).
std::string DecodeBIFFFormula(const uint8_t* block, int size, const TBIFFFormulaContext& context,
                              int sheetIndex, int baseCol = 0, int baseRow = 0);

// The sheet name as a formula writes it before "!": quoted ('...', quotes
// doubled) unless it is made of letters, digits and "_", does not start with
// a digit and cannot be read as a cell reference or a boolean.
std::string BIFFSheetNameText(std::string_view sheet);
