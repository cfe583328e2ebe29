#pragma once
// The content types part of a package ("[Content_Types].xml"): read from and
// written to XML. Defaults are always written before Overrides.
#include <string>

#include "XLSXbLists.h"
#include "XLSXmlStream.h"
#include "XPGPackageBase.h"

class TXbWriteXML;

class TCT_Default : public TXPGPkgElement {
public:
  std::string Extension;
  std::string ContentType;
  void HandleAttributes(const TXbXMLAttributeList& attributes) override;
};

class TCT_Override : public TXPGPkgElement {
public:
  std::string ContentType;
  std::string PartName;
  void HandleAttributes(const TXbXMLAttributeList& attributes) override;
};

using TCT_DefaultXbList = TXPGPkgList<TCT_Default>;
using TCT_OverrideXbList = TXPGPkgList<TCT_Override>;

class TCT_Types : public TXPGPkgElement {
public:
  TCT_DefaultXbList Default;
  TCT_OverrideXbList Override;

  TXPGPkgElement* HandleElement(TXbReadXML& reader) override;
  void Write(TXbWriteXML& writer) const;
};

class TXPGDocContentType {
public:
  TXPGDocContentType();
  ~TXPGDocContentType();

  TCT_Types& Types() { return FRoot.Types; }
  TStringXbList& Namespaces() { return FRoot.Namespaces; }
  void LoadFromStream(TXbInputStream& stream);
  void SaveToStream(TXbOutputStream& stream);
  // Back to the state after creation.
  void Clear();

private:
  struct TRoot : TXPGPkgElement {
    TStringXbList Namespaces;
    TCT_Types Types;
    TXPGPkgElement* HandleElement(TXbReadXML& reader) override;
  };
  TRoot FRoot;
};
