#pragma once
// The binding document of an external-link part (xl/externalLinks/*.xml). The
// part is kept whole as a small tree: its root element externalLink holds one
// link, the workbook it refers to (externalBook, with the relationship to the
// book's file, sheet names, defined names and cached cells), a DDE link
// (ddeLink) or an OLE link (oleLink). The reader walks the tree; the writer
// builds one and saves it.
#include <string>
#include <string_view>

#include "XLSSimpleDOM.h"
#include "XLSXmlStream.h"

class TXPGDocExternalLink {
public:
  // Parses a part; what was held before is dropped. Each element takes from
  // the budget of the read, when one is given.
  void LoadFromStream(TXbInputStream& stream, TXbReadBudget* budget = nullptr);
  // The declaration and the externalLink element with everything under it.
  void SaveToStream(TXbOutputStream& stream);
  void Clear() { FDom.Clear(); }

  // The link elements of the part; nullptr when the part holds none of that kind.
  TXbDOMNode* GetExternalBook() const { return Link("externalBook"); }
  TXbDOMNode* GetDdeLink() const { return Link("ddeLink"); }
  TXbDOMNode* GetOleLink() const { return Link("oleLink"); }

  // Starts a new part for writing: an externalLink root with the SpreadsheetML
  // and relationship namespaces, holding an empty link element of the given
  // kind (externalBook, ddeLink or oleLink), which is returned.
  TXbDOMNode& NewLink(std::string_view kind);

  // The relationship id of a link element (r:id, matched by its local name id
  // with any prefix); empty when it has none.
  static std::string RelationshipId(const TXbDOMNode& link);

  TXbSimpleDOM& Dom() { return FDom; }

private:
  TXbDOMNode* Link(std::string_view kind) const;

  TXbSimpleDOM FDom;
};
