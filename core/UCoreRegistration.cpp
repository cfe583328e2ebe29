#include "UCoreRegistration.h"

#include "UConvertTypeOptions.h"
#include "URttiUtil.h"

void RegisterCoreClasses() { TRttiUtil::RegisterClass<TConvertTypeOptions>(); }
