#pragma once
// The base of the packages that show one source (a table, a query) on a page.
#include <string>

#include "UUIPackage.h"

class TSourceUIPackage : public TPartUIPackage {
public:
  // The set shape the package is used in; the many-item package gives its own
  // to the source package it makes.
  std::string SetType = "SetType1To1";
};
