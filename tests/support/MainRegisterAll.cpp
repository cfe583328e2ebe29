#include "RegisterAll.h"
#include "TestSupport.h"

int main(int argc, char** argv) {
  RegisterAll();
  return RunAllTests(argc, argv);
}
