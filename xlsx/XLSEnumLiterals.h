#pragma once
// The ordinals of the schema's enumeration literals by name, worked out at
// compile time from the one table the bindings read and write them with, so
// that code which sets or tests a literal names it instead of counting its
// place. A name that is not a literal of the type does not compile.
#include <cstdint>
#include <string_view>

#include "XLSXmlEnums.h"

namespace XbEnum {
// The space-separated literals of the type, in ordinal order.
constexpr std::string_view Literals(TXbEnumType type) {
  switch (type) {
#define XB_ENUM(type_, prefix, literals) \
  case TXbEnumType::type_:               \
    return literals;
#include "XLSXmlEnumTable.inc"
#undef XB_ENUM
  }
  return {};
}

consteval uint8_t Ordinal(TXbEnumType type, std::string_view literal) {
  std::string_view rest = Literals(type);
  int ordinal = 0;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    if (rest.substr(0, space) == literal) return static_cast<uint8_t>(ordinal);
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
    ++ordinal;
  }
  throw "not a literal of this enumeration";
}
} // namespace XbEnum

// The cell and formula types the sheet-data reader and writer both test.
namespace XbCellType {
constexpr uint8_t B = XbEnum::Ordinal(TXbEnumType::ST_CellType, "b");
constexpr uint8_t D = XbEnum::Ordinal(TXbEnumType::ST_CellType, "d");
constexpr uint8_t E = XbEnum::Ordinal(TXbEnumType::ST_CellType, "e");
constexpr uint8_t S = XbEnum::Ordinal(TXbEnumType::ST_CellType, "s");
constexpr uint8_t Str = XbEnum::Ordinal(TXbEnumType::ST_CellType, "str");
constexpr uint8_t InlineStr = XbEnum::Ordinal(TXbEnumType::ST_CellType, "inlineStr");
} // namespace XbCellType

namespace XbFormulaType {
constexpr uint8_t Normal = XbEnum::Ordinal(TXbEnumType::ST_CellFormulaType, "normal");
constexpr uint8_t Array = XbEnum::Ordinal(TXbEnumType::ST_CellFormulaType, "array");
constexpr uint8_t DataTable = XbEnum::Ordinal(TXbEnumType::ST_CellFormulaType, "dataTable");
constexpr uint8_t Shared = XbEnum::Ordinal(TXbEnumType::ST_CellFormulaType, "shared");
} // namespace XbFormulaType
