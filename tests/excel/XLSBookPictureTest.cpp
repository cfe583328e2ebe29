// Pictures added to a sheet of an XLS workbook through the model: saved into
// the workbook's picture store and the sheet's drawing, seen by outside
// readers beside every chart, picture, note and control already there, and
// found again when our own file is read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "CompoundFile.h"
#include "TestSupport.h"
#include "UException.h"
#include "XLSBook.h"
#include "XLSSheetDrawing.h"

namespace {

const std::string FeatureDir = std::string(STROVIX_TEST_DATA) + "/xls/features/";

// A 3 x 3 red PNG.
const std::vector<uint8_t> RedPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x03, 0x08, 0x02, 0x00, 0x00, 0x00, 0xD9, 0x4A, 0x22, 0xE8, 0x00, 0x00, 0x00, 0x10, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x38, 0x21, 0xA7, 0x01, 0x41, 0x0C, 0x58, 0x58, 0x00, 0x94, 0x20, 0x09, 0x7F,
    0x85, 0x34, 0xCF, 0x40, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// A 2 x 2 bitmap file, 24 bits a pixel, rows padded to 4 bytes.
std::vector<uint8_t> BlueBmp() {
  std::vector<uint8_t> b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
  b.resize(54, 0);
  b[34] = 16;  // image size
  for (int row = 0; row < 2; ++row) {
    for (int px = 0; px < 2; ++px) b.insert(b.end(), {0xE0, 0x40, 0x20});
    b.insert(b.end(), {0, 0});
  }
  return b;
}

void Put32(std::vector<uint8_t>& out, std::initializer_list<uint32_t> values) {
  for (uint32_t v : values)
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void Put16(std::vector<uint8_t>& out, std::initializer_list<uint16_t> values) {
  for (uint16_t v : values) out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
}

// An enhanced metafile of 32 x 32 pixels with one rectangle.
std::vector<uint8_t> RectangleEmf() {
  std::vector<uint8_t> e;
  Put32(e, {1, 88, 0, 0, 31, 31, 0, 0, 846, 846, 0x464D4520, 0x10000, 132, 3});
  Put16(e, {1, 0});
  Put32(e, {0, 0, 0, 1920, 1080, 508, 286});
  Put32(e, {43, 24, 2, 2, 29, 29});  // rectangle
  Put32(e, {14, 20, 0, 16, 20});     // end
  return e;
}

// A Windows metafile with its placeable header (32 x 32 units, 96 an inch)
// and one rectangle.
std::vector<uint8_t> RectangleWmf() {
  std::vector<uint8_t> w;
  Put32(w, {0x9AC6CDD7});
  Put16(w, {0, 0, 0, 32, 32, 96, 0, 0});
  uint16_t sum = 0;
  for (std::size_t k = 0; k < w.size(); k += 2) sum ^= static_cast<uint16_t>(w[k] | w[k + 1] << 8);
  Put16(w, {sum});
  Put16(w, {1, 9, 0x0300});
  Put32(w, {19});
  Put16(w, {0});
  Put32(w, {7});
  Put16(w, {0});
  Put32(w, {7});
  Put16(w, {0x041B, 30, 30, 2, 2});  // rectangle
  Put32(w, {3});
  Put16(w, {0});  // end
  return w;
}

// What a read gives back of an added image: bitmaps without their file
// header, Windows metafiles without their placeable header.
std::vector<uint8_t> Stored(const std::vector<uint8_t>& image) {
  const std::size_t skip = image[0] == 'B' ? 14 : image[0] == 0xD7 ? 22 : 0;
  return std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(skip), image.end());
}

std::string Extension(const std::vector<uint8_t>& image) {
  switch (image[0]) {
    case 'B': return ".bmp";
    case 0xD7: return ".wmf";
    case 0x01: return ".emf";
    default: return ".png";
  }
}

TXLSPicture Picture(const std::string& name, std::vector<uint8_t> data, std::initializer_list<uint16_t> anchor) {
  TXLSPicture p;
  p.Name = name;
  p.Data = std::move(data);
  std::copy(anchor.begin(), anchor.end(), p.Anchor);
  return p;
}

// What outside readers find, one fact a line, keyed by the line's first two fields.
std::map<std::string, std::string> Counts(const std::string& file) {
  std::map<std::string, std::string> out;
  std::istringstream in(CommandOutput("/usr/bin/python3 -W ignore '" EXCEL_TEST_DIR "/drawing_counts.py' '" + file + "' 2>&1"));
  for (std::string line; std::getline(in, line);) {
    const std::size_t bar = line.find('|');
    const std::size_t second = bar == std::string::npos ? bar : line.find('|', bar + 1);
    out[line.substr(0, second)] = line;
  }
  return out;
}

std::string WorkbookStream(const std::string& file) {
  TCompoundFile cf;
  cf.LoadFromFile(file);
  const TCfbEntry* wb = cf.Root().Find("Workbook");
  return wb ? wb->Data : std::string();
}

std::vector<TXLSPicture> SheetPictures(TXLSBook& book, int sheet) {
  auto* drawing = dynamic_cast<TXLSSheetDrawing*>(book.Model().Worksheets().GetItems(sheet)->Drawing());
  return drawing ? drawing->Pictures : std::vector<TXLSPicture>{};
}

struct TPictureCase {
  const char* Fixture;  // "" for a new workbook
  const char* Sheet;
  std::vector<TXLSPicture> Pictures;
  // openpyxl drops metafiles: LibreOffice's own package of the file is
  // looked into instead.
  bool Metafiles = false;
};

const std::vector<TPictureCase>& PictureCases() {
  static const std::vector<TPictureCase> cases = {
      {"", "Sheet1", {Picture("Logo", RedPng, {1, 100, 2, 50, 4, 0, 8, 128})}},
      {"", "Sheet1", {Picture("Red", RedPng, {0, 0, 0, 0, 2, 0, 3, 0}), Picture("Blue", BlueBmp(), {5, 0, 5, 0, 7, 512, 9, 0})}},
      {"", "Sheet1",
       {Picture("Vector", RectangleEmf(), {0, 0, 0, 0, 2, 0, 3, 0}),
        Picture("Old vector", RectangleWmf(), {4, 0, 0, 0, 6, 0, 3, 0})},
       true},
      {"libreoffice-features.xls", "Data", {Picture("Added", RedPng, {6, 0, 12, 0, 8, 0, 16, 0})}},
      {"libreoffice-features.xls", "Other", {Picture("Added", RedPng, {0, 0, 3, 0, 2, 0, 6, 0})}},
      {"gnumeric-features.xls", "Data",
       {Picture("One", RedPng, {6, 0, 12, 0, 8, 0, 16, 0}), Picture("Two", RedPng, {9, 0, 12, 0, 11, 0, 16, 0})}},
      {"gnumeric-features.xls", "Tail", {Picture("Added", RedPng, {1, 0, 1, 0, 3, 0, 4, 0})}},
      {"chartsheet-features.xls", "Tail", {Picture("Added", RedPng, {1, 0, 1, 0, 3, 0, 4, 0})}},
      {"chartsheet-features.xls", "Data", {Picture("Added", RedPng, {6, 0, 12, 0, 8, 0, 16, 0})}},
      {"form-controls.xls", "Form", {Picture("Added", RedPng, {6, 0, 1, 0, 8, 0, 5, 0})}},
      {"form-controls.xls", "Gap", {Picture("Added", RedPng, {1, 0, 1, 0, 3, 0, 4, 0})}},
  };
  return cases;
}
}  // namespace

