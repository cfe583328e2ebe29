#include "XLSReadXML.h"

#include <algorithm>
#include <cstring>

#include "UException.h"
#include "UUnicode.h"

namespace {

constexpr std::size_t InitialBufferSize = 64 * 1024;
// Room for an open start tag and its text at the bound, and one more read.
constexpr std::size_t MaxBufferSize = 2 * XbMaxConstructSize + InitialBufferSize;

const char* const MsgUnexpectedEnd = "Unexcpected end of file in XML";
const char* const MsgTooLong = "Syntax error in XML: a single text, attribute or tag is longer than 64 MiB";
// A UTF-16 document is held whole while it is made UTF-8.
constexpr std::size_t MaxUtf16Size = 256u << 20;
const char* const MsgUtf16TooLong = "XML document in UTF-16 is longer than 256 MiB";
const char* const MsgNoTagStart = "Syntax error in XML: can not find \"<\"";

inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline bool IsEntityNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// Named entities by exact name; character references by value. Anything else
// (other entity names, references to code points that cannot be characters)
// is left for the caller to copy as written.
bool DecodeEntity(std::string_view name, char32_t& cp) {
  if (name.size() >= 2 && name[0] == '#') {
    uint32_t v = 0;
    std::size_t i = 1;
    const bool hex = name[1] == 'x';
    if (hex) ++i;
    if (i >= name.size()) return false;
    for (; i < name.size(); ++i) {
      const char c = name[i];
      uint32_t d;
      if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
      else if (hex && c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
      else if (hex && c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
      else return false;
      v = v * (hex ? 16 : 10) + d;
      if (v > 0x10FFFF) return false;
    }
    if (v == 0 || (v >= 0xD800 && v <= 0xDFFF)) return false;
    cp = v;
    return true;
  }
  if (name == "lt") cp = '<';
  else if (name == "gt") cp = '>';
  else if (name == "amp") cp = '&';
  else if (name == "apos") cp = '\'';
  else if (name == "quot") cp = '"';
  else return false;
  return true;
}

// A single text, attribute or tag past the bound is refused (attributes lie
// within their tag).
void CheckLength(const char* first, const char* end) {
  if (static_cast<std::size_t>(end - first) > XbMaxConstructSize) throw Exception(MsgTooLong);
}

// Finds the two-byte sequence a b in [p, end).
const char* FindPair(const char* p, const char* end, char a, char b) {
  while (p + 1 < end) {
    const char* q = static_cast<const char*>(std::memchr(p, a, static_cast<std::size_t>(end - p - 1)));
    if (!q) return nullptr;
    if (q[1] == b) return q;
    p = q + 1;
  }
  return nullptr;
}

} // namespace

uint32_t XbByteSum(std::string_view bytes) {
  uint32_t sum = 0;
  for (unsigned char c : bytes) sum += c;
  return sum;
}

uint32_t XbRSHash(std::string_view bytes) {
  uint32_t hash = 0;
  uint32_t a = 63689;
  for (unsigned char c : bytes) {
    hash = hash * a + c;
    a *= 378551u;
  }
  return hash;
}

// Line ends are normalised before any reference is resolved, so a CR
// written as &#13; stays a CR.
void XbDecodeXmlText(std::string_view raw, std::string& out, bool attribute) {
  const char* p = raw.data();
  const char* const end = p + raw.size();
  const auto plain = [attribute](char c) {
    return c != '&' && c != '\r' && static_cast<unsigned char>(c) < 0x80 && (!attribute || (c != '\n' && c != '\t'));
  };
  const char* q = p;
  while (q < end && plain(*q)) ++q;
  if (q == end) {
    out.assign(p, end);
    return;
  }
  out.clear();
  out.append(p, q);
  p = q;
  while (p < end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '&') {
      const char* r = p + 1;
      while (r < end && IsEntityNameChar(*r) && r - p < 16) ++r;
      char32_t cp;
      if (r < end && *r == ';' && DecodeEntity(std::string_view(p + 1, static_cast<std::size_t>(r - p - 1)), cp)) {
        UUnicode::AppendUtf8(out, cp);
        p = r + 1;
      } else {
        out.push_back('&');
        ++p;
      }
    } else if (c == '\r' || (attribute && (c == '\n' || c == '\t'))) {
      out.push_back(attribute ? ' ' : '\n');
      p += c == '\r' && p + 1 < end && p[1] == '\n' ? 2 : 1;
    } else if (c < 0x80) {
      const char* r = p + 1;
      while (r < end && plain(*r)) ++r;
      out.append(p, r);
      p = r;
    } else {
      const char* s = p;
      const char32_t cp = UUnicode::DecodeUtf8(p, end);
      if (cp == UUnicode::ReplacementChar) UUnicode::AppendUtf8(out, cp);
      else out.append(s, p);
    }
  }
}

// ---------------------------------------------------------------------------
// TXbXMLAttributeList

// The slots are made at the first attribute, as the reader's own table.
TXbXMLAttributeList::TXbXMLAttributeList() = default;

const TXbXmlAttribute& TXbXMLAttributeList::Item(int index) const {
  if (index < 0 || index >= FCount) RaiseListIndexError(index);
  return FItems[static_cast<std::size_t>(index)];
}

TXbXmlAttribute& TXbXMLAttributeList::NextSlot() {
  if (static_cast<std::size_t>(FCount) == FItems.size()) FItems.resize(FItems.empty() ? 255 : FItems.size() * 2);
  return FItems[static_cast<std::size_t>(FCount++)];
}

const std::string& TXbXMLAttributeList::GetAttributes(int index) const { return Item(index).Name; }
const std::string& TXbXMLAttributeList::GetValues(int index) const { return Item(index).Value; }
uint32_t TXbXMLAttributeList::GetHashA(int index) const { return XbByteSum(Item(index).Name); }
uint32_t TXbXMLAttributeList::GetHashB(int index) const { return XbRSHash(Item(index).Name); }

std::string TXbXMLAttributeList::GetNameValue(int index) const {
  const TXbXmlAttribute& a = Item(index);
  std::string s;
  s.reserve(a.Name.size() + a.Value.size() + 3);
  s += a.Name;
  s += "=\"";
  s += a.Value;
  s += '"';
  return s;
}

void TXbXMLAttributeList::SetAttributes(const TXbXmlAttribute* items, int count) {
  FCount = 0;
  for (int i = 0; i < count; ++i) {
    TXbXmlAttribute& slot = NextSlot();
    slot.NameFirst = items[i].NameFirst;
    slot.NameEnd = items[i].NameEnd;
    slot.ValueFirst = items[i].ValueFirst;
    slot.ValueEnd = items[i].ValueEnd;
  }
  DecodeAll();
}

void TXbXMLAttributeList::DecodeAll() {
  for (int i = 0; i < FCount; ++i) {
    TXbXmlAttribute& a = FItems[static_cast<std::size_t>(i)];
    if (!a.NameFirst) continue; // added as decoded text
    a.Name.assign(a.NameFirst, a.NameEnd);
    XbDecodeXmlText(a.RawValue(), a.Value, true);
  }
}

void TXbXMLAttributeList::Add(std::string_view name, std::string_view value) {
  TXbXmlAttribute& slot = NextSlot();
  slot.NameFirst = slot.NameEnd = slot.ValueFirst = slot.ValueEnd = nullptr;
  slot.Name.assign(name);
  slot.Value.assign(value);
}

void TXbXMLAttributeList::AddAttributes(const TXbXMLAttributeList& other) {
  if (&other == this) {
    const int n = FCount;
    for (int i = 0; i < n; ++i) {
      TXbXmlAttribute& slot = NextSlot();
      const TXbXmlAttribute& src = FItems[static_cast<std::size_t>(i)]; // after NextSlot: no dangling
      slot.NameFirst = slot.NameEnd = slot.ValueFirst = slot.ValueEnd = nullptr;
      slot.Name = src.Name;
      slot.Value = src.Value;
    }
    return;
  }
  for (int i = 0; i < other.FCount; ++i) Add(other.FItems[static_cast<std::size_t>(i)].Name, other.FItems[static_cast<std::size_t>(i)].Value);
}

// ---------------------------------------------------------------------------
// TXbReadXML

// The attribute table is made at the first attribute: every worksheet of the
// model holds readers (for its kept extension lists) that most never use.
TXbReadXML::TXbReadXML() = default;

TXbReadXML::~TXbReadXML() = default;

void TXbReadXML::Clear() {
  FPrefixFirst = FPrefixEnd = FLocalFirst = FLocalEnd = nullptr;
  FHasPrefix = false;
  FAttributeCount = 0;
  FTextFirst = FTextEnd = nullptr;
  FHasText = false;
  FTextDecoded = false;
  FText.clear();
  FComment = {};
  FAttributeList.Clear();
}

void TXbReadXML::Parse(TXbInputStream& stream) { DoParse(stream, false); }

void TXbReadXML::ParseGeneral(TXbInputStream& stream) { DoParse(stream, true); }

void TXbReadXML::ProcessingInstruction() {
  if (FHasPrefix || GetLocalName() != "xml") return;
  std::string_view encoding;
  if (!FindAttributeValue("encoding", encoding) || encoding.empty()) return;
  const std::string name = UUnicode::AsciiLowerCase(encoding);
  if (name == "utf-8") return;
  // A document in UTF-16 was made UTF-8 before the scan; its declaration
  // still names what it was read from.
  if (FFromUtf16 && (name == "utf-16" || name == "utf-16le" || name == "utf-16be")) return;
  throw Exception("Unsupported encoding of xml: \"" + std::string(encoding) + "\". Must be utf-8 or utf-16");
}

std::string_view TXbReadXML::GetQualifiedName() const {
  const char* first = FHasPrefix ? FPrefixFirst : FLocalFirst;
  return {first, static_cast<std::size_t>(FLocalEnd - first)};
}

const std::string& TXbReadXML::GetText() {
  if (!FHasText) {
    FText.clear();
  } else if (!FTextDecoded) {
    XbDecodeXmlText(std::string_view(FTextFirst, static_cast<std::size_t>(FTextEnd - FTextFirst)), FText);
    FTextDecoded = true;
  }
  return FText;
}

uint32_t TXbReadXML::ElementHash() const { return XbByteSum(GetQualifiedName()); }

uint32_t TXbReadXML::ElementHashB() const { return XbRSHash(GetQualifiedName()); }

bool TXbReadXML::FindAttributeValue(std::string_view name, std::string_view& value) const {
  for (int i = 0; i < FAttributeCount; ++i) {
    const TXbXmlAttribute& a = FAttributes[static_cast<std::size_t>(i)];
    if (a.RawName() == name) {
      value = a.RawValue();
      return true;
    }
  }
  return false;
}

void TXbReadXML::SetName(const char* first, const char* end) {
  const char* colon = nullptr;
  for (const char* p = end; p > first;) {
    if (*--p == ':') {
      colon = p;
      break;
    }
  }
  if (colon) {
    FPrefixFirst = first;
    FPrefixEnd = colon;
    FLocalFirst = colon + 1;
    FHasPrefix = true;
  } else {
    FPrefixFirst = FPrefixEnd = first;
    FLocalFirst = first;
    FHasPrefix = false;
  }
  FLocalEnd = end;
}

void TXbReadXML::AddSpan(const char* nameFirst, const char* nameEnd, const char* valueFirst, const char* valueEnd) {
  if (static_cast<std::size_t>(FAttributeCount) == FAttributes.size())
    FAttributes.resize(FAttributes.empty() ? 255 : FAttributes.size() * 2);
  TXbXmlAttribute& a = FAttributes[static_cast<std::size_t>(FAttributeCount++)];
  a.NameFirst = nameFirst;
  a.NameEnd = nameEnd;
  a.ValueFirst = valueFirst;
  a.ValueEnd = valueEnd;
}

namespace {

// The encoding a document's first bytes show: its byte-order mark, else the
// "<" of its first tag as UTF-16 or UTF-32 units. Anything else is taken as
// UTF-8, which its declaration may still name otherwise.
enum class TXbStartEncoding { Utf8, Utf16LE, Utf16BE, Utf32 };

TXbStartEncoding StartEncoding(const unsigned char* b, std::size_t n, std::size_t& bom) {
  bom = 0;
  if (n >= 4 && ((b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) ||
                 (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) ||
                 (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == '<') || (b[0] == '<' && b[1] == 0 && b[2] == 0 && b[3] == 0)))
    return TXbStartEncoding::Utf32;
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    bom = 2;
    return TXbStartEncoding::Utf16LE;
  }
  if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    bom = 2;
    return TXbStartEncoding::Utf16BE;
  }
  if (n >= 2 && b[0] == '<' && b[1] == 0) return TXbStartEncoding::Utf16LE;
  if (n >= 2 && b[0] == 0 && b[1] == '<') return TXbStartEncoding::Utf16BE;
  return TXbStartEncoding::Utf8;
}

