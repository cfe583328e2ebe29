// Hand-written departures of the conditional-format classes.
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

// ---- TCT_DataBar. The colour belongs to the value objects: it is written
// after them, as an empty tag even when no colour is set, and not at all
// without them.
void TCT_DataBar::WriteElements(TXbWriteXML& writer) {
  if (cfvo.Count() == 0) return;
  cfvo.Write(writer, "cfvo");
  color->WriteAttributes(writer);
  writer.EmptyTag("color");
}
