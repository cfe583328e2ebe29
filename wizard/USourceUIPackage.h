#pragma once
// The base of the packages that show one source (a table, a query) on a page.
#include "UUIPackage.h"

class TSourceUIPackage : public TPartUIPackage {
public:
};