// The bytes read to tell the encoding, then the rest of the stream.
class TPrefixedStream : public TXbInputStream {
public:
  TPrefixedStream(std::string_view prefix, TXbInputStream& rest) : FPrefix(prefix), FRest(rest) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    if (FPrefix.empty()) return FRest.Read(buffer, count);
    const std::size_t n = std::min(count, FPrefix.size());
    std::memcpy(buffer, FPrefix.data(), n);
    FPrefix.remove_prefix(n);
    return n;
  }

private:
  std::string_view FPrefix;
  TXbInputStream& FRest;
};

} // namespace

void TXbReadXML::DoParse(TXbInputStream& stream, bool general) {
  // The first bytes tell the encoding. A UTF-16 document is made UTF-8 once,
  // whole, and that is parsed: the UTF-8 road stays as it is.
  char head[4];
  std::size_t headSize = 0;
  while (headSize < sizeof head) {
    const std::size_t n = stream.Read(head + headSize, sizeof head - headSize);
    if (n == 0) break;
    headSize += n;
  }
  std::size_t bom = 0;
  const TXbStartEncoding encoding = StartEncoding(reinterpret_cast<const unsigned char*>(head), headSize, bom);
  if (encoding == TXbStartEncoding::Utf32) throw Exception("Unsupported encoding of xml: UTF-32. Must be utf-8 or utf-16");
  if (encoding != TXbStartEncoding::Utf8) {
    std::string bytes(head + bom, headSize - bom);
    char chunk[16384];
    for (std::size_t n; (n = stream.Read(chunk, sizeof chunk)) != 0;) {
      if (bytes.size() + n > MaxUtf16Size) throw Exception(MsgUtf16TooLong);
      bytes.append(chunk, n);
    }
    if (encoding == TXbStartEncoding::Utf16BE)
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    const std::string utf8 = UUnicode::Utf16LEBytesToUtf8(bytes);
    bytes = std::string();
    TXbBufferStream utf8Stream(utf8);
    struct Reset {
      bool& f;
      ~Reset() { f = false; }
    } reset{FFromUtf16};
    FFromUtf16 = true;
    ScanStream(utf8Stream, general);
    return;
  }
  TPrefixedStream whole(std::string_view(head, headSize), stream);
  ScanStream(whole, general);
}

