// A save that fails part-way (a full disk, a value the writer refuses) leaves
// nothing bound to the caller's stream: the stream may go at once, the book
// can be destroyed or saved again, and the next good save is whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../workbook/WorkbookFixture.h"
#include "TestSupport.h"
#include "UException.h"
#include "UFileIO.h"
#include "WbFileData.h"
#include "WbManager.h"
#include "XLSCellMMU.h"
#include "XLSReadXLSX.h"
#include "XLSWriteXLSX.h"
#include "XlsxTestSupport.h"

namespace {

// Takes the first `limit` bytes written to it and then fails like a full
// disk. It notes where each write began: a failure anywhere inside one write
// is the same failure as at its start, so those offsets are every distinct
// place a save can be cut at.
class TFullDiskStream : public TMemoryStream {
public:
  explicit TFullDiskStream(int64_t limit = std::numeric_limits<int64_t>::max()) : FLimit(limit) {}
  int64_t Write(const void* buffer, int64_t count) override {
    if (count > FLimit - FWritten) throw Exception("Disk full");
    Starts.push_back(FWritten);
    FWritten += count;
    return TMemoryStream::Write(buffer, count);
  }
  int64_t Written() const { return FWritten; }
  std::vector<int64_t> Starts;

private:
  int64_t FLimit;
  int64_t FWritten = 0;
};

struct TModel {
  TXLSBaseClassFactory Factory;
  TXLSErrorManager Errors;
  TWbManager Manager{&Factory, &Errors};
  TModel() { Manager.CreateObjects(); }
};

std::unique_ptr<TModel> ReadFixture(const std::string& name) {
  std::string bytes;
  EXPECT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/" + name, bytes), 0) << name;
  auto m = std::make_unique<TModel>();
  TPointerMemoryStream in;
  in.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
  m->Manager.BeforeRead();
  TXLSReadXLSX(&m->Manager).Read(in);
  m->Manager.AfterRead();
  return m;
}

void Save(TWbManager& manager, TStream& stream) { TXLSWriteXLSX(&manager, nullptr).Write(stream); }

std::string SaveBytes(TWbManager& manager) {
  TMemoryStream out;
  Save(manager, out);
  return std::string(out.View());
}

} // namespace

// The stream fails after N bytes for every N at which a write of the save
// begins; after each failure the stream is
// destroyed at once, then the same book is saved again and must give the
// same parts as a save that never failed.
TEST(XLSXSaveFailure, EveryCutLeavesTheBookSavable) {
  for (const char* name : {"xlsxwriter-features.xlsx", "libreoffice-features.xlsx"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TModel> m = ReadFixture(name);
    TFullDiskStream counter;
    Save(m->Manager, counter);
    const std::string reference(counter.View());
    const std::map<std::string, std::string> parts = Unzip(reference);
    ASSERT_GT(parts.size(), 5u);
    const std::vector<int64_t> cuts = counter.Starts;
    ASSERT_GT(cuts.size(), 40u);
    for (const int64_t cut : cuts) {
      auto bad = std::make_unique<TFullDiskStream>(cut);
      const std::string error = ErrorOf([&] { Save(m->Manager, *bad); });
      bad.reset();
      ASSERT_EQ(error, "Disk full") << "cut at " << cut;
      std::string again;
      ASSERT_EQ(ErrorOf([&] { again = SaveBytes(m->Manager); }), "(no error)") << "cut at " << cut;
      ASSERT_EQ(Unzip(again), parts) << "cut at " << cut;
    }
    // What the last save wrote reads back.
    TModel back;
    TPointerMemoryStream in;
    const std::string last = SaveBytes(m->Manager);
    in.SetPointer(last.data(), static_cast<int64_t>(last.size()));
    back.Manager.BeforeRead();
    TXLSReadXLSX(&back.Manager).Read(in);
    back.Manager.AfterRead();
    EXPECT_EQ(back.Manager.Worksheets().Count(), m->Manager.Worksheets().Count());
  }
}

// A book whose save failed is destroyed without saving again: nothing of the
// failed save reaches the stream, which is gone by then.
TEST(XLSXSaveFailure, BookDestroyedAfterAFailedSave) {
  std::unique_ptr<TModel> probe = ReadFixture("xlsxwriter-features.xlsx");
  TFullDiskStream counter;
  Save(probe->Manager, counter);
  for (const int64_t cut : {int64_t{0}, int64_t{30}, counter.Written() / 3, counter.Written() - 1}) {
    std::unique_ptr<TModel> m = ReadFixture("xlsxwriter-features.xlsx");
    auto bad = std::make_unique<TFullDiskStream>(cut);
    EXPECT_EQ(ErrorOf([&] { Save(m->Manager, *bad); }), "Disk full") << "cut at " << cut;
    const int64_t written = bad->Written();
    bad.reset();
    m.reset();
    EXPECT_LE(written, cut);
  }
}

// A value the writer refuses fails the save with its reason; the book stays
// whole: the next save fails the same way, and once the value is mended the
// save succeeds.
TEST(XLSXSaveFailure, RefusedValueFailsTheSaveCleanly) {
  TTestBook book;
  book.GetItems(0)->Cells().StoreString(0, 0, "kept", 0);
  book.GetItems(0)->Cells().CalcDimension();
  TWbDefinedName* name = book.Manager.Workbook().DefinedNames().Add("Rate", -1);
  name->SetContent("0.19");
  name->Comment = "bad \xEF\xBF\xBE comment";
  book.BeforeWrite();
  book.Manager.BeforeWrite();
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto out = std::make_unique<TMemoryStream>();
    EXPECT_EQ(ErrorOf([&] { Save(book.Manager, *out); }), "Character U+FFFE is not allowed in XML");
    out.reset();
  }
  name->Comment = "good comment";
  const std::map<std::string, std::string> parts = Unzip(SaveBytes(book.Manager));
  ASSERT_TRUE(parts.count("xl/workbook.xml"));
  EXPECT_NE(parts.at("xl/workbook.xml").find("good comment"), std::string::npos);
  EXPECT_NE(parts.at("xl/sharedStrings.xml").find("kept"), std::string::npos);
}
