/*
 * Builds the bytes of an OLE property-set stream in memory, every number little-endian.
 * EncodePropertySetStream encodes the sets one by one, because the stream header must list where
 * each begins, and appends the bodies after that list. Encode does the same one level down: values
 * gather in one buffer while a table of ids and offsets grows beside it, and the table is then
 * written in front of them.
 */
#include "OlePropertySet.h"

#include "UException.h"
#include "ULittleEndian.h"

namespace {

using ULittleEndian::Append16;
using ULittleEndian::Append32;

// The padding counts from the start of the buffer, so the buffer must itself begin on a 4-byte
// boundary in the stream.
void Pad4(std::string& out) {
  while (out.size() % 4 != 0) out += '\0';
}

// A code-page string: byte count with its terminating zero, the bytes, the zero.
void PutLPStr(std::string& out, const std::string& text) {
  Append32(out, static_cast<uint32_t>(text.size() + 1));
  out += text;
  out += '\0';
}

// A typed value starts with its 16-bit type and 16 zero bits. "ab" as a typed string takes 4 + 4 +
// 3 = 11 bytes and is padded to 12.
void PutValue(std::string& out, const TOleVariant& v, bool typed) {
  if (typed) {
    Append16(out, v.Type);
    Append16(out, 0);
  }
  switch (v.Type) {
  case TOleVariant::vtI2:
    Append16(out, static_cast<uint16_t>(v.Int));
    break;
  case TOleVariant::vtI4:
    Append32(out, static_cast<uint32_t>(v.Int));
    break;
  case TOleVariant::vtBool:
    Append16(out, v.Int ? 0xFFFF : 0);
    break;
  case TOleVariant::vtLPStr:
    PutLPStr(out, v.Text);
    break;
  case TOleVariant::vtFileTime:
    // The 64-bit time goes out as two halves, the low one first.
    Append32(out, static_cast<uint32_t>(static_cast<uint64_t>(v.Int)));
    Append32(out, static_cast<uint32_t>(static_cast<uint64_t>(v.Int) >> 32));
    break;
  case TOleVariant::vtVectorVariant:
  case TOleVariant::vtVectorLPStr:
    Append32(out, static_cast<uint32_t>(v.Items.size()));
    for (const TOleVariant& item : v.Items) {
      if (v.Type == TOleVariant::vtVectorLPStr && item.Type != TOleVariant::vtLPStr)
        throw Exception("A string vector holds only strings");
      // Items of a string vector carry no type of their own, since the vector's type already tells
      // it. Each item pads itself, so the next one starts aligned.
      PutValue(out, item, v.Type == TOleVariant::vtVectorVariant);
    }
    break;
  default:
    throw Exception("Unsupported property type");
  }
  Pad4(out);
}

} // namespace

std::string TOlePropertySet::Encode() const {
  const bool dictionary = !Dictionary.empty();
  const uint32_t count = static_cast<uint32_t>(Properties.size() + (dictionary ? 1 : 0));
  std::string values;
  std::vector<std::pair<uint32_t, uint32_t>> table;
  // Offsets count from the start of the set: 8 bytes for size and count, then 8 for each table
  // entry. With two properties the first value lies at 24.
  const uint32_t head = 8 + 8 * count;
  if (dictionary) {
    table.emplace_back(0, head);
    Append32(values, static_cast<uint32_t>(Dictionary.size()));
    for (const TDictionaryEntry& e : Dictionary) {
      Append32(values, e.Id);
      // Names follow each other unpadded; only the dictionary as a whole is padded, after the
      // loop.
      PutLPStr(values, e.Name);
    }
    Pad4(values);
  }
  for (const TProperty& p : Properties) {
    table.emplace_back(p.Id, head + static_cast<uint32_t>(values.size()));
    PutValue(values, p.Value, true);
  }
  std::string out;
  Append32(out, head + static_cast<uint32_t>(values.size()));
  Append32(out, count);
  for (const auto& [id, offset] : table) {
    Append32(out, id);
    Append32(out, offset);
  }
  return out + values;
}

std::string EncodePropertySetStream(const std::vector<TOlePropertySet>& sets, uint32_t systemId) {
  std::string out;
  Append16(out, 0xFFFE);
  Append16(out, 0);
  Append32(out, systemId);
  out.append(16, '\0');
  Append32(out, static_cast<uint32_t>(sets.size()));
  std::vector<std::string> bodies;
  // The header so far is 28 bytes, and each set adds 20 (a 16-byte id and its offset), so a single
  // set starts at 48.
  uint32_t offset = static_cast<uint32_t>(out.size() + 20 * sets.size());
  for (const TOlePropertySet& set : sets) {
    bodies.push_back(set.Encode());
    out.append(reinterpret_cast<const char*>(set.FormatId.data()), 16);
    Append32(out, offset);
    offset += static_cast<uint32_t>(bodies.back().size());
  }
  for (const std::string& body : bodies) out += body;
  return out;
}

std::array<uint8_t, 16> OleGuid(uint32_t d1, uint16_t d2, uint16_t d3, std::array<uint8_t, 8> d4) {
  std::array<uint8_t, 16> g{};
  ULittleEndian::Put32(g.data(), d1);
  ULittleEndian::Put16(g.data() + 4, d2);
  ULittleEndian::Put16(g.data() + 6, d3);
  for (int i = 0; i < 8; ++i) g[8 + i] = d4[i];
  return g;
}
