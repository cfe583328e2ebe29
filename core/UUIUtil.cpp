/*
 * Finds a component in its owner's list by name; the first match wins. A miss gives null from
 * FindComponent, which GetComponent turns into an exception.
 */
#include "UUIUtil.h"

#include "UException.h"
#include "UObject.h"
#include "UUnicode.h"

namespace UUIUtil {

TComponent* FindComponent(const TComponent& owner, const std::string& name) {
  for (TComponent* c : owner.Components())
    if (UUnicode::SameText(c->Name, name)) return c;
  return nullptr;
}

TComponent* GetComponent(const TComponent& owner, const std::string& name) {
  if (TComponent* c = FindComponent(owner, name)) return c;
  throw Exception("Can not find '" + name + "' in '" + owner.Name + "'");
}

} // namespace UUIUtil
