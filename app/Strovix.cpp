// Program entry: the static registrars of every linked library have run by
// now; the application object decides the road.
#include <string>
#include <vector>

#include "UApp.h"
#include "UStrovix.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  TStrovix* app = TStrovix::Instance(argc > 0 ? argv[0] : "strovix", arguments);
  if (!app) return ecNotRun;
  const int code = app->Run();
  TStrovix::Free();
  return code;
}
