#pragma once
// A view reads and writes the controls of one part of a page and tells its
// controller that the user changed something.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UIEvents.h"
#include "UNotifyEventMap.h"
#include "UObject.h"

class TDataConvertView : public TObject {
public:
  TDataConvertView();
  ~TDataConvertView() override;

  // The events that DetachEvents and RestoreEvents handle: key
  // "<component>.<event>" with the component.
  std::vector<std::pair<std::string, TComponent*>> RegisteredEvents;
  // Set by the controller that owns the view.
  TNotifyEvent OnChange;
  TNotifyEventMap& EventMap() { return *FEventMap; }

  virtual bool Validate() { return true; }

  // Registers an event that fires when the program sets the control's value.
  void RegisterEvent(TComponent* control, const std::string& eventName);
  // Saves the component's handler of that event and silences the event.
  void DetachEvent(TComponent* component, const std::string& eventName);
  // Puts back the handler saved first for the component's event.
  void RestoreEvent(TComponent* component, const std::string& eventName);
  void DetachEvents();
  void RestoreEvents();
  void DoChange(TObject* sender);

private:
  std::unique_ptr<TNotifyEventMap> FEventMap;
};
