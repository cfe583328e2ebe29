#include "UWizardRegistration.h"

#include "UCoreHooks.h"
#include "UDestinationRegistration.h"
#include "UIDialogs.h"
#include "UIEvents.h"

void RegisterWizardClasses() {
  TUIEvents::ExceptionHandler = [](const std::string& message) { TCoreHooks::CallReportException(message); };
  // Does nothing while there is no window system (the command line).
  TCoreHooks::ProcessMessages = [] { TUIDialogs::ProcessPendingEvents(); };
  RegisterDestinationParts();
}
