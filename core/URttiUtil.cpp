#include "URttiUtil.h"

#include <map>

#include "ULog.h"
#include "UUnicode.h"

namespace {
struct TClassEntry {
  TRttiUtil::TCreateFunc create;
  TRttiUtil::TCreateComponentFunc createComponent;
};

std::map<std::string, TClassEntry, UUnicode::TextLess>& Classes() {
  static std::map<std::string, TClassEntry, UUnicode::TextLess> classes;
  return classes;
}

const TClassEntry& Find(const std::string& qualifiedName) {
  auto it = Classes().find(qualifiedName);
  if (it == Classes().end()) {
    const std::string message = "Can not find class type: " + qualifiedName;
    TLog::Global().Error(message);
    throw Exception(message);
  }
  return it->second;
}
} // namespace

std::string TRttiUtil::QualifiedName(const std::string& className) {
  if (className.empty()) return className;
  return "U" + className.substr(className[0] == 'T' ? 1 : 0) + "." + className;
}

void TRttiUtil::Register(const std::string& qualifiedName, TCreateFunc create, TCreateComponentFunc createComponent) {
  Classes()[qualifiedName] = TClassEntry{std::move(create), std::move(createComponent)};
}

bool TRttiUtil::IsRegistered(const std::string& qualifiedName) { return Classes().count(qualifiedName) > 0; }

std::unique_ptr<TObject> TRttiUtil::CreateInstance(const std::string& qualifiedName) {
  const TClassEntry& entry = Find(qualifiedName);
  if (entry.create) return entry.create();
  return entry.createComponent(nullptr); // a component without an owner
}

std::unique_ptr<TComponent> TRttiUtil::CreateComponent(const std::string& qualifiedName, TComponent* owner) {
  const TClassEntry& entry = Find(qualifiedName);
  if (entry.createComponent) return entry.createComponent(owner);
  const std::string message =
      "Cast Error: TObject to TComponent, Real type: " + qualifiedName.substr(qualifiedName.find('.') + 1);
  TLog::Global().Error(message);
  throw Exception(message);
}
