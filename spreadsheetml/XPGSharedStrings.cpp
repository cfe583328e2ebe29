// Hand-written departures of the shared-strings classes.
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

namespace {
bool IsBreakOrBlank(char c) { return c == ' ' || c == '\n' || c == '\r'; }

// A text with a blank or line break at either end keeps it through
// xml:space; an empty text is a bare empty t tag.
void WriteStringText(TXbWriteXML& writer, const std::string& text) {
  if (text.empty()) {
    writer.BareEmptyTag("t");
    return;
  }
  if (IsBreakOrBlank(text.front()) || IsBreakOrBlank(text.back())) writer.AddAttribute("xml:space", "preserve");
  writer.TextElement("t", text);
}
} // namespace

void TCT_Rst::WriteChild_t(TXbWriteXML& writer) { WriteStringText(writer, t); }

void TCT_RElt::WriteChild_t(TXbWriteXML& writer) { WriteStringText(writer, t); }
