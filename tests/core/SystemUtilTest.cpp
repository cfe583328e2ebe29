/*
 * Runs the system, registry, version and ini helpers against real things: folders under the test
 * home, a shell, a socket on loopback, the running test program and files on disk. The registry
 * tests share one store, since a value written through one TRegistry is read back through another,
 * so they depend on which keys exist when they start.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "PlatformFolders.h"
#include "Registry.h"
#include "TestSupport.h"
#include "UException.h"
#include "UFileUtil.h"
#include "UMyIniFile.h"
#include "URegistryUtil.h"
#include "USystemUtil.h"
#include "UVersionUtil.h"

TEST(SystemUtil, FoldersLiveUnderTheUsersDataFolder) {
  // The folder is created by the lookup itself, and the returned path ends in a slash, so callers
  // append a file name directly. Missing parents are not created: "no/such/level" fails because
  // "no/such" does not exist.
  const std::string sub = USystemUtil::GetAppDataSubFolder("Strovix");
  EXPECT_EQ(sub, TestHome() + "/.local/share/Strovix/");
  EXPECT_TRUE(UFileUtil::DirectoryExists(sub));
  EXPECT_EQ(USystemUtil::GetExceptionLogFile("Strovix"), sub + "exception.log");
  EXPECT_THROW(USystemUtil::GetAppDataSubFolder("no/such/level"), Exception);
  EXPECT_EQ(ErrorOf([] { USystemUtil::GetAppDataSubFolder("no/such/level"); }),
            "Cannot create \"" + TestHome() + "/.local/share/no/such/level/\"");
}

TEST(SystemUtil, RunCommandCapturesBothStreams) {
  const std::string out = USystemUtil::RunCommand("pwd; echo err >&2", "/tmp");
  EXPECT_EQ(out, "/tmp\nerr\n");
}

TEST(SystemUtil, PortListening) {
  // The port stays zero in the zeroed address, so bind picks a free one and getsockname reads it
  // back. A fixed number could clash with another process.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  EXPECT_FALSE(USystemUtil::IsPortListening(port)); // bound is not listening
  ASSERT_EQ(listen(s, 1), 0);
  EXPECT_TRUE(USystemUtil::IsPortListening(port));
  close(s);
}

TEST(SystemUtil, VersionTexts) {
  std::string major, minor, release, build;
  UVersionUtil::SplitVersion("5.2.0.1234", major, minor, release, build);
  EXPECT_EQ(major + "|" + minor + "|" + release + "|" + build, "5|2|0|1234");
  // The strings still hold 5, 2, 0 and 1234 from the call before, so this also shows that every
  // output is overwritten.
  UVersionUtil::SplitVersion("", major, minor, release, build);
  EXPECT_EQ(major + minor + release + build, "xxx");
  EXPECT_EQ(UVersionUtil::GetFileVersion(GetExecutablePath()), STROVIX_VERSION);
  EXPECT_EQ(UVersionUtil::GetFileVersion("/bin/sh"), "x.x.x.x");
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
  EXPECT_EQ(USystemUtil::GetFileVersionString(GetExecutablePath()).rfind("v", 0), 0u);
  EXPECT_EQ(USystemUtil::GetFileVersionString("/no/such/file").rfind("GetFileVersionInfo failed: (", 0), 0u);
  EXPECT_EQ(USystemUtil::GetBinaryArch(GetExecutablePath()), sizeof(void*) == 8 ? "x64" : "x86");
  EXPECT_EQ(USystemUtil::GetBinaryArch("/no/such/file"), "x86");
  EXPECT_FALSE(USystemUtil::GetOSName().empty());
}

TEST(SystemUtil, RegistryReadLeavesAnEmptyValueBehind) {
  // This read has to come first: it leaves the key and an empty value behind, which lets OpenKey
  // succeed below although its false means "do not create".
  EXPECT_EQ(URegistryUtil::ReadCurrentUserString("Software\\Korvali\\Strovix", "Missing"), "");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Korvali\\Strovix", false));
  EXPECT_TRUE(reg.ValueExists("Missing"));
  URegUtil::WriteString("Software\\Korvali\\Strovix", "Flag", "1");
  EXPECT_EQ(URegUtil::ReadString("software\\korvali\\strovix", "flag"), "1");
}

TEST(SystemUtil, AddToUserPathOnlyWhenTheEnvironmentKeyExists) {
  // Without an Environment key the call adds none, as the failed open below shows.
  USystemUtil::AddToUserPath("/opt/nothing/bin");
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Environment", false));
  ASSERT_TRUE(reg.OpenKey("Environment", true));
  reg.WriteString("Path", "/opt/a");
  USystemUtil::AddToUserPath("/opt/db2/bin");
  // The second call with the same folder must not add it again.
  USystemUtil::AddToUserPath("/opt/db2/bin");
  TRegistry again;
  ASSERT_TRUE(again.OpenKey("Environment", false));
  EXPECT_EQ(again.ReadString("Path"), "/opt/a:/opt/db2/bin");
  // The running process sees the new folder too, and its earlier PATH entries survive.
  const std::string path = getenv("PATH");
  EXPECT_NE(path.find("/opt/db2/bin"), std::string::npos);
  EXPECT_NE(path.find("/usr/bin"), std::string::npos);
}

TEST(MyIniFile, ReadsLongValuesWhole) {
  const std::string file = MakeTestDir("myini") + "/s.uld";
  const std::string sql(300000, 'q');
  {
    // The unnamed stream is closed at the end of this statement, so the whole text is on disk
    // before the ini file is opened.
    std::ofstream(file) << "[Session]\nSQL=" << sql << "\n";
  }
  TMyIniFile ini(file);
  // Section and key are found in any letter case.
  EXPECT_EQ(ini.ReadString("session", "sql", ""), sql);
  EXPECT_EQ(ini.ReadString("Session", "Missing", "def"), "def");
  EXPECT_EQ(TMyIniFile(file + ".none").ReadString("Session", "SQL", "d"), "d");
}
