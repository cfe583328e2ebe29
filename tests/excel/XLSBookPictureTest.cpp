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
#include "ExcelFixture.h"
#include "TestSupport.h"
#include "UException.h"
#include "XLSBook.h"
#include "UFileIO.h"
#include "XLSSheetDrawing.h"
#include "../xlsx/XlsxTestSupport.h"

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

// What outside readers find of each of two files (DrawingCountLines), one
// fact a line, keyed by the line's first two fields.
std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>> Counts(const std::string& first,
                                                                                         const std::string& second) {
  auto lines = DrawingCountLines({first, second});
  const auto keyed = [&](const std::string& file) {
    std::map<std::string, std::string> out;
    for (const std::string& line : lines[file]) {
      const std::size_t bar = line.find('|');
      out[line.substr(0, bar == std::string::npos ? bar : line.find('|', bar + 1))] = line;
    }
    return out;
  };
  return {keyed(first), keyed(second)};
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
  // The workbook saved without the pictures, whose view by the readers is
  // what they must see of the one with them, but for the pictures.
  {
    TXLSBook book;
    open(book);
    book.WriteToFile(before);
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

  auto [expected, found] = Counts(before, after);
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
    CommandOutput(Soffice() + " --headless --convert-to xlsx --outdir '" +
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

// Each case a test of its own: a case converts its workbooks with LibreOffice.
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

namespace {
// What a reader finds of an XLSX file's pictures: "SHEET|IMAGES" per sheet,
// openpyxl (which needs PIL for images) on the file itself, and on the XLSX
// LibreOffice makes of it when lo is set; an error line when either fails.
std::string XlsxImageCounts(const std::string& file, const std::string& dir, bool lo) {
  std::string path = file;
  if (lo) {
    const std::string out = dir + "/lo";
    CommandOutput("mkdir -p '" + out + "' && cp '" + file + "' '" + out + "/in.xlsx' && cd '" + out +
                  "' && " + Soffice() + " --headless --convert-to xlsx:\"Calc MS Excel 2007 XML\" --outdir '" +
                  out + "/conv' in.xlsx 2>&1");
    path = out + "/conv/in.xlsx";
  }
  return CommandOutput("/usr/bin/python3 -W ignore -c \"import sys, openpyxl\n"
                       "wb = openpyxl.load_workbook(sys.argv[1])\n"
                       "for ws in wb.worksheets: print(ws.title + '|' + str(len(ws._images)))\" '" +
                       path + "' 2>&1");
}

std::string PackageEntry(const std::string& file, const std::string& entry) {
  std::string bytes;
  UFileIO::ReadFileBytes(file, bytes);
  const auto parts = Unzip(bytes);
  return parts.count(entry) ? parts.at(entry) : "(no " + entry + ")";
}

std::string PackageList(const std::string& file) { return CommandOutput("unzip -Z1 '" + file + "' 2>&1"); }
} // namespace

// A picture added through the model of an XLSX workbook gets a drawing part
// of its sheet's own with a two-cell anchor and the image as a media part:
// in a new workbook, and in one read back with drawings of its own (numbered
// past every part it keeps, which stay as they were). openpyxl finds the
// images on their sheets, LibreOffice converts the file with them, and
// reading it back gives the images to the workbook's graphics.
TEST(XLSBookPicture, PicturesAddedToAnXlsxWorkbookGetADrawingOfTheirOwn) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl, PIL'", "Python's openpyxl with PIL");
  REQUIRE_TOOL("soffice --version", "LibreOffice");
  const std::string dir = MakeTestDir("xlsx-add-picture");
  const std::string fresh = dir + "/fresh.xlsx";
  {
    TXLSBook book;
    ASSERT_TRUE(book.GetItems(0)->AddPicture(Picture("Logo", RedPng, {1, 512, 2, 128, 4, 0, 8, 0})));
    ASSERT_TRUE(book.GetItems(0)->AddPicture(Picture("Blue", BlueBmp(), {5, 0, 5, 0, 7, 0, 9, 0})));
    TXLSWorksheet* second = book.Add();
    second->SetAsFloat(0, 0, 1);
    ASSERT_TRUE(second->AddPicture(Picture("Again", RedPng, {0, 0, 0, 0, 2, 0, 3, 0})));
    book.WriteToFile(fresh);
  }
  const std::string parts = PackageList(fresh);
  for (const char* part : {"xl/drawings/drawing1.xml", "xl/drawings/drawing2.xml", "xl/media/image1.png",
                           "xl/media/image2.bmp", "xl/media/image3.png", "xl/drawings/_rels/drawing1.xml.rels"})
    EXPECT_NE(parts.find(part), std::string::npos) << part << "\n" << parts;
  const std::string types = Tight(PackageEntry(fresh, "[Content_Types].xml"));
  EXPECT_NE(types.find("Extension=\"bmp\" ContentType=\"image/bmp\""), std::string::npos) << types;
  EXPECT_NE(types.find("ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\" "
                       "PartName=\"/xl/drawings/drawing1.xml\""),
            std::string::npos) << types;
  const std::string drawing = Tight(PackageEntry(fresh, "xl/drawings/drawing1.xml"));
  // Offsets in EMUs: half a column of 64 pixels, half a row of 20 pixels.
  EXPECT_NE(drawing.find("<xdr:from><xdr:col>1</xdr:col><xdr:colOff>304800</xdr:colOff><xdr:row>2</xdr:row>"
                         "<xdr:rowOff>95250</xdr:rowOff></xdr:from>"), std::string::npos) << drawing;
  EXPECT_NE(drawing.find("name=\"Logo\""), std::string::npos) << drawing;
  EXPECT_NE(PackageEntry(fresh, "xl/worksheets/sheet1.xml").find("<drawing r:id=\""), std::string::npos);
  const std::vector<uint8_t> blue = BlueBmp();
  EXPECT_EQ(PackageEntry(fresh, "xl/media/image2.bmp"), std::string(blue.begin(), blue.end()));
  EXPECT_EQ(XlsxImageCounts(fresh, dir + "/fresh", false), "Sheet1|2\nSheet2|1\n");
  EXPECT_EQ(XlsxImageCounts(fresh, dir + "/fresh", true), "Sheet1|2\nSheet2|1\n");

  // Read back: the drawings are kept as they were, their images are in the
  // graphics, and a picture on a third sheet comes after every kept part.
  const std::string again = dir + "/again.xlsx";
  {
    TXLSBook book;
    book.ReadFromFile(fresh);
    TWbGraphics& graphics = book.Model().Graphics();
    ASSERT_EQ(graphics.Count(), 3);
    EXPECT_EQ(graphics.GetItems(1)->Extension, "bmp");
    EXPECT_EQ(graphics.GetItems(1)->Data, BlueBmp());
    EXPECT_EQ(graphics.GetItems(2)->SheetRelId, book.Model().Worksheets().GetItems(1)->RelId);
    TXLSWorksheet* third = book.Add();
    ASSERT_TRUE(third->AddPicture(Picture("Third", RedPng, {3, 0, 3, 0, 5, 0, 6, 0})));
    book.WriteToFile(again);
  }
  const std::string againParts = PackageList(again);
  EXPECT_NE(againParts.find("xl/drawings/drawing3.xml"), std::string::npos) << againParts;
  EXPECT_NE(againParts.find("xl/media/image4.png"), std::string::npos) << againParts;
  for (const char* kept : {"xl/drawings/drawing1.xml", "xl/drawings/drawing2.xml", "xl/media/image1.png", "xl/media/image2.bmp"})
    EXPECT_EQ(PackageEntry(again, kept), PackageEntry(fresh, kept)) << kept;
  EXPECT_EQ(XlsxImageCounts(again, dir + "/again", false), "Sheet1|2\nSheet2|1\nSheet3|1\n");
  EXPECT_EQ(XlsxImageCounts(again, dir + "/again", true), "Sheet1|2\nSheet2|1\nSheet3|1\n");
}

// A workbook whose sheets keep chart drawings: the picture's drawing is
// numbered past them.
TEST(XLSBookPicture, APictureAddedBesideKeptChartDrawingsIsNumberedPastThem) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl, PIL'", "Python's openpyxl with PIL");
  REQUIRE_TOOL("soffice --version", "LibreOffice");
  const std::string dir = MakeTestDir("xlsx-add-picture-charts");
  const std::string charts = dir + "/charts.xlsx";
  {
    TXLSBook book;
    book.ReadFromFile(std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/xlsxwriter-features.xlsx");
    ASSERT_TRUE(book.SheetByName("Other Sheet")->AddPicture(Picture("Logo", RedPng, {1, 0, 1, 0, 3, 0, 4, 0})));
    book.WriteToFile(charts);
  }
  const std::string chartParts = PackageList(charts);
  EXPECT_NE(chartParts.find("xl/drawings/drawing3.xml"), std::string::npos) << chartParts;
  EXPECT_NE(PackageEntry(charts, "xl/worksheets/_rels/sheet2.xml.rels").find("../drawings/drawing3.xml"), std::string::npos);
  EXPECT_EQ(XlsxImageCounts(charts, dir + "/charts", false), "Report|0\nOther Sheet|1\n");
  // LibreOffice lists the chart sheet as a sheet of its own.
  EXPECT_EQ(XlsxImageCounts(charts, dir + "/charts", true), "Report|0\nOther Sheet|1\nChart1|0\n");
}

// Pictures the XLSX form can not take raise a clear error and leave the
// workbook as it was: a sheet that keeps the drawing it was read with (the
// one drawing a sheet has stays as read), a chart sheet, an image of another
// kind and an anchor off the sheet.
TEST(XLSBookPicture, PicturesAnXlsxWorkbookCanNotTakeAreRefused) {
  const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
  struct {
    const char* Sheet;
    TXLSPicture Picture;
    const char* Error;
  } cases[] = {
      {"Report", Picture("P", RedPng, {0, 0, 0, 0, 1, 0, 1, 0}), "the sheet keeps the drawing it was read with"},
      {"Chart1", Picture("P", RedPng, {0, 0, 0, 0, 1, 0, 1, 0}), "it is a chart sheet"},
      {"Other Sheet", Picture("Anim", gif, {0, 0, 0, 0, 1, 0, 1, 0}), "it is not a PNG, JPEG, BMP, EMF or WMF image"},
      {"Other Sheet", Picture("Back", RedPng, {3, 0, 3, 0, 1, 0, 1, 0}), "its anchor does not lie on the sheet"},
      {"Other Sheet", Picture("Off", RedPng, {0, 1024, 0, 0, 1, 0, 1, 0}), "its anchor does not lie on the sheet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Sheet) + " " + c.Picture.Name);
    TXLSBook book;
    book.ReadFromFile(std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/xlsxwriter-features.xlsx");
    const int images = book.Model().Graphics().Count();
    TXLSWorksheet* sheet = book.SheetByName(c.Sheet);
    ASSERT_NE(sheet, nullptr);
    std::string error = "(no error)";
    try {
      sheet->AddPicture(c.Picture);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_NE(error.find("Can not add the picture \"" + c.Picture.Name + "\" to sheet \"" + c.Sheet + "\": " + c.Error),
              std::string::npos) << error;
    EXPECT_EQ(book.Model().Graphics().Count(), images);
    EXPECT_TRUE(sheet->Model().Pictures.empty());
  }
}