void TXbReadXML::ScanStream(TXbInputStream& stream, bool general) {
  FGeneral = general;
  FStrayBytes = false;
  // The buffer lives for this call only; a long text or value grows it, so
  // memory follows the largest single construct, not the document.
  struct BufferRelease {
    std::vector<char>& b;
    ~BufferRelease() { std::vector<char>().swap(b); }
  } release{FBuffer};
  FBuffer.assign(InitialBufferSize, 0);

  std::size_t have = 0;      // bytes in the buffer
  std::size_t tail = 0;      // unconsumed bytes carried over from the last scan
  std::size_t sinceScan = 0; // bytes read since the last scan
  std::size_t total = 0;
  bool eof = false;
  for (;;) {
    if (have == FBuffer.size()) FBuffer.resize(std::min(FBuffer.size() * 2, MaxBufferSize));
    const std::size_t n = stream.Read(FBuffer.data() + have, FBuffer.size() - have);
    if (n == 0) eof = true;
    have += n;
    sinceScan += n;
    total += n;
    // Rescanning an incomplete construct only pays once the data has grown by
    // its length again; this keeps tiny reads linear overall.
    if (!eof && sinceScan < tail && have < FBuffer.size()) continue;
    if (eof && total < 3) return;
    const std::size_t stop = ScanChunk(have, eof);
    if (eof) return;
    tail = have - stop;
    // What is still open is at most a start tag and its text, each within the bound.
    if (tail > 2 * XbMaxConstructSize) throw Exception(MsgTooLong);
    if (stop) std::memmove(FBuffer.data(), FBuffer.data() + stop, tail);
    have = tail;
    sinceScan = 0;
  }
}

