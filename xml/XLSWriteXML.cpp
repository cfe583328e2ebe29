#include "XLSWriteXML.h"

#include <cstdio>

#include "UException.h"
#include "UUnicode.h"

namespace {

constexpr std::size_t FlushThreshold = 64 * 1024;
constexpr std::string_view Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";

[[noreturn]] void RaiseBadChar(char32_t cp) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Character U+%04X is not allowed in XML", static_cast<unsigned>(cp));
  throw Exception(buf);
}

// Bytes that need a look: the five escaped characters, control characters and
// everything outside ASCII (validated as UTF-8). A reader turns a raw CR into
// a line feed, and a raw line end or tab of an attribute value into a blank,
// so those go out as references where they would change.
struct EscapeTable {
  bool Special[256] = {};
  constexpr explicit EscapeTable(bool attribute) {
    for (int c = 0; c < 0x20; ++c) Special[c] = true;
    if (!attribute) Special[static_cast<unsigned char>('\t')] = Special[static_cast<unsigned char>('\n')] = false;
    for (int c = 0x80; c < 0x100; ++c) Special[c] = true;
    for (unsigned char c : {'&', '<', '>', '"', '\''}) Special[c] = true;
  }
};
constexpr EscapeTable TextEscapes(false), AttributeEscapes(true);

// Rolls the buffers back when an operation fails half-way, so that a refused
// value never leaves a half tag behind.
struct Rollback {
  std::string& out;
  std::size_t size;
  bool done = false;
  ~Rollback() {
    if (!done) out.resize(size);
  }
};

} // namespace

// ---------------------------------------------------------------------------
// TXbStrStack

void TXbStrStack::Push(std::string_view name) {
  if (static_cast<std::size_t>(FCount) == FItems.size()) FItems.emplace_back();
  FItems[static_cast<std::size_t>(FCount++)].assign(name);
}

std::string_view TXbStrStack::Pop() {
  if (FCount == 0) throw Exception("Empty stack");
  return FItems[static_cast<std::size_t>(--FCount)];
}

// ---------------------------------------------------------------------------
// TXbWriteXML

TXbWriteXML::TXbWriteXML() {
  FAttributes.reserve(1024);
  FOut.reserve(FlushThreshold + 4096);
}

TXbWriteXML::~TXbWriteXML() {
  // A writer that goes away with output still buffered hands it over; an
  // error here cannot be reported any more.
  try {
    Flush();
  } catch (...) {
  }
}

void TXbWriteXML::BeginWrite(TXbOutputStream& stream) {
  Flush();
  FStream = &stream;
  WriteDeclaration();
}

void TXbWriteXML::Flush() {
  if (FOut.empty()) return;
  if (!FStream) {
    FOut.clear();
    return;
  }
  // Cleared before the write: output that failed to go out is not repeated.
  std::string pending;
  pending.swap(FOut);
  struct Restore {
    std::string& out;
    std::string& pending;
    ~Restore() {
      pending.clear();
      out.swap(pending);
    }
  } restore{FOut, pending};
  FStream->Write(pending.data(), pending.size());
}

void TXbWriteXML::EndWrite() {
  struct Unbind {
    TXbOutputStream*& stream;
    ~Unbind() { stream = nullptr; }
  } unbind{FStream};
  Flush();
}

void TXbWriteXML::Abandon() {
  FStream = nullptr;
  FOut.clear();
  FAttributes.clear();
  Text.clear();
  while (FStack.Count() > 0) FStack.Pop();
}

void TXbWriteXML::MaybeFlush() {
  if (FOut.size() >= FlushThreshold) Flush();
}

void TXbWriteXML::WriteDeclaration() {
  WriteMarkup(Declaration);
  MaybeFlush();
}

void TXbWriteXML::WriteMarkup(std::string_view text) { FOut.append(text); }

void TXbWriteXML::WriteBytes(const char* bytes, std::size_t count) { FOut.append(bytes, count); }

