#pragma once
// Streaming, event-driven reader for the XML parts of a workbook package, in
// UTF-8 or UTF-16 (either byte order, told by a byte-order mark or the first
// "<"; a UTF-16 document is made UTF-8 whole before it is scanned).
// Subclasses override the tag events and query the current tag while the event
// runs; nothing of the document is kept once the event returns. There is no
// namespace resolution (a prefix is part of the name), no DTD and no CDATA.
//
// Every name, span and text handed out is valid only during the event in which
// it is reported: the read buffer is refilled and may move between events.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "XLSXmlStream.h"

// One attribute of the current tag: its raw spans in the read buffer and,
// once decoded, its name and value.
struct TXbXmlAttribute {
  const char* NameFirst = nullptr; // half-open byte ranges
  const char* NameEnd = nullptr;
  const char* ValueFirst = nullptr;
  const char* ValueEnd = nullptr;
  std::string Name;
  std::string Value;

  std::string_view RawName() const { return {NameFirst, static_cast<std::size_t>(NameEnd - NameFirst)}; }
  std::string_view RawValue() const { return {ValueFirst, static_cast<std::size_t>(ValueEnd - ValueFirst)}; }
};

// The attributes of the current start tag as the event handlers see them.
// Slots are reused from tag to tag, so steady-state reading allocates nothing.
class TXbXMLAttributeList {
public:
  TXbXMLAttributeList();

  int Count() const { return FCount; }
  // Qualified name as written (r:id, xml:space).
  const std::string& GetAttributes(int index) const;
  // Decoded value.
  const std::string& GetValues(int index) const;
  // Byte sum of the qualified name.
  uint32_t GetHashA(int index) const;
  // RS hash of the qualified name's bytes.
  uint32_t GetHashB(int index) const;
  // name="value" with the decoded value (not escaped again).
  std::string GetNameValue(int index) const;

  // Takes the reader's spans of the current tag and decodes them.
  void SetAttributes(const TXbXmlAttribute* items, int count);
  void DecodeAll();
  void Add(std::string_view name, std::string_view value);
  void AddAttributes(const TXbXMLAttributeList& other);
  void Clear() { FCount = 0; }

private:
  TXbXmlAttribute& NextSlot();
  const TXbXmlAttribute& Item(int index) const;

  std::vector<TXbXmlAttribute> FItems;
  int FCount = 0;
};

// The longest single text, attribute or tag the reader gathers: far above
// anything a workbook part needs, and a bound on what hostile input costs.
constexpr std::size_t XbMaxConstructSize = 64u << 20;

class TXbReadXML {
public:
  TXbReadXML();
  virtual ~TXbReadXML();
  TXbReadXML(const TXbReadXML&) = delete;
  TXbReadXML& operator=(const TXbReadXML&) = delete;

  virtual void Clear();
  // Parses the whole stream, firing the events below.
  virtual void Parse(TXbInputStream& stream);
  // Lenient variant: blanks and line breaks around "=", unquoted values, and
  // leading line breaks of a text skipped.
  virtual void ParseGeneral(TXbInputStream& stream);
  // Base: refuses an XML declaration whose encoding is neither UTF-8 nor, in
  // a document read as UTF-16, UTF-16.
  virtual void ProcessingInstruction();
  virtual void BeginTag() {}
  virtual void EndTag() {}
  virtual void Comment() {}

  // Queries valid during an event.
  std::string_view GetQualifiedName() const;
  std::string_view GetLocalName() const { return {FLocalFirst, static_cast<std::size_t>(FLocalEnd - FLocalFirst)}; }
  std::string_view GetPrefix() const { return {FPrefixFirst, static_cast<std::size_t>(FPrefixEnd - FPrefixFirst)}; }
  bool HasPrefix() const { return FHasPrefix; }
  bool HasText() const { return FHasText; }
  // Decoded text between the current start tag and the next tag; empty when none.
  const std::string& GetText();
  // The current element is taken as having no text.
  void DropText() {
    FHasText = false;
    FText.clear();
  }
  // Bytes of the current comment between its opening and closing dashes.
  std::string_view GetComment() const { return FComment; }
  // Byte sum of the qualified name as written.
  uint32_t ElementHash() const;
  // RS hash over the qualified name's bytes.
  uint32_t ElementHashB() const;
  bool LocalNameIs(std::string_view text) const { return GetLocalName() == text; }
  bool LocalStartsWithC() const { return FLocalEnd > FLocalFirst && *FLocalFirst == 'c'; }
  bool LocalStartsWithV() const { return FLocalEnd > FLocalFirst && *FLocalFirst == 'v'; }
  // The raw (undecoded) value of the first attribute of that exact name in the
  // current tag or processing instruction; value is left alone when there is none.
  bool FindAttributeValue(std::string_view name, std::string_view& value) const;
  TXbXMLAttributeList& Attributes() { return FAttributeList; }
  const TXbXMLAttributeList& Attributes() const { return FAttributeList; }

private:
  void DoParse(TXbInputStream& stream, bool general);
  void ScanStream(TXbInputStream& stream, bool general);
  // Scans [0, len) of the buffer; returns where an incomplete construct begins
  // (len when everything was consumed).
  std::size_t ScanChunk(std::size_t len, bool eof);
  // Returns the byte after the construct, or nullptr when it is incomplete.
  const char* ScanTag(const char* lt, const char* end, bool eof);
  const char* ScanBang(const char* lt, const char* end);
  const char* ScanInstruction(const char* lt, const char* end);
  const char* ScanAttributes(const char* p, const char* end, bool& empty, bool& quoteOpen);
  // Records the quoted attributes up to the first ">" outside quotes (returned)
  // or end (nullptr; quoteOpen when a value is still open there).
  const char* ScanAttributeSpans(const char* p, const char* end, bool& quoteOpen);
  const char* ScanAttributesGeneral(const char* p, const char* end, bool& empty, bool& quoteOpen);
  void AddSpan(const char* nameFirst, const char* nameEnd, const char* valueFirst, const char* valueEnd);
  void SetName(const char* first, const char* end);

  std::vector<char> FBuffer;
  bool FGeneral = false;
  bool FStrayBytes = false; // non-blank bytes seen since the last tag
  bool FFromUtf16 = false;  // the document being scanned was read as UTF-16

  const char* FPrefixFirst = nullptr;
  const char* FPrefixEnd = nullptr;
  const char* FLocalFirst = nullptr;
  const char* FLocalEnd = nullptr;
  bool FHasPrefix = false;

  std::vector<TXbXmlAttribute> FAttributes;
  int FAttributeCount = 0;

  const char* FTextFirst = nullptr;
  const char* FTextEnd = nullptr;
  bool FHasText = false;
  bool FTextDecoded = false;
  std::string FText;

  std::string_view FComment;
  TXbXMLAttributeList FAttributeList;
};

// Decodes the five predefined entities and decimal and hexadecimal character
// references; any other ampersand sequence stays as written. Malformed UTF-8
// becomes U+FFFD. Raw line ends are one LF (a CR LF or a lone CR), and in an
// attribute value a raw line end or tab is a blank, as XML reads them. The
// result replaces out.
void XbDecodeXmlText(std::string_view raw, std::string& out, bool attribute = false);

// Byte sum and RS hash shared by the element and attribute dispatch.
uint32_t XbByteSum(std::string_view bytes);
uint32_t XbRSHash(std::string_view bytes);
