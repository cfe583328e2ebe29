#pragma once
// The base of the controllers of one destination; the type registrations name the concrete ones.
#include "UDataConvertController.h"

class TDestController : public TDataConvertController {
public:
};