std::size_t TXbReadXML::ScanChunk(std::size_t len, bool eof) {
  const char* const base = FBuffer.data();
  const char* const end = base + len;
  const char* p = base;
  while (p < end) {
    const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
    if (!lt) {
      // Bytes outside tags (between elements, after an end tag) carry nothing
      // the reader reports. At the end of the document only blanks may remain.
      for (const char* q = p; q < end && !FStrayBytes; ++q)
        if (!IsXmlSpace(*q)) FStrayBytes = true;
      if (eof && FStrayBytes) throw Exception(MsgNoTagStart);
      return len;
    }
    FStrayBytes = false;
    if (lt + 1 >= end) {
      if (eof) throw Exception(MsgUnexpectedEnd);
      return static_cast<std::size_t>(lt - base);
    }
    const char* next;
    if (lt[1] == '!') next = ScanBang(lt, end);
    else if (lt[1] == '?') next = ScanInstruction(lt, end);
    else next = ScanTag(lt, end, eof);
    if (!next) {
      if (eof) throw Exception(MsgUnexpectedEnd);
      return static_cast<std::size_t>(lt - base);
    }
    p = next;
  }
  if (eof && FStrayBytes) throw Exception(MsgNoTagStart);
  return len;
}

const char* TXbReadXML::ScanBang(const char* lt, const char* end) {
  const std::size_t avail = static_cast<std::size_t>(end - lt);
  if (avail < 4) return nullptr;
  if (lt[2] == '-' && lt[3] == '-') {
    const char* q = lt + 4;
    for (;;) {
      q = FindPair(q, end, '-', '-');
      if (!q) return nullptr;
      if (q + 2 >= end) return nullptr;
      if (q[2] == '>') break;
      ++q;
    }
    FComment = std::string_view(lt + 4, static_cast<std::size_t>(q - (lt + 4)));
    Comment();
    return q + 3;
  }
  static constexpr std::string_view cdata = "<![CDATA[";
  const std::size_t cmp = avail < cdata.size() ? avail : cdata.size();
  if (std::string_view(lt, cmp) == cdata.substr(0, cmp)) {
    if (avail < cdata.size()) return nullptr;
    // Character data sections carry no text this reader reports; skip them whole.
    const char* q = lt + cdata.size();
    for (;;) {
      q = FindPair(q, end, ']', ']');
      if (!q || q + 2 >= end) return nullptr;
      if (q[2] == '>') return q + 3;
      ++q;
    }
  }
  // A declaration such as a document type: skipped up to its own ">", past any
  // internal subset in brackets and any quoted literal.
  int depth = 0;
  char quote = 0;
  for (const char* q = lt + 2; q < end; ++q) {
    const char c = *q;
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      --depth;
    } else if (c == '>' && depth <= 0) {
      return q + 1;
    }
  }
  return nullptr;
}

