#pragma once
// A second local user for tests of what another user of the machine can do
// (plant links, FIFOs): the tests run as root, which makes the user and can
// act as it.
#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <string>

// A second local user of the given name, made for the test where there is
// none yet and removed again after it: the tests run as root, which can act
// as that user. Each test has a name of its own, so that tests run side by
// side never remove one another's user.
class TSecondUser {
public:
  explicit TSecondUser(const std::string& name) : FName(name) {
    if (const passwd* pw = ::getpwnam(name.c_str())) {
      FUid = pw->pw_uid;
      return;
    }
    const std::string command = "useradd --system --no-create-home --shell /usr/sbin/nologin " + name;
    EXPECT_EQ(std::system(command.c_str()), 0) << "making the user " << name << " needs root and useradd";
    const passwd* pw = ::getpwnam(name.c_str());
    EXPECT_NE(pw, nullptr) << name;
    FUid = pw ? pw->pw_uid : 65534;
    FMade = pw != nullptr;
  }
  ~TSecondUser() {
    if (FMade) {
      EXPECT_EQ(std::system(("userdel " + FName + " 2>/dev/null").c_str()), 0) << "removing the user " << FName;
    }
  }
  TSecondUser(const TSecondUser&) = delete;
  TSecondUser& operator=(const TSecondUser&) = delete;
  uid_t Uid() const { return FUid; }

private:
  std::string FName;
  uid_t FUid = 65534;
  bool FMade = false;
};

// A folder everyone may write to, sticky, as /tmp is: made in /tmp, so that
// a second user reaches it.
inline std::string SharedStickyFolder() {
  std::string name = "/tmp/strovix-shared-XXXXXX";
  EXPECT_NE(::mkdtemp(name.data()), nullptr);
  EXPECT_EQ(::chmod(name.c_str(), 01777), 0);
  return name;
}
