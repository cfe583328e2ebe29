#include "RegisterAll.h"

#include "UCoreRegistration.h"
#include "UDBRegistration.h"
#include "UExcelRegistration.h"
#include "UWizardRegistration.h"
#include "XLSRegistration.h"
#include "XLSXRegistration.h"

void RegisterAll() {
  RegisterCoreClasses();
  RegisterDBClasses();
  RegisterXLSX();
  RegisterXLS();
  RegisterExcelClasses();
  RegisterWizardClasses();
}
