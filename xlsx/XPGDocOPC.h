#pragma once
// The relationships part of a package (_rels/.rels and every
// "<folder>/_rels/<name>.rels"). Its schema classes (TCT_Relationships,
// TCT_Relationship) come from the binding tables; a document of this kind
// reads or writes one relationships part.
#include <cstdint>

#include "XLSXbLists.h"
#include "XLSXmlStream.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

// Ordinals of the TargetMode attribute.
enum ST_TargetMode : uint8_t { sttmExternal = 0, sttmInternal = 1 };

class TXPGDocOPC {
public:
  // The package layer judges what it read itself: it leaves out a whole
  // relationship or part that could not be written back, never one value of it.
  TXPGDocOPC() { FDoc.SetKeepUnwritable(true); }
  TCT_Relationships& Relationships() { return *FDoc.GetRelationships(); }
  // name="value" declarations written on the document element.
  TStringXbList& Namespaces() { return FDoc.Root().Namespaces; }
  void LoadFromStream(TXbInputStream& stream) { FDoc.LoadFromStream(stream); }
  void SaveToStream(TXbOutputStream& stream) { FDoc.SaveToStream<TCT_Relationships>(stream); }

private:
  TXPGDocXLSX FDoc;
};
