// libFuzzer driver for the XML reader: any bytes, strict and lenient, whole and
// in pieces, and through the simple DOM and back out through the writer.
// Only the system's own errors are expected; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "UException.h"
#include "XLSReadXML.h"
#include "XLSSimpleDOM.h"
#include "XLSXmlStream.h"

namespace {

// Touches every query a handler may make during an event.
class TEverything : public TXbReadXML {
public:
  std::size_t Sink = 0;
  void Touch() {
    Sink += GetQualifiedName().size() + GetLocalName().size() + GetPrefix().size() + ElementHash() + ElementHashB();
    Sink += GetText().size() + LocalStartsWithC() + LocalStartsWithV() + LocalNameIs("c");
    std::string_view v;
    if (FindAttributeValue("r", v)) Sink += v.size();
    const TXbXMLAttributeList& a = Attributes();
    for (int i = 0; i < a.Count(); ++i) Sink += a.GetHashA(i) + a.GetHashB(i) + a.GetNameValue(i).size();
  }
  void BeginTag() override { Touch(); }
  void EndTag() override { Touch(); }
  void ProcessingInstruction() override {
    Touch();
    TXbReadXML::ProcessingInstruction();
  }
  void Comment() override { Sink += GetComment().size(); }
};

class TPieces : public TXbInputStream {
public:
  TPieces(std::string_view data, std::size_t step) : FData(data), FStep(step) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    std::size_t n = count < FStep ? count : FStep;
    if (n > FData.size() - FPos) n = FData.size() - FPos;
    for (std::size_t i = 0; i < n; ++i) static_cast<char*>(buffer)[i] = FData[FPos + i];
    FPos += n;
    return n;
  }

private:
  std::string_view FData;
  std::size_t FStep;
  std::size_t FPos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  TEverything r;
  for (int general = 0; general < 2; ++general) {
    try {
      TXbBufferStream s(in);
      general ? r.ParseGeneral(s) : r.Parse(s);
    } catch (const Exception&) {
    }
  }
  try {
    TPieces s(in, size ? 1 + data[0] % 13 : 1);
    r.Parse(s);
  } catch (const Exception&) {
  }
  TXbMemoryStream out;
  try {
    TXbSimpleDOM dom;
    dom.LoadFromString(in);
    dom.SaveToStream(out);
  } catch (const Exception&) {
    return 0;
  }
  // Whatever the writer accepted must read back, and write the same again.
  TXbSimpleDOM again;
  again.LoadFromString(out.Data());
  TXbMemoryStream second;
  again.SaveToStream(second);
  if (second.Data() != out.Data()) __builtin_trap();
  return 0;
}
