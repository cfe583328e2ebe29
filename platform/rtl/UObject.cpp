/*
 * Derives class names from the run-time type and keeps the links between a component and its owner
 * in step from both ends.
 */
#include "UObject.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

std::string DemangledTypeName(const char* mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  // A name that cannot be demangled is returned as it came.
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

std::string TObject::ClassName() const {
  // The bare class name, as stored texts and messages know it.
  std::string name = DemangledTypeName(typeid(*this).name());
  const std::size_t colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

TComponent::TComponent(TComponent* owner) : FOwner(owner) {
  if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
  if (FOwner) {
    auto& list = FOwner->FComponents;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  // Components may outlive their owner; without this their own destructors would reach into a
  // destroyed list.
  for (TComponent* c : FComponents) c->FOwner = nullptr;
}
