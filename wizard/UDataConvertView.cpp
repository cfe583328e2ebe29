#include "UDataConvertView.h"

#include "UException.h"
#include "UIControls.h"

namespace {
TNotifyEvent& EventProperty(TComponent* component, const std::string& eventName) {
  auto* control = dynamic_cast<TUIControl*>(component);
  TNotifyEvent* event = control ? control->Event(eventName) : nullptr;
  if (!event) throw Exception("Event '" + eventName + "' not found in '" + (component ? component->Name : "") + "'");
  return *event;
}

std::string Key(const TComponent* component, const std::string& eventName) {
  return component->Name + "." + eventName;
}
} // namespace

TDataConvertView::TDataConvertView() : FEventMap(std::make_unique<TNotifyEventMap>()) {}
TDataConvertView::~TDataConvertView() = default;

void TDataConvertView::RegisterEvent(TComponent* control, const std::string& eventName) {
  RegisteredEvents.emplace_back(Key(control, eventName), control);
}

void TDataConvertView::DetachEvent(TComponent* component, const std::string& eventName) {
  TNotifyEvent& event = EventProperty(component, eventName);
  FEventMap->Add(Key(component, eventName), event.Code, event.Data);
  event.Code = nullptr; // the data word stays
}

void TDataConvertView::RestoreEvent(TComponent* component, const std::string& eventName) {
  TNotifyEvent& event = EventProperty(component, eventName);
  event = FEventMap->Get(Key(component, eventName));
}

namespace {
std::string EventName(const std::string& key) {
  const std::size_t dot = key.find('.');
  return dot == std::string::npos ? key : key.substr(dot + 1);
}
} // namespace

void TDataConvertView::DetachEvents() {
  for (const auto& [key, component] : RegisteredEvents) DetachEvent(component, EventName(key));
}

void TDataConvertView::RestoreEvents() {
  for (const auto& [key, component] : RegisteredEvents) RestoreEvent(component, EventName(key));
}

void TDataConvertView::DoChange(TObject* sender) {
  if (OnChange) OnChange(sender);
}
