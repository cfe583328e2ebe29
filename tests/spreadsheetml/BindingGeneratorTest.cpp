// The generator of the schema classes: it refuses tables whose read hashes
// disagree with the names, and a class whose names share a byte sum switches
// on the second hash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "XLSReadXML.h"
#include "XLSXmlValues.h"
#include "UFileIO.h"

namespace fs = std::filesystem;

namespace {

// Runs the Python schema generator as a child process on small tables written by each test, and
// checks its exit status, its messages and the C++ text it produces. Schema tables go through one
// helper that returns all three in a struct; value tables use the --values mode, whose command
// line the last test builds itself. Refusal tests look for a fragment of the message in the merged
// output, while the collision test searches the generated source by position.
struct TRun {
  int Status;
  std::string Output, Source;
};

TRun Generate(const std::string& name, const std::string& table) {
  const fs::path dir = MakeTestDir("xpg_" + name);
  // The temporary stream closes at the end of this statement, so the table is on disk before the
  // generator starts.
  std::ofstream(dir / "t.xpg") << table;
  const std::string cmd = "/usr/bin/python3 '" XPG_GENERATOR "' '" + (dir / "out").string() + "' '" XPG_ENUMS "' '" +
                          (dir / "t.xpg").string() + "' > '" + (dir / "log").string() + "' 2>&1";
  TRun r;
  // The raw result of std::system is kept, so tests compare it only with zero and don't read it as
  // an exit code.
  r.Status = std::system(cmd.c_str());
  UFileIO::ReadFileBytes((dir / "log").string(), r.Output);
  UFileIO::ReadFileBytes((dir / "out" / "XPGSchema.cpp").string(), r.Source);
  return r;
}

} // namespace

TEST(BindingGenerator, RefusesAReadHashThatDoesNotMatchTheName) {
  // The byte sum of name is 110 + 97 + 109 + 101 = 417, so 418 is off by one. The attr stands on
  // the table's second line, hence t.xpg:2 in the message.
  const TRun r = Generate("bad_hash", "class TCT_A a\n  attr name text - set 418\n");
  EXPECT_NE(r.Status, 0);
  EXPECT_NE(r.Output.find("t.xpg:2: read hash of name is 417, the table says 418"), std::string::npos) << r.Output;
}

TEST(BindingGenerator, RefusesUnknownTypesAndLiterals) {
  const struct {
    const char* table;
    const char* message;
  } cases[] = {
      {"class TCT_A a\n  attr x float 0 ne\n", "unknown type float"},
      {"class TCT_A a\n  attr x enum:ST_CalcMode sometimes ne\n", "sometimes is not a literal of ST_CalcMode"},
      {"class TCT_A a\n  child b TCT_Missing\n", "unknown class TCT_Missing"},
      {"  attr x int 0 ne\n", "attr outside a class"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    const TRun r = Generate("bad_table", c.table);
    EXPECT_NE(r.Status, 0);
    EXPECT_NE(r.Output.find(c.message), std::string::npos) << r.Output;
  }
}

TEST(BindingGenerator, CollidingNamesSwitchOnTheSecondHash) {
  // ab and ba have the same byte sum; x and y do not.
  const TRun r = Generate("collide", "class TCT_A a\n  attr ab int 0 ne\n  attr ba int 0 ne\n  child x TCT_B\n"
                                     "  child y TCT_B\nclass TCT_B b\n  attr x int 0 ne\n  attr y int 0 ne\n");
  ASSERT_EQ(r.Status, 0) << r.Output;
  const std::size_t a = r.Source.find("void TCT_A::HandleAttributes");
  const std::size_t b = r.Source.find("void TCT_B::HandleAttributes");
  // Both positions must be real before they serve as search starts: npos + 5 would wrap round to
  // 4.
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_NE(r.Source.find("GetHashB(i)", a), std::string::npos);
  // Starting at a + 5 steps over the void that opens the TCT_A handler, so the next void marks
  // where that function's text ends. The second hash must appear before it.
  EXPECT_LT(r.Source.find("GetHashB(i)", a), r.Source.find("void", a + 5));
  // The sums of x and y are 120 and 121, so nothing from this handler to the end of the source may
  // need the second hash.
  EXPECT_EQ(r.Source.find("GetHashB(i)", b), std::string::npos);
  // The generator's second hash is the reader's, so the cases can match.
  for (const char* name : {"ab", "ba"}) {
    EXPECT_EQ(StrHashB(name), XbRSHash(name));
    EXPECT_NE(r.Source.find("case " + std::to_string(XbRSHash(name)) + "u:", a), std::string::npos) << name;
  }
  EXPECT_NE(r.Source.find("switch (reader.ElementNameHash())"), std::string::npos);
}

// The value-binding tables (--values) are checked as the schema tables are:
// each fault stops the build with the table line.
TEST(BindingGenerator, ValueTablesRefuseUnknownTypesClassesAndShapes) {
  const struct {
    const char* table;
    const char* message;
  } cases[] = {
      {"class TCT_A\n  value x x float\n", "t.xpv:2: value type float"},
      {"class TCT_A\n  attr x x enum:ST_Missing\n", "t.xpv:2: attribute type enum:ST_Missing"},
      {"class TCT_A\n  pointer x x TCT_Missing\n", "t.xpv:2: unknown class TCT_Missing"},
      {"class TCT_A\n  holder x x TCT_Missing\n", "t.xpv:2: unknown class TCT_Missing"},
      {"class TCT_A\n  values x x\n", "t.xpv:2: values takes 3 values"},
      {"  value x x int\n", "t.xpv:1: value outside a class"},
      {"class TCT_A sometimes\n", "t.xpv:1: unknown class option sometimes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    const fs::path dir = MakeTestDir("xpv_bad");
    std::ofstream(dir / "t.xpv") << c.table;
    const std::string cmd = "/usr/bin/python3 '" XPG_GENERATOR "' --values '" + (dir / "d.inc").string() + "' '" +
                            (dir / "s.inc").string() + "' '" + (dir / "t.xpv").string() + "' > '" +
                            (dir / "log").string() + "' 2>&1";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    std::string log;
    UFileIO::ReadFileBytes((dir / "log").string(), log);
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    // A refused table must also leave no declarations file behind.
    EXPECT_FALSE(fs::exists(dir / "d.inc"));
  }
}
