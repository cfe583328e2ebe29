#pragma once
#include <string>
#include <vector>

// Root of the classes that are created by name or cast by the registry.
class TObject {
public:
  virtual ~TObject() = default;
  // The class's own name ("TConvertSession"), taken from the dynamic type.
  std::string ClassName() const;
};

// An object with an owner and a name, as page forms and their controls have.
// The owner only records its components; each is freed by whoever created it.
class TComponent : public TObject {
public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent* Owner() const { return FOwner; }
  const std::vector<TComponent*>& Components() const { return FComponents; }
  std::string Name;

private:
  TComponent* FOwner;
  std::vector<TComponent*> FComponents;
};

// Demangled name of a C++ type as the registry reports it.
std::string DemangledTypeName(const char* mangled);
