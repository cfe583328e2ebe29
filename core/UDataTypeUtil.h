#pragma once
// Column tests over sample rows. A value counts when it is not empty and is not
// "N/A" in any case; the tests answer false without rows or without the column.
#include <string_view>

#include "UDataReader.h"

namespace UDataTypeUtil {
bool IsNumeric(std::string_view text);
bool IsNumericColumn(const TSampleRows& rows, int column);
bool IsIntegerColumn(const TSampleRows& rows, int column);
bool IsFloatColumn(const TSampleRows& rows, int column);
// Some value, counted or not, has 256 or more characters.
bool HasLongText(const TSampleRows& rows, int column);
} // namespace UDataTypeUtil
