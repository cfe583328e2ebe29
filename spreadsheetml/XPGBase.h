#pragma once
// Base of the schema classes of the SpreadsheetML parts: one class per schema
// type, one field per attribute, one owned object per child element. The
// classes themselves are generated at build time from the tables in
// spreadsheetml/schema/; only their departures from the common rule are
// written by hand.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "XLSReadXML.h"
#include "XLSWriteXML.h"
#include "XLSXbLists.h"
#include "XLSXmlEnums.h"

class TXPGDocXLSX;
class TXPGReader;
class TXbDOMNode;

// The assigned set: marks recomputed by every save (content, attributes,
// text) and the mark set only by reading.
namespace XPGMark {
constexpr uint8_t Content = 1;
constexpr uint8_t Attributes = 2;
constexpr uint8_t Text = 4;
constexpr uint8_t Read = 8;
} // namespace XPGMark

class TXPGBase {
public:
  TXPGBase(TXPGDocXLSX* owner, int elementCount, int attributeCount)
      : FOwner(owner), FElementCount(elementCount), FAttributeCount(attributeCount) {
    if (owner) Built();
  }
  virtual ~TXPGBase() {
    if (FCharged) Freed();
  }
  TXPGBase(const TXPGBase&) = delete;
  TXPGBase& operator=(const TXPGBase&) = delete;

  // Before writing: recomputes the marks and answers how many attributes and
  // children are set.
  virtual int CheckAssigned() { return 1; }
  // The object that takes the starting child element; itself for a name it
  // does not know (reported) or content it absorbs.
  virtual TXPGBase* HandleElement(TXPGReader& reader);
  virtual void HandleAttributes(const TXbXMLAttributeList& attributes) { (void)attributes; }
  virtual void AfterTag() {}
  virtual void WriteAttributes(TXbWriteXML& writer) { (void)writer; }
  virtual void WriteElements(TXbWriteXML& writer) { (void)writer; }
  virtual void Clear() { FAssigned = 0; }
  // Reading: the object was just entered as a child; classes with an element
  // text take it here, some properties take their implied value.
  virtual void ReadEntered(TXPGReader& reader) { (void)reader; }
  // A child marked to be reset before it takes its attributes is reset here.
  virtual void ReadReset() { Clear(); }
  // The element text of classes that carry one (a defined name's formula).
  virtual const std::string* BodyText() const { return nullptr; }
  virtual std::string_view ClassName() const = 0;

  bool Assigned() const { return FAssigned != 0; }
  bool WasRead() const { return (FAssigned & XPGMark::Read) != 0; }

  // Writes the object as the element `name` by the common rule: attributes,
  // then children between a start and an end tag when it has content, its
  // element text when it has one, an empty tag otherwise.
  void WriteAsElement(TXbWriteXML& writer, std::string_view name);

  TXPGDocXLSX* FOwner;
  int FElementCount;
  int FAttributeCount;
  uint8_t FAssigned = 0;
  // Made while its owner read a part under a budget, which it took from.
  bool FCharged = false;

protected:
  // Tell the owner, whose reading may be bounded (TXPGDocXLSX::ObjectBuilt).
  void Built();
  void Freed();
  // Reports through the document's error collector; a class may report a
  // repeated name once only.
  virtual void ReportUnknownAttribute(std::string_view name);
  // Unknown element: the reader's current tag, by its qualified name.
  TXPGBase* UnknownElement(TXPGReader& reader);
};

// Owning list of the items of a repeated child element.
class TXPGBaseObjectList {
public:
  explicit TXPGBaseObjectList(TXPGDocXLSX* owner) : FOwner(owner) {}
  virtual ~TXPGBaseObjectList() = default;
  TXPGBaseObjectList(const TXPGBaseObjectList&) = delete;
  TXPGBaseObjectList& operator=(const TXPGBaseObjectList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TXPGBase* GetBaseItems(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }
  void Clear() {
    FItems.clear();
    FAssigned = false;
  }
  int CheckAssigned();
  // Every item, assigned or not, as the element `name`.
  void Write(TXbWriteXML& writer, std::string_view name);

  TXPGDocXLSX* FOwner;
  bool FAssigned = false;

protected:
  std::vector<std::unique_ptr<TXPGBase>> FItems;
};

template <typename T>
class TXPGList : public TXPGBaseObjectList {
public:
  using TXPGBaseObjectList::TXPGBaseObjectList;
  T* GetItems(int index) const { return static_cast<T*>(GetBaseItems(index)); }
  T* operator[](int index) const { return GetItems(index); }
  T* Add() {
    FItems.push_back(std::make_unique<T>(FOwner));
    return static_cast<T*>(FItems.back().get());
  }
};

// Attribute value conversions shared by the generated classes.
namespace XPGValue {
int ReadInt(std::string_view text);
// Hexadecimal digits without a marker.
int ReadHex(std::string_view text);
double ReadDouble(std::string_view text);
// True for "true", "1" or "t" in any case, false for anything else.
bool ReadBool(std::string_view text);
// The font properties' reading: false for "false", "0" or "f" in any case,
// true for anything else.
bool ReadBoolVal(std::string_view text);
uint8_t ReadEnum(TXbEnumType type, std::string_view text);

void WriteInt(TXbWriteXML& writer, std::string_view name, int64_t value);
void WriteBool(TXbWriteXML& writer, std::string_view name, bool value);
void WriteDouble(TXbWriteXML& writer, std::string_view name, double value);
// Upper-case hexadecimal with at least `digits` digits.
void WriteHex(TXbWriteXML& writer, std::string_view name, int64_t value, int digits = 6);
// Password hashes: at least four digits.
inline void WriteHex4(TXbWriteXML& writer, std::string_view name, int64_t value) { WriteHex(writer, name, value, 4); }
// An ARGB value: all eight digits, as the schema's type has them.
inline void WriteHex8(TXbWriteXML& writer, std::string_view name, int64_t value) { WriteHex(writer, name, value, 8); }
void WriteEnum(TXbWriteXML& writer, std::string_view name, TXbEnumType type, uint8_t value);

// A relationship id: the local name id with any prefix (r:id, x:id, id).
bool IsRelationshipId(std::string_view qualifiedName);
// xmlns and xmlns:prefix: declarations, not attributes of the element.
bool IsNamespaceDeclaration(std::string_view qualifiedName);

// A blank-separated attribute (cell ranges, spans) into the list's items,
// which are replaced.
void ReadStringList(std::string_view text, TStringXbList& list);
// The items joined by single blanks into text.
void JoinStringList(const TStringXbList& list, std::string& text);
void WriteStringList(TXbWriteXML& writer, std::string_view name, const TStringXbList& list);
} // namespace XPGValue
