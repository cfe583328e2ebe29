#pragma once
// Helpers shared by the XML runtime tests: a reader that records its events as
// text, and streams that hand out their bytes in awkward pieces.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "XLSReadXML.h"
#include "XLSXmlStream.h"

// Backslash escapes for the event dump: one event per line, fields by tab.
inline std::string EscapeField(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default: out += c;
    }
  }
  return out;
}

// Records every event; the dump format is the one the expat reference script writes.
class TEventRecorder : public TXbReadXML {
public:
  std::string Dump;
  bool RecordComments = true;

  void ProcessingInstruction() override {
    Dump += "P\t" + EscapeField(GetQualifiedName()) + "\n";
    TXbReadXML::ProcessingInstruction();
  }
  void BeginTag() override {
    Dump += "S\t" + EscapeField(GetQualifiedName()) + "\n";
    const TXbXMLAttributeList& a = Attributes();
    for (int i = 0; i < a.Count(); ++i)
      Dump += "A\t" + EscapeField(a.GetAttributes(i)) + "\t" + EscapeField(a.GetValues(i)) + "\n";
    if (HasText()) Dump += "T\t" + EscapeField(GetText()) + "\n";
  }
  void EndTag() override { Dump += "E\t" + EscapeField(GetQualifiedName()) + "\n"; }
  void Comment() override {
    if (RecordComments) Dump += "C\t" + EscapeField(GetComment()) + "\n";
  }
};

// The first read returns at most `first` bytes, every later one at most `step`.
class TChunkedStream : public TXbInputStream {
public:
  TChunkedStream(std::string_view data, std::size_t first, std::size_t step)
      : FData(data), FFirst(first), FStep(step) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t limit = FReads++ == 0 ? FFirst : FStep;
    const std::size_t n = std::min({count, limit, FData.size() - FPos});
    std::memcpy(buffer, FData.data() + FPos, n);
    FPos += n;
    return n;
  }

private:
  std::string_view FData;
  std::size_t FFirst, FStep;
  std::size_t FPos = 0;
  std::size_t FReads = 0;
};

inline std::string DumpOf(std::string_view xml, bool general = false) {
  TEventRecorder r;
  TXbBufferStream s(xml);
  if (general) r.ParseGeneral(s);
  else r.Parse(s);
  return r.Dump;
}

inline std::string DumpChunked(std::string_view xml, std::size_t first, std::size_t step) {
  TEventRecorder r;
  TChunkedStream s(xml, first, step);
  r.Parse(s);
  return r.Dump;
}
