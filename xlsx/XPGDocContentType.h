#pragma once
// The content types part of a package ("[Content_Types].xml"). Its schema
// classes (TCT_Types, TCT_Default, TCT_Override) come from the binding
// tables; Defaults are always written before Overrides.
#include "XLSXbLists.h"
#include "XLSXmlStream.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

class TXPGDocContentType {
public:
  // The package layer judges what it read itself: it leaves out a whole
  // relationship or part that could not be written back, never one value of it.
  TXPGDocContentType() { FDoc.SetKeepUnwritable(true); }
  TCT_Types& Types() { return *FDoc.GetTypes(); }
  TStringXbList& Namespaces() { return FDoc.Root().Namespaces; }
  void LoadFromStream(TXbInputStream& stream) { FDoc.LoadFromStream(stream); }
  void SaveToStream(TXbOutputStream& stream) { FDoc.SaveToStream<TCT_Types>(stream); }
  // Back to the state after creation.
  void Clear() { FDoc.Root().Clear(); }

private:
  TXPGDocXLSX FDoc;
};
