#include "XPGPackageBase.h"

TXPGPkgElement* TXPGPkgElement::HandleElement(TXbReadXML&) { return this; }

void TXPGPkgElement::HandleAttributes(const TXbXMLAttributeList&) {}

TXPGPkgReader::TXPGPkgReader(TXPGPkgElement& root) : FRoot(root), FCurrent(&root) {}

void TXPGPkgReader::Parse(TXbInputStream& stream) {
  FCurrent = &FRoot;
  FStack.clear();
  TXbReadXML::Parse(stream);
}

void TXPGPkgReader::BeginTag() {
  TXPGPkgElement* next = FCurrent->HandleElement(*this);
  // An element nobody knows leaves the current object in charge; its
  // attributes belong to the unknown element and are not handed on.
  if (next != FCurrent) next->HandleAttributes(Attributes());
  FStack.push_back(FCurrent);
  FCurrent = next;
}

void TXPGPkgReader::EndTag() {
  if (FStack.empty()) return;
  FCurrent = FStack.back();
  FStack.pop_back();
}
