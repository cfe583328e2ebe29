#pragma once
#include <string>

class TComponent;

// Binds controls of a form by their names, as the UI packages and logon dialogs do.
namespace UUIUtil {
// Raises "Can not find '<name>' in '<owner name>'" when the owner has no such component.
TComponent* GetComponent(const TComponent& owner, const std::string& name);
TComponent* FindComponent(const TComponent& owner, const std::string& name);
} // namespace UUIUtil
