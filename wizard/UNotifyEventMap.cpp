/*
 * Keeps handlers in a list searched from the front, so a second Add under the same key is counted
 * but Get never returns it.
 */
#include "UNotifyEventMap.h"

#include "UException.h"
#include "UUnicode.h"

void TNotifyEventMap::Add(const std::string& key, std::function<void(TObject*)> code, void* data) {
  FItems.emplace_back(key, std::make_unique<TNotifyEventWrapper>(std::move(code), data));
}

TNotifyEvent TNotifyEventMap::Get(const std::string& key) const {
  for (const auto& [k, wrapper] : FItems)
    if (UUnicode::SameText(k, key)) return TNotifyEvent{wrapper->Code, wrapper->Data};
  throw Exception("List index out of bounds (-1)");
}
