#pragma once
// The schema's enumerations. Each is held as a one-byte ordinal: the position
// of its literal within its type. Types, literals and prefixes come from the
// one table in XLSXmlEnumTable.inc.
#include <cstdint>
#include <string_view>

enum class TXbEnumType : uint8_t {
#define XB_ENUM(type, prefix, literals) type,
#include "XLSXmlEnumTable.inc"
#undef XB_ENUM
};

// Ordinal of an enumeration attribute that has no default and was not set.
constexpr uint8_t XbEnumUnset = 255;

struct TXbEnumTypeInfo {
  std::string_view Name;   // ST_UnderlineValues
  std::string_view Prefix; // the read prefix, "stuv"
  int Base;                // position of the type's first literal in the table
  int Count;               // number of literals
};

int XmlEnumTypeCount();
const TXbEnumTypeInfo& XmlEnumTypeInfo(TXbEnumType type);
// The whole literal table in order (every type's literals at its base).
int XmlEnumLiteralCount();
std::string_view XmlEnumLiteral(int index);

// Reading: the literal in any letter case; 0 when it is not one of the type's.
uint8_t XmlStrToEnum(TXbEnumType type, std::string_view text);
// The registry of identifiers, each a read prefix followed by a literal
// (stuvSingle), in any letter case: the ordinal, or -1 when unknown.
int XmlEnumIdentifierOrdinal(std::string_view identifier);
// Writing: the literal of the ordinal. An ordinal outside the type raises.
std::string_view XmlEnumToStr(TXbEnumType type, uint8_t ordinal);
