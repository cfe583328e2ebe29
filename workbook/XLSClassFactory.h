#pragma once
// The factory through which the model creates the objects that the spreadsheet
// component may extend. A factory that answers the model's own classes
// (TXLSBaseClassFactory, WbManager.h) satisfies the model.
#include <memory>
#include <string>

#include "UException.h"
#include "UObject.h"

enum TXLSClassKind : int {
  xckDefinedNames = 0,
  xckDefinedName = 1,
  xckMergedCells = 2,
  xckMergedCell = 3,
  xckHyperlinks = 4,
  xckHyperlink = 5,
  xckDataValidations = 6,
  xckDataValidation = 7,
  xckConditionalFormatting = 8,
  xckConditionalFormattings = 9,
  xckAutofilter = 10,
  xckAutofilterColumn = 11,
  xckDrawing = 12
};

class TXLSClassFactory : public TObject {
public:
  // A new object of the kind, or nullptr for kinds the factory does not make.
  virtual std::unique_ptr<TObject> CreateObject(int kind, TObject* owner) = 0;

  // CreateObject, checked to be of the class the model expects.
  template <class T>
  std::unique_ptr<T> Create(int kind, TObject* owner) {
    std::unique_ptr<TObject> object = CreateObject(kind, owner);
    if (!object) return nullptr;
    T* typed = dynamic_cast<T*>(object.get());
    if (!typed) throw Exception("Cast Error: the class factory made a " + object->ClassName() + " for kind " + std::to_string(kind));
    object.release();
    return std::unique_ptr<T>(typed);
  }
};
