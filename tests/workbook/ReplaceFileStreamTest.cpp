/*
 * Writes through a file-replacing stream and checks that the target path keeps its old bytes until
 * Commit. The first test writes a header and a body, goes back to patch the header, appends, reads
 * back, and compares the committed file with an expected copy built alongside. The second checks
 * that errors name the target path, whether raised at construction or at Commit.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "TestSupport.h"
#include "UFileIO.h"
#include "XLSReplaceFileStream.h"

// More than one buffer's worth of data, a header patched after the data (as
// the ZIP writer does), reads through the stream, and the target appearing
// only on commit with its old permissions.
TEST(ReplaceFileStream, SeeksBackAcrossFlushedDataAndCommits) {
  const std::string dir = MakeTestDir("replace-stream");
  const std::string path = dir + "/book.bin";
  ASSERT_EQ(UFileIO::ReplaceFileBytes(path, "previous"), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);

  const std::string data = PatternBytes((3 << 20) + 17, 7);
  std::string expected = data;
  TXLSReplaceFileStream file(path);
  file.WriteBuffer("HDR?", 4);
  // The body starts at byte 4 of the pattern because the header already fills bytes 0 to 3, which
  // makes the stream exactly data.size() long.
  file.WriteBuffer(data.data() + 4, static_cast<int64_t>(data.size()) - 4);
  EXPECT_EQ(file.GetSize(), static_cast<int64_t>(data.size()));
  file.SetPosition(2);
  file.WriteBuffer("!!", 2);
  expected.replace(0, 4, "HD!!");
  EXPECT_EQ(file.Seek(0, TSeekOrigin::soEnd), static_cast<int64_t>(data.size()));
  file.WriteBuffer("end", 3);
  expected += "end";

  file.SetPosition(0);
  std::string head(6, '\0');
  file.ReadBuffer(head.data(), 6);
  EXPECT_EQ(head, expected.substr(0, 6));
  char past[8];
  // Two bytes are left before the end, so a request for eight returns 2 instead of raising.
  file.SetPosition(static_cast<int64_t>(expected.size()) - 2);
  EXPECT_EQ(file.Read(past, sizeof past), 2);

  std::string bytes;
  ASSERT_EQ(UFileIO::ReadFileBytes(path, bytes), 0);
  EXPECT_EQ(bytes, "previous");
  file.Commit();
  ASSERT_EQ(UFileIO::ReadFileBytes(path, bytes), 0);
  EXPECT_TRUE(bytes == expected);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST(ReplaceFileStream, FailuresNameTheTarget) {
  const std::string dir = MakeTestDir("replace-stream-fail");
  EXPECT_EQ(ErrorOf([&] { TXLSReplaceFileStream(dir + "/missing/x.xlsx"); }),
            "Cannot create file \"" + dir + "/missing/x.xlsx\": No such file or directory");
  ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
  // With an existing directory as target, construction and writing succeed; the error comes only
  // from Commit.
  TXLSReplaceFileStream file(dir + "/sub");
  file.WriteBuffer("x", 1);
  EXPECT_NE(ErrorOf([&] { file.Commit(); }).find("Cannot write file \"" + dir + "/sub\": "), std::string::npos);
}
