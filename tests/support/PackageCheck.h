#pragma once
// What every XLSX package the tests write must be: each part typed by the
// content types part, and each XML part well-formed with every namespace
// prefix it uses declared where it is used.
#include <functional>
#include <map>
#include <string>
#include <string_view>

class TStream;

// Every entry of the package (but the content types part) with the content
// type the package gives it: its Override, else the Default of its
// extension, names compared without letter case; empty when it has none.
std::map<std::string, std::string> PartContentTypes(std::string_view package);

// One line per fault of the package ("part: what"), empty when there is none.
std::string WrittenPackageProblems(std::string_view package);

// Makes every package the XLSX writer completes in this test program pass
// through WrittenPackageProblems; a fault fails the running test.
void CheckEveryWrittenPackage();

// While it lives, written packages go unchecked: for a test that writes back
// a part kept byte for byte that was broken when it was read, or that counts
// what the writer alone allocates.
class TPackageCheckOff {
public:
  TPackageCheckOff();
  ~TPackageCheckOff();
  TPackageCheckOff(const TPackageCheckOff&) = delete;
  TPackageCheckOff& operator=(const TPackageCheckOff&) = delete;

private:
  std::function<void(TStream&)> FSaved;
};
