#include "RegisterAll.h"
#include "TestSupport.h"

int main(int argc, char** argv) {
  RegisterEngine();
  return RunAllTests(argc, argv);
}
