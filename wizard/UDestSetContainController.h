#pragma once
// The base of the controllers of what holds a set of destinations (a workbook, a folder).
#include "UDataConvertController.h"

class TDestSetContainController : public TDataConvertController {
public:
};
