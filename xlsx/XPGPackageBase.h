#pragma once
// The small reading engine shared by the package's own XML documents
// (relationships, content types, extended properties): element objects that
// hand a starting child element to the object that takes it, driven by the
// streaming reader's tag events. Recursion never follows the input: the
// objects in progress are kept on an explicit stack.
#include <memory>
#include <vector>

#include "XLSReadXML.h"
#include "XLSUtils.h"

class TXPGPkgElement {
public:
  virtual ~TXPGPkgElement() = default;
  // The object that takes the child element now starting, or this object
  // when it does not know the element (its content then goes to this object
  // as well).
  virtual TXPGPkgElement* HandleElement(TXbReadXML& reader);
  // The attributes of the element's own start tag.
  virtual void HandleAttributes(const TXbXMLAttributeList& attributes);
};

class TXPGPkgReader : public TXbReadXML {
public:
  // root stands above the document element.
  explicit TXPGPkgReader(TXPGPkgElement& root);
  void Parse(TXbInputStream& stream) override;
  void BeginTag() override;
  void EndTag() override;

private:
  TXPGPkgElement& FRoot;
  TXPGPkgElement* FCurrent;
  std::vector<TXPGPkgElement*> FStack;
};

// An owning list of element objects in document order.
template <class T>
class TXPGPkgList {
public:
  T& Add() {
    FItems.push_back(std::make_unique<T>());
    return *FItems.back();
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  T& GetItems(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return *FItems[static_cast<size_t>(index)];
  }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<T>> FItems;
};

