#include "XPGDocExternalLink.h"

#include "XPGBase.h"

namespace {
constexpr std::string_view ExternalLinkNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view RelationshipNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string_view LocalName(std::string_view qualified) {
  const std::size_t colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}
} // namespace

void TXPGDocExternalLink::LoadFromStream(TXbInputStream& stream, TXbReadBudget* budget) { FDom.Parse(stream, budget); }

void TXPGDocExternalLink::SaveToStream(TXbOutputStream& stream) { FDom.SaveToStream(stream); }

TXbDOMNode* TXPGDocExternalLink::Link(std::string_view kind) const {
  if (FDom.IsEmpty()) return nullptr;
  const TXbDOMNode* root = FDom.Root().GetItems(0);
  if (LocalName(root->Name) != "externalLink") return nullptr;
  for (int i = 0; i < root->Count(); ++i)
    if (LocalName(root->GetItems(i)->Name) == kind) return root->GetItems(i);
  return nullptr;
}

TXbDOMNode& TXPGDocExternalLink::NewLink(std::string_view kind) {
  FDom.Clear();
  TXbDOMNode* root = FDom.Root().AddChild("externalLink");
  root->AddAttribute("xmlns", ExternalLinkNamespace);
  root->AddAttribute("xmlns:r", RelationshipNamespace);
  return *root->AddChild(kind);
}

std::string TXPGDocExternalLink::RelationshipId(const TXbDOMNode& link) {
  const TXbDOMAttributes& attrs = link.Attributes();
  for (int i = 0; i < attrs.Count(); ++i)
    if (XPGValue::IsRelationshipId(attrs.GetItems(i).Name)) return attrs.GetItems(i).Value;
  return {};
}
