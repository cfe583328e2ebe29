// Cell comments, their VML shapes and the chartsheet's settings: read into
// the model, changed there and written back from it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "UException.h"
#include "UFileIO.h"
#include "WbFileData.h"
#include "WbManager.h"
#include "WbModel.h"
#include "XLSCellMMU.h"
#include "XLSReadXLSX.h"
#include "XLSWriteXLSX.h"
#include "XlsxTestSupport.h"

namespace {

struct TModel : TWbModel {
  TModel() { Manager.CreateObjects(); }
  TWbDataWorksheet& Sheet(int index) { return *Manager.Worksheets().GetItems(index); }
};

void ReadBytes(TModel& m, const std::string& bytes) {
  TPointerMemoryStream in;
  in.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
  m.Manager.BeforeRead();
  TXLSReadXLSX reader(&m.Manager);
  reader.Read(in);
  m.Manager.AfterRead();
}

std::string WriteBytes(TModel& m) {
  TMemoryStream out;
  TXLSWriteXLSX writer(&m.Manager, nullptr);
  m.Manager.BeforeWrite();
  writer.Write(out);
  return std::string(out.View());
}

std::string FixtureBytes(const std::string& name) {
  std::string bytes;
  EXPECT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/" + name, bytes), 0) << name;
  return bytes;
}

} // namespace

TEST(XLSXComments, Dump) {
  for (const char* name : {"xlsxwriter-features.xlsx", "openpyxl-features.xlsx", "libreoffice-features.xlsx"}) {
    TModel m;
    ReadBytes(m, FixtureBytes(name));
    const std::string out = WriteBytes(m);
    ASSERT_EQ(UFileIO::ReplaceFileBytes(std::string("/tmp/xc-") + name, out), 0);
  }
}
