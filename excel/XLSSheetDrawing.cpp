#include "XLSSheetDrawing.h"