const char* TXbReadXML::ScanInstruction(const char* lt, const char* end) {
  const char* close = FindPair(lt + 2, end, '?', '>');
  if (!close) return nullptr;
  const char* p = lt + 2;
  const char* nameFirst = p;
  while (p < close && !IsXmlSpace(*p)) ++p;
  SetName(nameFirst, p);
  // The pseudo-attributes of the instruction (version, encoding of the declaration).
  FAttributeCount = 0;
  bool quoteOpen = false;
  ScanAttributeSpans(p, close, quoteOpen);
  FHasText = false;
  FTextDecoded = false;
  ProcessingInstruction();
  return close + 2;
}

const char* TXbReadXML::ScanAttributeSpans(const char* p, const char* end, bool& quoteOpen) {
  // A name runs up to a blank or "="; blanks may stand on either side of the
  // "=", as XML allows. A name followed by another name, or by an unquoted
  // value, records nothing.
  const char* nameFirst = nullptr;
  const char* nameEnd = nullptr;
  bool eq = false;
  for (; p < end; ++p) {
    const char c = *p;
    if (c == '>') return p;
    if (IsXmlSpace(c)) {
      if (nameFirst && !nameEnd) nameEnd = p;
    } else if (c == '=') {
      if (nameFirst && !nameEnd) nameEnd = p;
      eq = true;
    } else if (c == '"' || c == '\'') {
      const char* q = static_cast<const char*>(std::memchr(p + 1, c, static_cast<std::size_t>(end - p - 1)));
      if (!q) {
        quoteOpen = true;
        return nullptr;
      }
      if (eq && nameFirst) AddSpan(nameFirst, nameEnd, p + 1, q);
      nameFirst = nameEnd = nullptr;
      eq = false;
      p = q;
    } else if (eq) {
      // An unquoted value is no attribute: skipped up to the next blank.
      while (p + 1 < end && !IsXmlSpace(p[1]) && p[1] != '>') ++p;
      nameFirst = nameEnd = nullptr;
      eq = false;
    } else if (!nameFirst || nameEnd) {
      nameFirst = p;
      nameEnd = nullptr;
      eq = false;
    }
  }
  return nullptr;
}

