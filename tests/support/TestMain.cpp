// Every test program runs with HOME and the XDG folders pointed at a fresh
// temporary folder, so no test touches the real user's settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace {
std::string g_home;
}

const std::string& TestHome() { return g_home; }

std::string MakeTestDir(const std::string& name) {
  std::filesystem::path p = std::filesystem::path(g_home) / "work" / name;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string();
}

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/strovix-test-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) return 2;
  g_home = dir;
  setenv("HOME", dir, 1);
  setenv("XDG_CONFIG_HOME", (g_home + "/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (g_home + "/.local/share").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (g_home + "/Documents").c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  if (!std::getenv("STROVIX_KEEP_TEST_HOME")) std::filesystem::remove_all(g_home);
  return rc;
}
