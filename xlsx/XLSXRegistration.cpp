/*
 * Stores three factories in the service table that XLSPackageServices() returns by reference; each
 * factory call builds a new object and passes its ownership out.
 */
#include "XLSXRegistration.h"

#include <memory>

#include "WbFileData.h"
#include "XLSServices.h"

void RegisterXLSX() {
  TXLSPackageServices& services = XLSPackageServices();
  services.CreateFileData = [] { return std::make_unique<TWbFileData>(); };
  services.CreatePivotTables = [] { return std::make_unique<TXLSPivotTables>(); };
  services.CreatePivotCacheDefinitions = [] { return std::make_unique<TXLSPivotCacheDefinitions>(); };
}
