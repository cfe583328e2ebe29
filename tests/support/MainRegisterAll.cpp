#include "PackageCheck.h"
#include "RegisterAll.h"
#include "TestSupport.h"

int main(int argc, char** argv) {
  RegisterAll();
  CheckEveryWrittenPackage();
  return RunAllTests(argc, argv);
}