const char* TXbReadXML::ScanAttributes(const char* p, const char* end, bool& empty, bool& quoteOpen) {
  const char* const gt = ScanAttributeSpans(p, end, quoteOpen);
  if (gt) empty = gt > p && gt[-1] == '/';
  return gt;
}

const char* TXbReadXML::ScanAttributesGeneral(const char* p, const char* end, bool& empty, bool& quoteOpen) {
  const char* const start = p;
  for (;;) {
    while (p < end && IsXmlSpace(*p)) ++p;
    if (p >= end) return nullptr;
    if (*p == '>') {
      empty = p > start && p[-1] == '/';
      return p;
    }
    if (*p == '/' || *p == '?' || *p == '=' || *p == '"' || *p == '\'') {
      if (*p == '"' || *p == '\'') { // a stray quoted text: step over it whole
        const char* q = static_cast<const char*>(std::memchr(p + 1, *p, static_cast<std::size_t>(end - p - 1)));
        if (!q) {
          quoteOpen = true;
          return nullptr;
        }
        p = q;
      }
      ++p;
      continue;
    }
    const char* nameFirst = p;
    while (p < end && !IsXmlSpace(*p) && *p != '=' && *p != '>' && *p != '/') ++p;
    const char* nameEnd = p;
    while (p < end && IsXmlSpace(*p)) ++p;
    if (p >= end) return nullptr;
    if (*p != '=') continue; // a name without a value is not an attribute
    ++p;
    while (p < end && IsXmlSpace(*p)) ++p;
    if (p >= end) return nullptr;
    if (*p == '"' || *p == '\'') {
      const char* q = static_cast<const char*>(std::memchr(p + 1, *p, static_cast<std::size_t>(end - p - 1)));
      if (!q) {
        quoteOpen = true;
        return nullptr;
      }
      AddSpan(nameFirst, nameEnd, p + 1, q);
      p = q + 1;
    } else {
      const char* valueFirst = p;
      while (p < end && *p != ' ' && *p != '\r' && *p != '\n' && *p != '>') ++p;
      if (p >= end) return nullptr;
      AddSpan(nameFirst, nameEnd, valueFirst, p);
    }
  }
}

const char* TXbReadXML::ScanTag(const char* lt, const char* end, bool eof) {
  const char* p = lt + 1;
  if (*p == '/') {
    ++p;
    while (p < end && IsXmlSpace(*p)) ++p;
    const char* nameFirst = p;
    while (p < end && !IsXmlSpace(*p) && *p != '>') ++p;
    const char* nameEnd = p;
    const char* gt = p < end ? static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(end - p))) : nullptr;
    if (!gt) return nullptr;
    CheckLength(lt, gt);
    SetName(nameFirst, nameEnd);
    FAttributeCount = 0;
    FHasText = false;
    FTextDecoded = false;
    EndTag();
    return gt + 1;
  }

  const char* nameFirst = p;
  while (p < end && !IsXmlSpace(*p) && *p != '>' && *p != '/') ++p;
  if (p >= end) return nullptr;
  const char* nameEnd = p;

  FAttributeCount = 0;
  bool empty = false;
  bool quoteOpen = false;
  const char* gt = FGeneral ? ScanAttributesGeneral(p, end, empty, quoteOpen) : ScanAttributes(p, end, empty, quoteOpen);
  if (!gt) return nullptr;
  CheckLength(lt, gt);

  // The text of an element is what follows its start tag up to the next tag;
  // an empty-element tag has none.
  FHasText = false;
  FTextDecoded = false;
  if (!empty) {
    const char* t = gt + 1;
    if (t >= end) {
      if (!eof) return nullptr; // cannot tell yet whether text follows
    } else if (*t != '<') {
      const char* next = static_cast<const char*>(std::memchr(t, '<', static_cast<std::size_t>(end - t)));
      if (!next) {
        if (!eof) return nullptr;
        next = end;
      }
      if (FGeneral)
        while (t < next && (*t == '\r' || *t == '\n')) ++t;
      CheckLength(t, next);
      FTextFirst = t;
      FTextEnd = next;
      FHasText = t < next;
    }
  }

  SetName(nameFirst, nameEnd);
  FAttributeList.SetAttributes(FAttributes.data(), FAttributeCount);
  BeginTag();
  if (empty) {
    // The handler may have looked at other state; the name is still this tag's.
    FHasText = false;
    EndTag();
  }
  return gt + 1;
}
