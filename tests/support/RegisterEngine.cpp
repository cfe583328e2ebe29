#include "RegisterAll.h"

#include "UCoreRegistration.h"
#include "UDBRegistration.h"
#include "UExcelRegistration.h"
#include "XLSRegistration.h"
#include "XLSXRegistration.h"

void RegisterEngine() {
  RegisterCoreClasses();
  RegisterDBClasses();
  RegisterXLSX();
  RegisterXLS();
  RegisterExcelClasses();
}
