#pragma once
// The checked cast of the wizard's parts: a part handed the wrong options or
// package fails when the wizard is made, with a message naming the declared
// type, the wanted type and the real class.
#include <string>
#include <typeinfo>

#include "UException.h"
#include "UObject.h"

// Raises "Cast Error: <Declared> to <T>, Real type: <class>"; null stays null.
template <typename T, typename Declared>
T* CheckedCast(Declared* object) {
  if (!object) return nullptr;
  if (T* t = dynamic_cast<T*>(object)) return t;
  throw Exception("Cast Error: " + DemangledTypeName(typeid(Declared).name()) + " to " +
                  DemangledTypeName(typeid(T).name()) + ", Real type: " + object->ClassName());
}
