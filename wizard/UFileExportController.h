#pragma once
// The base of the controllers of a file destination's export options.
#include "UDataConvertController.h"

class TFileExportController : public TDataConvertController {
public:
};
