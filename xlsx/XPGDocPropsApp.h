#pragma once
// The extended document properties part ("docProps/app.xml"): the schema's
// classes, filled by the writer and written in schema order. A value that is
// not set (empty text, 0, false) is not written. The part is never read: a
// read package's copy is replaced by the one the writer makes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UDateTime.h"
#include "WbCommon.h"
#include "XLSXbLists.h"
#include "XLSXmlStream.h"

class TXbWriteXML;

enum ST_VectorBaseType : uint8_t {
  stvbtVariant, stvbtI1, stvbtI2, stvbtI4, stvbtI8, stvbtUi1, stvbtUi2, stvbtUi4, stvbtUi8, stvbtR4, stvbtR8,
  stvbtLpstr, stvbtLpwstr, stvbtBstr, stvbtDate, stvbtFiletime, stvbtBool, stvbtCy, stvbtError, stvbtClsid, stvbtCf
};
enum ST_ArrayBaseType : uint8_t {
  stabtVariant, stabtI1, stabtI2, stabtI4, stabtInt, stabtUi1, stabtUi2, stabtUi4, stabtUint, stabtR4, stabtR8,
  stabtDecimal, stabtBstr, stabtDate, stabtBool, stabtCy, stabtError
};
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

class TCT_Vector : public TCT_VariantItems {
public:
  uint8_t baseType = BaseTypeUnset;
  int32_t size = 0;
  TLongwordXbList i1, i2, i4, i8, ui1, ui2, ui4, ui8;
  TExtendedXbList r4, r8;
  TStringXbList lpstr, lpwstr, bstr;
  TTDateTimeXbList date, filetime;
  TBooleanXbList bool_;
  TStringXbList cy, error, clsid;
  TCT_CfXbList cf;

  void Clear();
  int CheckAssigned() const { return Content() + AttributeCount(); }
  void Write(TXbWriteXML& writer) const;

private:
  int Content() const;
  int AttributeCount() const;
  // Calls f(list, element name) for the typed lists in write order.
  template <class Self, class F>
  static void EachList(Self& self, F f);
};

class TCT_Array : public TCT_VariantItems {
public:
  int32_t lBounds = 0;
  int32_t uBounds = 0;
  uint8_t baseType = BaseTypeUnset;
  TLongwordXbList i1, i2, i4, int_, ui1, ui2, ui4, uint;
  TExtendedXbList r4, r8, decimal;
  TStringXbList bstr;
  TTDateTimeXbList date;
  TBooleanXbList bool_;
  TStringXbList error, cy;

  void Clear();
  int CheckAssigned() const { return Content() + AttributeCount(); }
  void Write(TXbWriteXML& writer) const;

private:
  int Content() const;
  int AttributeCount() const;
  template <class Self, class F>
  static void EachList(Self& self, F f);
};

class TCT_Variant {
public:
  TCT_Variant();
  ~TCT_Variant();
  TCT_Variant(TCT_Variant&&) noexcept;
  TCT_Variant& operator=(TCT_Variant&&) noexcept;
  // Made when needed.
  std::unique_ptr<TCT_Variant> variant;
  std::unique_ptr<TCT_Vector> vector;
  std::unique_ptr<TCT_Array> array;
  int32_t blob = 0, oblob = 0;
  int32_t i1 = 0, i2 = 0, i4 = 0, i8 = 0, int_ = 0, ui1 = 0, ui2 = 0, ui4 = 0, ui8 = 0, uint = 0;
  double r4 = 0, r8 = 0, decimal = 0;
  std::string lpstr, lpwstr, bstr;
  TDateTime date = 0, filetime = 0;
  bool bool_ = false;
  std::string cy, error;
  int32_t stream = 0, ostream = 0, storage = 0, ostorage = 0;
  TCT_Vstream vstream;
  std::string clsid;
  TCT_Cf cf;

  void Clear();
  int CheckAssigned() const;
  // The values, in schema order.
  void WriteValues(TXbWriteXML& writer) const;
};

// "HeadingPairs", "HLinks".
class TCT_VectorVariant {
public:
  TCT_Vector vector;
};

// "TitlesOfParts".
class TCT_VectorLpstr {
public:
  TCT_Vector vector;
};

// "DigSig".
class TCT_DigSigBlob {
public:
  int32_t blob = 0;
};

class TCT_Properties {
public:
  std::string Template, Manager, Company;
  int32_t Pages = 0, Words = 0, Characters = 0;
  std::string PresentationFormat;
  int32_t Lines = 0, Paragraphs = 0, Slides = 0, Notes = 0, TotalTime = 0, HiddenSlides = 0, MMClips = 0;
  bool ScaleCrop = false;
  TCT_VectorVariant HeadingPairs;
  TCT_VectorLpstr TitlesOfParts;
  bool LinksUpToDate = false;
  int32_t CharactersWithSpaces = 0;
  bool SharedDoc = false;
  std::string HyperlinkBase;
  TCT_VectorVariant HLinks;
  bool HyperlinksChanged = false;
  TCT_DigSigBlob DigSig;
  std::string Application, AppVersion;
  int32_t DocSecurity = 0;

  // Every property unset, the vectors cleared, the blob 0.
  void Clear();
  int CheckAssigned() const;
  void Write(TXbWriteXML& writer) const;
};

class TXPGDocDocPropsApp {
public:
  TCT_Properties& Properties() { return FProperties; }
  // name="value" declarations written on "Properties".
  TStringXbList& Namespaces() { return FNamespaces; }
  // The namespace list emptied and the properties cleared.
  void Clear();
  void SaveToStream(TXbOutputStream& stream);

private:
  TStringXbList FNamespaces;
  TCT_Properties FProperties;
};
