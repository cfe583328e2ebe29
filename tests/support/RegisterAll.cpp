#include "RegisterAll.h"

#include "UWizardRegistration.h"

void RegisterAll() {
  RegisterEngine();
  RegisterWizardClasses();
}