class XLSBookPictureCases : public ::testing::TestWithParam<std::size_t> {};

// A new XLS workbook and every workbook with drawing features (with and
// without a drawing on the sheet that gets the pictures, with charts, a chart
// sheet, notes and form controls): pictures added through a sheet of the
// model are saved; LibreOffice sees them on that sheet and everything else as
// before, xlrd opens the file, the image bytes are in the file, and reading
// the file back finds each picture with its anchor after the ones before.
TEST_P(XLSBookPictureCases, PicturesAddedThroughTheModelAreSavedBesideEverythingElse) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import xlrd, openpyxl, olefile'", "Python's xlrd, openpyxl and olefile");
  REQUIRE_TOOL("soffice --version", "LibreOffice");
  const TPictureCase& c = PictureCases()[GetParam()];
  const std::string dir = MakeTestDir("xls-add-picture-" + std::to_string(GetParam()));
  SCOPED_TRACE(std::string(*c.Fixture ? c.Fixture : "new workbook") + " / " + c.Sheet);
  const std::string before = dir + "/before.xls";
  const std::string after = dir + "/after.xls";
  const auto open = [&](TXLSBook& book) {
    if (*c.Fixture)
      book.ReadFromFile(FeatureDir + c.Fixture);
    else
      book.SetVersion(xvExcel97);
  };
  // What the readers see of the workbook saved without the pictures.
  std::map<std::string, std::string> expected;
  {
    TXLSBook book;
    open(book);
    book.WriteToFile(before);
    expected = Counts(before);
  }
  int sheet = -1;
  std::size_t had = 0;
  {
    TXLSBook book;
    open(book);
    TXLSWorksheet* ws = book.SheetByName(c.Sheet);
    ASSERT_NE(ws, nullptr);
    sheet = ws->Index;
    had = SheetPictures(book, sheet).size();
    for (const TXLSPicture& p : c.Pictures) ASSERT_TRUE(ws->AddPicture(p));
    // The sheet's drawing shows the new pictures at once.
    EXPECT_EQ(SheetPictures(book, sheet).size(), had + c.Pictures.size());
    book.WriteToFile(after);
  }

  const std::map<std::string, std::string> found = Counts(after);
  ASSERT_EQ(expected.count("error"), 0u) << expected["error"];
  // One more image per picture on the sheet, nothing else changed.
  std::string& line = expected["sheet|" + std::string(c.Sheet)];
  std::vector<std::string> f;
  std::istringstream fields(line);
  for (std::string s; std::getline(fields, s, '|');) f.push_back(s);
  ASSERT_EQ(f.size(), 6u) << line;
  if (!c.Metafiles) f[3] = std::to_string(std::stoi(f[3]) + static_cast<int>(c.Pictures.size()));
  line = f[0] + "|" + f[1] + "|" + f[2] + "|" + f[3] + "|" + f[4] + "|" + f[5];
  EXPECT_EQ(found, expected);

  if (c.Metafiles) {
    const std::string out = dir + "/lo";
    CommandOutput("soffice -env:UserInstallation=file://" + out + "/profile --headless --convert-to xlsx --outdir '" +
                  out + "' '" + after + "' 2>&1");
    const std::string media = CommandOutput("unzip -Z1 '" + out + "/after.xlsx' 2>&1");
    std::size_t images = 0;
    for (std::size_t at = media.find("xl/media/"); at != std::string::npos; at = media.find("xl/media/", at + 1)) ++images;
    EXPECT_EQ(images, c.Pictures.size()) << media;
  }

  const std::string stream = WorkbookStream(after);
  for (const TXLSPicture& p : c.Pictures) {
    std::vector<uint8_t> stored = Stored(p.Data);
    if (c.Metafiles) {
      // Metafiles are kept deflated.
      uLongf size = compressBound(static_cast<uLong>(stored.size()));
      std::vector<uint8_t> packed(size);
      ASSERT_EQ(compress2(packed.data(), &size, stored.data(), static_cast<uLong>(stored.size()), Z_DEFAULT_COMPRESSION), Z_OK);
      packed.resize(size);
      stored = packed;
    }
    EXPECT_NE(stream.find(std::string(stored.begin(), stored.end())), std::string::npos) << p.Name;
  }

  TXLSBook back;
  back.ReadFromFile(after);
  const std::vector<TXLSPicture> pictures = SheetPictures(back, sheet);
  ASSERT_EQ(pictures.size(), had + c.Pictures.size());
  for (std::size_t k = 0; k < c.Pictures.size(); ++k) {
    const TXLSPicture& p = pictures[had + k];
    const TXLSPicture& added = c.Pictures[k];
    EXPECT_EQ(p.Name, "Pict" + std::to_string(sheet + 1) + "_" + std::to_string(had + k + 1) + Extension(added.Data));
    EXPECT_EQ(p.Data, Stored(added.Data));
    EXPECT_TRUE(std::equal(std::begin(p.Anchor), std::end(p.Anchor), std::begin(added.Anchor))) << added.Name;
  }
}

