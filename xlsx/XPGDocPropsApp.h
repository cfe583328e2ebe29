#pragma once
// The extended document properties part ("docProps/app.xml"): the schema's
// classes (generated from their table), filled by the writer and written in
// schema order. A value that is not set (empty text, 0, false) is not
// written. A document can also be loaded from a part; the package does not
// do so: a read package's copy is replaced by the one the writer makes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UDateTime.h"
#include "WbCommon.h"
#include "XLSXbLists.h"
#include "XLSXmlStream.h"

class TXbDOMNode;
class TXbPErrors;
class TXbWriteXML;

// A base type that is not set.
constexpr uint8_t BaseTypeUnset = 255;

class TCT_Variant;

// An element with an attribute and an integer content ("vt:vstream", "vt:cf").
struct TCT_AttrContent {
  std::string Attribute;
  int32_t Content = 0;
  int CheckAssigned() const { return (Attribute.empty() ? 0 : 1) + (Content != 0 ? 1 : 0); }
  // Written when assigned, or always (as a list item is).
  void Write(TXbWriteXML& writer, const char* element, const char* attribute, bool always = false) const;
  void Clear() { *this = {}; }
};
// "vt:vstream": Attribute is its "version".
using TCT_Vstream = TCT_AttrContent;
// "vt:cf": Attribute is its "format".
using TCT_Cf = TCT_AttrContent;

// "vt:empty" and "vt:null": a value kind without content. A read one is
// taken (an attribute or a child it has is told to the errors); it never
// counts as set, so it is never written: a variant holding nothing else is
// written as an empty "vt:variant".
struct TCT_Marker {
  int CheckAssigned() const { return 0; }
  void Clear() {}
  void Read(const TXbDOMNode& node, TXbPErrors& errors) const;
};
using TCT_Empty = TCT_Marker;
using TCT_Null = TCT_Marker;

using TCT_VariantXbList = TWbList<TCT_Variant>;
using TCT_CfXbList = TWbList<TCT_Cf>;

// The "vt:variant" items of a vector or an array.
class TCT_VariantItems {
public:
  // Made when first needed (NewVariantList).
  std::unique_ptr<TCT_VariantXbList> variant;
  // The variant list replaced by a new empty one.
  TCT_VariantXbList& NewVariantList();
};

// TCT_Vector, TCT_Array, TCT_Variant, the holders and TCT_Properties, with the
// base-type enumerations: generated from spreadsheetml/schema/docpropsapp.xpv.
#include "XPGDocPropsAppSchema.inc"

class TXPGDocDocPropsApp {
public:
  TXPGDocDocPropsApp();
  ~TXPGDocDocPropsApp();
  TXPGDocDocPropsApp(const TXPGDocDocPropsApp&) = delete;
  TXPGDocDocPropsApp& operator=(const TXPGDocDocPropsApp&) = delete;

  TCT_Properties& Properties() { return FProperties; }
  // name="value" declarations written on "Properties".
  TStringXbList& Namespaces() { return FNamespaces; }
  // The namespace list emptied and the properties cleared.
  void Clear();
  void SaveToStream(TXbOutputStream& stream);
  // Replaces what the document held by the part in the stream: the
  // attributes of its document element become the namespace list, the
  // properties are read. Names it does not know are told to Errors() and
  // passed over.
  void LoadFromStream(TXbInputStream& stream);
  TXbPErrors& Errors() { return *FErrors; }

private:
  TStringXbList FNamespaces;
  TCT_Properties FProperties;
  std::unique_ptr<TXbPErrors> FErrors;
};
