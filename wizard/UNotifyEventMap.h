#pragma once
// The saved event handlers of a view: while the program fills a page's
// controls their change events are detached, and restored afterwards.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UIEvents.h"
#include "UObject.h"

class TNotifyEventWrapper : public TObject {
public:
  TNotifyEventWrapper(std::function<void(TObject*)> code, void* data) : Code(std::move(code)), Data(data) {}
  std::function<void(TObject*)> Code;
  void* Data;
};

class TNotifyEventMap : public TObject {
public:
  // Appends a wrapper under key; a key may be added more than once.
  void Add(const std::string& key, std::function<void(TObject*)> code, void* data);
  // The handler saved first under key (compared without regard to case);
  // raises a list-index error for a key never added.
  TNotifyEvent Get(const std::string& key) const;
  std::size_t Count() const { return FItems.size(); }

private:
  std::vector<std::pair<std::string, std::unique_ptr<TNotifyEventWrapper>>> FItems;
};
