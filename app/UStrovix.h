#pragma once
#include <string>
#include <vector>

#include "UVantrel.h"

class TStrovix : public TVantrel {
public:
  using TVantrel::TVantrel;

  // Creates the application object on first use. None (and a message on
  // standard error or in the exception report) when creating its factories failed.
  static TStrovix* Instance(const std::string& programPath, const std::vector<std::string>& arguments);
  // Frees the application object.
  static void Free();
};