void TXbWriteXML::AppendEscaped(std::string& out, std::string_view value, bool attribute) {
  const EscapeTable& escapes = attribute ? AttributeEscapes : TextEscapes;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(value.data());
  const unsigned char* const end = p + value.size();
  while (p < end) {
    const unsigned char* run = p;
    while (p < end && !escapes.Special[*p]) ++p;
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p == end) break;
    switch (*p) {
    case '&': out.append("&amp;"); ++p; continue;
    case '<': out.append("&lt;"); ++p; continue;
    case '>': out.append("&gt;"); ++p; continue;
    case '"': out.append("&quot;"); ++p; continue;
    case '\'': out.append("&apos;"); ++p; continue;
    case '\t': out.append("&#9;"); ++p; continue;
    case '\n': out.append("&#10;"); ++p; continue;
    case '\r': out.append("&#13;"); ++p; continue;
    default: break;
    }
    if (*p < 0x80) RaiseBadChar(*p);
    const char* s = reinterpret_cast<const char*>(p);
    const char* q = s;
    const char32_t cp = UUnicode::DecodeUtf8(q, reinterpret_cast<const char*>(end));
    if (cp == 0xFFFE || cp == 0xFFFF) RaiseBadChar(cp);
    if (cp == UUnicode::ReplacementChar) UUnicode::AppendUtf8(out, cp);
    else out.append(s, q);
    p = reinterpret_cast<const unsigned char*>(q);
  }
}

bool TXbWriteXML::IsWritableName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= ' ' || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c == '=' || c == '/' || c == '?' ||
        c == '!' || c == 0x7F)
      return false;
  }
  return true;
}

bool TXbWriteXML::IsWritableText(std::string_view value) {
  // What AppendEscaped refuses, without building the escaped text: control
  // characters other than tab, line feed and carriage return, and U+FFFE and
  // U+FFFF (only EF BF BE and EF BF BF decode to them; any other byte run is
  // written, invalid UTF-8 as U+FFFD). Every attribute of a read part passes
  // here, so it allocates nothing.
  const auto* p = reinterpret_cast<const unsigned char*>(value.data());
  const std::size_t n = value.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    if (c == 0xEF && i + 2 < n && p[i + 1] == 0xBF && (p[i + 2] == 0xBE || p[i + 2] == 0xBF)) return false;
  }
  return true;
}

void TXbWriteXML::CheckName(std::string_view name) const {
  // Names come from the program's own tables or from a document it read;
  // one that could break the markup is refused rather than written.
  if (name.empty()) throw Exception("Empty XML name");
  if (!IsWritableName(name)) throw Exception("Invalid XML name \"" + UUnicode::SanitizeUtf8(name) + "\"");
}

void TXbWriteXML::AddAttribute(std::string_view name, std::string_view value) {
  CheckName(name);
  Rollback rb{FAttributes, FAttributes.size()};
  FAttributes.append(name);
  FAttributes.append("=\"");
  AppendEscaped(FAttributes, value, true);
  FAttributes.append("\" ");
  rb.done = true;
}

void TXbWriteXML::AddRawAttributes(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') RaiseBadChar(c);
  FAttributes.append(text);
}

void TXbWriteXML::OpenTag(std::string_view name) {
  FOut.push_back('<');
  FOut.append(name);
  if (!FAttributes.empty()) {
    FOut.push_back(' ');
    FOut.append(FAttributes);
    FAttributes.clear();
  }
}

void TXbWriteXML::BeginTag(std::string_view name) {
  CheckName(name);
  OpenTag(name);
  FOut.append(">\r");
  FStack.Push(name);
  MaybeFlush();
}

void TXbWriteXML::EndTag() {
  if (FStack.Count() == 0) throw Exception("Empty stack");
  if (!Text.empty()) {
    Rollback rb{FOut, FOut.size()};
    AppendEscaped(FOut, Text);
    rb.done = true;
    Text.clear();
  }
  const std::string_view name = FStack.Pop();
  FOut.append("</");
  FOut.append(name);
  FOut.append(">\r");
  if (FStack.Count() == 0) Flush();
  else MaybeFlush();
}

void TXbWriteXML::WriteTextElement(std::string_view name, std::string_view text) {
  CheckName(name);
  Rollback rb{FOut, FOut.size()};
  const std::size_t attrSize = FAttributes.size();
  FOut.push_back('<');
  FOut.append(name);
  if (attrSize) {
    FOut.push_back(' ');
    FOut.append(FAttributes);
  }
  FOut.push_back('>');
  AppendEscaped(FOut, text);
  FOut.append("</");
  FOut.append(name);
  FOut.append(">\r");
  rb.done = true;
  FAttributes.clear();
  MaybeFlush();
}

void TXbWriteXML::EmptyTag(std::string_view name) {
  if (!Text.empty()) {
    WriteTextElement(name, Text);
    Text.clear();
    return;
  }
  CheckName(name);
  OpenTag(name);
  FOut.append("/>\r");
  MaybeFlush();
}

void TXbWriteXML::TextElement(std::string_view name, std::string_view text) { WriteTextElement(name, text); }

void TXbWriteXML::BareEmptyTag(std::string_view name) {
  CheckName(name);
  FOut.push_back('<');
  FOut.append(name);
  FOut.append("/>\r");
  MaybeFlush();
}
