// Hand-written departures of the classes every part shares.
#include "XLSXmlValues.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

// ---- TCT_Extension: the content of an ext element is not kept; its nested
// elements are taken silently and their attributes (a nested uri included)
// never reach the extension's own fields.

TXPGBase* TCT_Extension::HandleElement(TXPGReader& reader) {
  (void)reader;
  ++FNested;
  return this;
}

void TCT_Extension::AfterTag() {
  if (FNested > 0) --FNested;
}

void TCT_Extension::HandleAttributes(const TXbXMLAttributeList& attributes) {
  if (FNested > 0) return;
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    if (name == "uri") uri = attributes.GetValues(i);
    else if (!XPGValue::IsNamespaceDeclaration(name)) ReportUnknownAttribute(name);
  }
}
