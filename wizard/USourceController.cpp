/*
 * A call that a concrete controller does not override fails here with its class name.
 */
#include "USourceController.h"

#include "UException.h"

void TSourceController::SetSourceItem(const std::string&) {
  throw Exception("Abstract Error: " + ClassName() + ".SetSourceItem");
}
