#pragma once
// Our encoder of OLE property-set streams (the "\005SummaryInformation" kind):
// a stream of one or more property sets, each a list of typed properties.
// Only the value types our files carry are known.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A property value: VT_I2, VT_I4, VT_BOOL, VT_LPSTR (code-page text),
// VT_FILETIME, a vector of VT_LPSTR or a vector of VT_VARIANT (each an
// VT_LPSTR or VT_I4).
struct TOleVariant {
  enum TType : uint16_t {
    vtI2 = 2, vtI4 = 3, vtBool = 11, vtLPStr = 30, vtFileTime = 64,
    vtVectorVariant = 0x100C, vtVectorLPStr = 0x101E
  };
  TType Type = vtI4;
  int64_t Int = 0;        // I2, I4, Bool (non-zero true), FileTime (100 ns since 1601)
  std::string Text;       // LPStr, in the set's code page
  std::vector<TOleVariant> Items;  // the vectors

  static TOleVariant I2(int16_t v) { return {vtI2, v, {}, {}}; }
  static TOleVariant I4(int32_t v) { return {vtI4, v, {}, {}}; }
  static TOleVariant Bool(bool v) { return {vtBool, v ? 1 : 0, {}, {}}; }
  static TOleVariant LPStr(std::string v) { return {vtLPStr, 0, std::move(v), {}}; }
  static TOleVariant FileTime(uint64_t v) { return {vtFileTime, static_cast<int64_t>(v), {}, {}}; }
  static TOleVariant Vector(TType type, std::vector<TOleVariant> items) { return {type, 0, {}, std::move(items)}; }
};

class TOlePropertySet {
public:
  struct TProperty {
    uint32_t Id;
    TOleVariant Value;
  };
  struct TDictionaryEntry {
    uint32_t Id;
    std::string Name;  // in the set's code page
  };

  std::array<uint8_t, 16> FormatId{};
  std::vector<TProperty> Properties;
  // Names of user-defined properties; written as property 0 when not empty.
  std::vector<TDictionaryEntry> Dictionary;

  // The set as its bytes (size, count, id/offset table, values; 4-byte aligned).
  std::string Encode() const;
};

// A property-set stream: header (byte order $FFFE, version 0, system id,
// class id 0) and the sets one after another.
std::string EncodePropertySetStream(const std::vector<TOlePropertySet>& sets, uint32_t systemId = 0x00020105);

// A GUID written as in files: Data1-3 little-endian, Data4 as bytes.
std::array<uint8_t, 16> OleGuid(uint32_t d1, uint16_t d2, uint16_t d3, std::array<uint8_t, 8> d4);
