#include "WbModel.h"

#include <utility>

#include "UException.h"

TWbModel::TWbModel(TWbSystemSources sources)
    : TWbModel(std::make_unique<TXLSBaseClassFactory>(), std::move(sources)) {}

TWbModel::TWbModel(std::unique_ptr<TXLSClassFactory> factory, TWbSystemSources sources)
    : FFactory(factory ? std::move(factory) : throw Exception("A workbook model needs a class factory")),
      Manager(FFactory.get(), &Errors, std::move(sources)) {}
