#pragma once
// The base of the controllers of one source; the type registrations name the concrete ones.
#include "UDataConvertController.h"

class TSourceController : public TDataConvertController {
public:
};
