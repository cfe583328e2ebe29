#pragma once
// The relationships part of a package (_rels/.rels and every
// "<folder>/_rels/<name>.rels"): read from and written to XML.
#include <cstdint>
#include <string>

#include "XLSXbLists.h"
#include "XLSXmlStream.h"
#include "XPGPackageBase.h"

class TXbWriteXML;

enum ST_TargetMode : uint8_t { sttmExternal = 0, sttmInternal = 1 };
// A TargetMode attribute that the part did not carry.
constexpr uint8_t TargetModeUnset = 255;

class TCT_Relationship : public TXPGPkgElement {
public:
  uint8_t TargetMode = TargetModeUnset;
  std::string Target;
  std::string Type;
  std::string Id;
  std::string Text;

  void HandleAttributes(const TXbXMLAttributeList& attributes) override;
  void Write(TXbWriteXML& writer) const;
};

class TCT_Relationships : public TXPGPkgElement, public TXPGPkgList<TCT_Relationship> {
public:
  // A relationships part holding more is refused: reading it costs bounded memory.
  static constexpr int MaxItems = 1000000;
  TXPGPkgElement* HandleElement(TXbReadXML& reader) override;
  void Write(TXbWriteXML& writer) const;
};

class TXPGDocOPC {
public:
  TXPGDocOPC();
  ~TXPGDocOPC();

  TCT_Relationships& Relationships() { return FRoot.Relationships; }
  // name="value" declarations written on the document element.
  TStringXbList& Namespaces() { return FRoot.Namespaces; }
  void LoadFromStream(TXbInputStream& stream);
  void SaveToStream(TXbOutputStream& stream);

private:
  struct TRoot : TXPGPkgElement {
    TStringXbList Namespaces;
    TCT_Relationships Relationships;
    TXPGPkgElement* HandleElement(TXbReadXML& reader) override;
  };
  TRoot FRoot;
};
