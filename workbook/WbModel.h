#pragma once
// A workbook model with what it lives on: the class factory that makes its
// objects, the error list it reports to and the model root over both. Tests,
// benchmarks, fuzz drivers and the spreadsheet component make a model this one
// way, so the three always live and die together in the right order.
#include <memory>

#include "WbManager.h"
#include "XLSUtils.h"
#include "XLSClassFactory.h"

class TWbModel {
public:
  // The model's own classes (TXLSBaseClassFactory) and the system's clock and paper size.
  explicit TWbModel(TWbSystemSources sources = TWbSystemSources::System());
  // A factory of the caller's (a component adding its own classes); never null.
  explicit TWbModel(std::unique_ptr<TXLSClassFactory> factory,
                    TWbSystemSources sources = TWbSystemSources::System());
  TWbModel(const TWbModel&) = delete;
  TWbModel& operator=(const TWbModel&) = delete;

  TXLSClassFactory& Factory() { return *FFactory; }

private:
  std::unique_ptr<TXLSClassFactory> FFactory;

public:
  // Declared after the factory and before the root: the root borrows both.
  TXLSErrorManager Errors;
  TWbManager Manager;
};
