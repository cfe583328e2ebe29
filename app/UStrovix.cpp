/*
 * Keeps one application object in a file-local pointer, set only after Initialize succeeds. Later
 * calls get that object whatever path and arguments they pass; after Free, Instance can create a
 * new one.
 */
#include "UStrovix.h"

#include <memory>

#include "UConvertSessionObjectFactory.h"
#include "UDBObjectFactory.h"

namespace {
std::unique_ptr<TStrovix> Application;
} // namespace

TStrovix* TStrovix::Instance(const std::string& programPath, const std::vector<std::string>& arguments) {
  if (Application) return Application.get();
  if (Current()) return nullptr; // another application object exists
  auto app = std::make_unique<TStrovix>(programPath, arguments);
  if (!app->Initialize()) return nullptr;
  Application = std::move(app);
  return Application.get();
}

void TStrovix::Free() { Application.reset(); }