// Each case a test of its own: a case converts its workbooks with LibreOffice,
// and one after another they took minutes.
INSTANTIATE_TEST_SUITE_P(Cases, XLSBookPictureCases, ::testing::Range<std::size_t>(0, PictureCases().size()));

// A picture that cannot be placed raises a clear error and leaves the
// workbook as it was: the file saved afterwards is the file saved without the
// attempt.
TEST(XLSBookPicture, APictureThatCannotBePlacedChangesNothing) {
  const std::string dir = MakeTestDir("xls-bad-picture");
  const std::string plain = dir + "/plain.xls";
  {
    TXLSBook book;
    book.ReadFromFile(FeatureDir + "libreoffice-features.xls");
    book.WriteToFile(plain);
  }
  const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
  struct {
    const char* What;
    int Sheet;
    TXLSPicture Picture;
    const char* Error;
  } cases[] = {
      {"sheet index below the sheets", -1, Picture("P", RedPng, {0, 0, 0, 0, 1, 0, 1, 0}), "there is no sheet -1"},
      {"sheet index past the sheets", 4, Picture("P", RedPng, {0, 0, 0, 0, 1, 0, 1, 0}), "there is no sheet 4"},
      {"a GIF image", 0, Picture("Anim", gif, {0, 0, 0, 0, 1, 0, 1, 0}), "is not a PNG, JPEG, BMP, EMF or WMF image"},
      {"no image bytes", 1, Picture("Empty", {}, {0, 0, 0, 0, 1, 0, 1, 0}), "is not a PNG, JPEG, BMP, EMF or WMF image"},
      {"a PNG signature alone", 1, Picture("Cut", {RedPng.begin(), RedPng.begin() + 8}, {0, 0, 0, 0, 1, 0, 1, 0}),
       "is not a PNG, JPEG, BMP, EMF or WMF image"},
      {"a column past the sheet", 1, Picture("Wide", RedPng, {250, 0, 0, 0, 256, 0, 1, 0}), "lies outside an XLS sheet"},
      {"a column offset past the column", 0, Picture("Off", RedPng, {0, 1024, 0, 0, 1, 0, 1, 0}),
       "lies outside an XLS sheet"},
      {"corners the wrong way round", 0, Picture("Back", RedPng, {3, 0, 3, 0, 1, 0, 1, 0}), "lies outside an XLS sheet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TXLSBook book;
    book.ReadFromFile(FeatureDir + "libreoffice-features.xls");
    const std::size_t had = SheetPictures(book, 0).size();
    const std::string error = ErrorOf([&] { book.AddBiffPicture(c.Picture, c.Sheet); });
    EXPECT_NE(error.find(c.Error), std::string::npos) << error;
    EXPECT_EQ(SheetPictures(book, 0).size(), had);
    const std::string out = dir + "/out.xls";
    book.WriteToFile(out);
    EXPECT_EQ(WorkbookStream(out), WorkbookStream(plain));
  }
}

// A workbook in XLSX form keeps its drawings as read: the hook answers false
// and the sheet's drawing shows nothing new.
TEST(XLSBookPicture, AWorkbookInXlsxFormTakesNoPicture) {
  TXLSBook book;
  EXPECT_FALSE(book.GetItems(0)->AddPicture(Picture("P", RedPng, {0, 0, 0, 0, 1, 0, 1, 0})));
  EXPECT_TRUE(SheetPictures(book, 0).empty());
}
