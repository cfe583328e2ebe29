#pragma once
// Creation of objects from their qualified class names ("UConvertSession.TConvertSession"):
// the database kinds and session parts are assembled at run time from names.
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "UException.h"
#include "UObject.h"

class TRttiUtil {
public:
  using TCreateFunc = std::function<std::unique_ptr<TObject>()>;
  using TCreateComponentFunc = std::function<std::unique_ptr<TComponent>(TComponent* owner)>;

  // "T" + name becomes "U" + name + "." + "T" + name.
  static std::string QualifiedName(const std::string& className);

  // Registers a class under its qualified name; classes with a default
  // constructor and component classes (constructed with an owner) are both known.
  // Each library's Register function (RegisterCoreClasses(), RegisterDBClasses(),
  // ...) calls it from the composition root; nothing registers itself.
  template <typename T>
  static void RegisterClass() {
    const std::string name = QualifiedName(DemangledTypeName(typeid(T).name()));
    if constexpr (std::is_constructible_v<T, TComponent*>)
      Register(name, nullptr, [](TComponent* owner) { return std::unique_ptr<TComponent>(new T(owner)); });
    else
      Register(name, [] { return std::unique_ptr<TObject>(new T()); }, nullptr);
  }
  static void Register(const std::string& qualifiedName, TCreateFunc create, TCreateComponentFunc createComponent);
  static bool IsRegistered(const std::string& qualifiedName);

  // Raise "Can not find class type: " + name (also logged as an error).
  static std::unique_ptr<TObject> CreateInstance(const std::string& qualifiedName);
  static std::unique_ptr<TComponent> CreateComponent(const std::string& qualifiedName, TComponent* owner);

  // Raises "Cast Error: TObject to <T>, Real type: <class>"; a null object stays null.
  template <typename T>
  static T* Cast(TObject* object) {
    if (!object) return nullptr;
    if (T* t = dynamic_cast<T*>(object)) return t;
    throw Exception("Cast Error: TObject to " + DemangledTypeName(typeid(T).name()) +
                    ", Real type: " + object->ClassName());
  }

  // The new object is freed when the cast fails.
  template <typename T>
  static std::unique_ptr<T> CreateAs(const std::string& qualifiedName) {
    std::unique_ptr<TObject> object = CreateInstance(qualifiedName);
    T* t = Cast<T>(object.get());
    object.release();
    return std::unique_ptr<T>(t);
  }
};
