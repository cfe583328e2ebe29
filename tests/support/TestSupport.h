#pragma once
#include <string>

// The temporary folder that HOME and the XDG folders point into for this test program.
const std::string& TestHome();
// A fresh, empty folder under the test home.
std::string MakeTestDir(const std::string& name);
