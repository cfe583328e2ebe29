#pragma once
// Field types of the data-access layer, used by name in session files and logs
// ("ftString", "ftInteger", ...). The core classifies them without depending on
// the database subsystem.
#include <map>
#include <string>
#include <string_view>

enum class TFieldType {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
  ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle,
  ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference,
  ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd,
  ftFixedWideChar, ftWideMemo, ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint, ftByte, ftExtended,
  ftConnection, ftParams, ftStream, ftTimeStampOffset, ftObject, ftSingle
};

// "ftString" for TFieldType::ftString.
std::string FieldTypeName(TFieldType type);
// The type of a name as FieldTypeName gives it; false for an unknown name.
bool TryFieldTypeFromName(std::string_view name, TFieldType& type);

// Field types per source column name, compared exactly.
using TFieldTypeMap = std::map<std::string, TFieldType>;
