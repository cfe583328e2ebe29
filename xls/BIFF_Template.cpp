/*
 * Builds the bytes of an empty workbook in two layers: BIFF8 records appended to one string, then
 * a compound file around that stream and two property set streams. WriteGlobals must run first on
 * the shared TRecordWriter, because it reports where the sheet's offset belongs;
 * BuildEmptyWorkbookStream fills that offset in once the globals are complete, and WriteSheet then
 * appends to the same writer. Fonts, formats, XFs and styles refer to each other by position or
 * id, so their order is part of the data.
 */
#include "BIFF_Template.h"

#include <cstdint>
#include <cstring>

#include "BIFF_LittleEndian.h"
#include "BIFF_Records.h"
#include "CompoundFile.h"
#include "OlePropertySet.h"
#include "UException.h"

namespace {

// Compound files keep streams shorter than 4,096 bytes in the mini stream, so padding to exactly
// this size puts each one in ordinary sectors.
constexpr std::size_t StreamSize = 4096;

// Records of a BIFF8 stream being put together.
class TRecordWriter {
public:
  // Writes the header with length 0 and remembers where it starts, for End to fill in. There is a
  // single FStart, so records cannot nest.
  void Begin(uint16_t id) {
    FStart = FOut.size();
    U16(id);
    U16(0);
  }
  void End() {
    // The 4 header bytes do not count: Word appends 6 bytes and stores a length of 2. Nothing here
    // splits a long body into CONTINUE records.
    const std::size_t length = FOut.size() - FStart - 4;
    LittleEndian::PutU16(reinterpret_cast<uint8_t*>(FOut.data() + FStart + 2), static_cast<uint32_t>(length));
  }
  void Word(uint16_t id, uint16_t value) {
    Begin(id);
    U16(value);
    End();
  }
  void Empty(uint16_t id) {
    Begin(id);
    End();
  }
  void U8(uint8_t v) { FOut += static_cast<char>(v); }
  void U16(uint16_t v) {
    uint8_t b[2];
    LittleEndian::PutU16(b, v);
    Raw(b, 2);
  }
  void U32(uint32_t v) {
    uint8_t b[4];
    LittleEndian::PutU32(b, v);
    Raw(b, 4);
  }
  void Double(double v) {
    uint8_t b[8];
    LittleEndian::PutF64(b, v);
    Raw(b, 8);
  }
  void Raw(const uint8_t* b, std::size_t n) { FOut.append(reinterpret_cast<const char*>(b), n); }
  void Fill(std::size_t count, char c) { FOut.append(count, c); }
  // BIFF8 string of 8-bit characters with a 16-bit length.
  void String8(std::string_view text) {
    U16(static_cast<uint16_t>(text.size()));
    U8(0);
    FOut += text;
  }
  void Patch32(std::size_t at, uint32_t v) { LittleEndian::PutU32(reinterpret_cast<uint8_t*>(FOut.data() + at), v); }
  std::size_t Size() const { return FOut.size(); }
  std::string& Bytes() { return FOut; }

private:
  std::string FOut;
  std::size_t FStart = 0;
};

void WriteBOF(TRecordWriter& w, uint16_t type) {
  w.Begin(BIFFId::BOF);
  w.U16(0x0600);
  w.U16(type);
  w.U16(0x10D3);
  w.U16(0x07CC);
  w.U32(0x000000C1);
  w.U32(0x00000006);
  w.End();
}

void WriteXF(TRecordWriter& w, uint16_t font, uint16_t format, uint16_t typeProt, uint16_t attributes) {
  w.Begin(BIFFId::XF);
  w.U16(font);
  w.U16(format);
  w.U16(typeProt);
  w.U8(0x20);  // vertical bottom
  w.U8(0);     // rotation
  w.U16(attributes);
  w.U16(0);  // border styles
  w.U16(0);  // border colours
  w.U32(0);  // top/bottom colours, pattern
  // Pattern colours 64 and 65, the automatic pair: 64 + 65 * 128 = 0x20C0, the value
  // TBIFFWriter::WriteXF starts from as well.
  w.U16(64 | (65 << 7));
  w.End();
}

void WriteGlobals(TRecordWriter& w, std::size_t& boundSheetPos) {
  WriteBOF(w, BIFFSubstream::Globals);
  w.Word(BIFFId::INTERFACEHDR, 1200);
  w.Begin(BIFFId::MMS);
  w.U16(0);
  w.End();
  w.Empty(BIFFId::INTERFACEEND);
  w.Begin(BIFFId::WRITEACCESS);
  w.U16(0);
  w.U8(0);
  w.Fill(109, ' ');
  w.End();
  w.Word(BIFFId::CODEPAGE, 1200);
  w.Word(BIFFId::DSF, 0);
  w.Word(BIFFId::TABID, 1);
  w.Word(BIFFId::FNGROUPCOUNT, 14);
  for (uint16_t id : {BIFFId::WINDOWPROTECT, BIFFId::PROTECT, BIFFId::PASSWORD, BIFFId::PROT4REV, BIFFId::PROT4REVPASS})
    w.Word(id, 0);
  w.Begin(BIFFId::WINDOW1);
  for (uint16_t v : {360, 135, 27795, 12840, 0x0038, 0, 0, 1, 600}) w.U16(v);
  w.End();
  for (uint16_t id : {BIFFId::BACKUP, BIFFId::HIDEOBJ, BIFFId::DATEMODE}) w.Word(id, 0);
  w.Word(BIFFId::PRECISION, 1);
  for (uint16_t id : {BIFFId::REFRESHALL, BIFFId::BOOKBOOL}) w.Word(id, 0);
  // The four records are fonts 0 to 3; BIFF leaves out font index 4.
  for (int i = 0; i < 4; ++i) {
    w.Begin(BIFFId::FONT);
    w.U16(200);
    w.U16(0);
    w.U16(0x7FFF);
    w.U16(400);
    w.U16(0);  // escapement
    w.U8(0);   // underline
    w.U8(0);   // family
    w.U8(0);   // character set
    w.U8(0);
    // Name length and option byte: 5 must match "Arial" below, and 1 announces the 16-bit
    // characters the loop writes.
    w.U8(5);
    w.U8(1);
    for (char c : std::string_view("Arial")) w.U16(static_cast<uint8_t>(c));
    w.End();
  }
  // TBIFFWriter::UseTemplateStyles sets the same ids and texts in the model; the two lists must
  // agree.
  static const struct {
    uint16_t Id;
    const char* Text;
  } formats[] = {
      {5, R"(#,##0\ "kr";\-#,##0\ "kr")"},
      {6, R"(#,##0\ "kr";[Red]\-#,##0\ "kr")"},
      {7, R"(#,##0.00\ "kr";\-#,##0.00\ "kr")"},
      {8, R"(#,##0.00\ "kr";[Red]\-#,##0.00\ "kr")"},
      {42, R"(_-* #,##0\ "kr"_-;\-* #,##0\ "kr"_-;_-* "-"\ "kr"_-;_-@_-)"},
      {41, R"(_-* #,##0\ _k_r_-;\-* #,##0\ _k_r_-;_-* "-"\ _k_r_-;_-@_-)"},
      {44, R"(_-* #,##0.00\ "kr"_-;\-* #,##0.00\ "kr"_-;_-* "-"??\ "kr"_-;_-@_-)"},
      {43, R"(_-* #,##0.00\ _k_r_-;\-* #,##0.00\ _k_r_-;_-* "-"??\ _k_r_-;_-@_-)"},
  };
  for (const auto& f : formats) {
    w.Begin(BIFFId::FORMAT);
    w.U16(f.Id);
    w.String8(f.Text);
    w.End();
  }
  // Twenty-one XFs follow by position: 0 to 14 are style XFs (0xFFF5), 15 is the default cell
  // format, 16 to 20 are the number styles. In a style XF a clear attribute bit means the style
  // governs that attribute: 0xF400 leaves the font's bit clear, 0xF800 the number format's.
  WriteXF(w, 0, 0, 0xFFF5, 0x0000);
  for (uint16_t font : {1, 1, 2, 2}) WriteXF(w, font, 0, 0xFFF5, 0xF400);
  for (int i = 5; i <= 14; ++i) WriteXF(w, 0, 0, 0xFFF5, 0xF400);
  WriteXF(w, 0, 0, 0x0001, 0x0000);
  for (uint16_t format : {43, 41, 44, 42, 9}) WriteXF(w, 1, format, 0xFFF5, 0xF800);
  // XF index and built-in style number: {16, 3} becomes 0x8010, 3, then 0xFF for no outline level.
  static const uint8_t styles[][2] = {{16, 3}, {17, 6}, {18, 4}, {19, 7}, {0, 0}, {20, 5}};
  for (const auto& s : styles) {
    w.Begin(BIFFId::STYLE);
    w.U16(0x8000 | s[0]);
    w.U8(s[1]);
    w.U8(0xFF);
    w.End();
  }
  w.Word(BIFFId::USESELFS, 1);
  w.Begin(BIFFId::BOUNDSHEET);
  // Where the offset of the sheet's BOF goes; it is unknown until the globals end, so 0 holds its
  // place.
  boundSheetPos = w.Size();
  w.U32(0);
  w.U8(0);
  w.U8(0);
  w.U8(6);
  w.U8(0);
  w.Bytes() += "Sheet1";
  w.End();
  w.Begin(BIFFId::COUNTRY);
  w.U16(1);
  w.U16(46);
  w.End();
  w.Begin(BIFFId::SST);
  w.U32(0);
  w.U32(0);
  w.End();
  w.Begin(BIFFId::EXTSST);
  w.U16(8);
  w.Fill(1016, '\0');
  w.End();
  w.Empty(BIFFId::EOF_);
}

void WriteSheet(TRecordWriter& w) {
  WriteBOF(w, BIFFSubstream::Worksheet);
  w.Begin(BIFFId::INDEX);
  w.U32(0);
  w.U32(0);
  w.U32(0);
  // The last field of INDEX is the stream offset of DEFCOLWIDTH, patched below.
  const std::size_t defColWidthAt = w.Size();
  w.U32(0);
  w.End();
  w.Word(BIFFId::CALCMODE, 1);
  w.Word(BIFFId::CALCCOUNT, 100);
  w.Word(BIFFId::REFMODE, 1);
  w.Word(BIFFId::ITERATION, 0);
  w.Begin(BIFFId::DELTA);
  w.Double(0.001);
  w.End();
  w.Word(BIFFId::SAVERECALC, 1);
  w.Word(BIFFId::PRINTHEADERS, 0);
  w.Word(BIFFId::PRINTGRIDLINES, 0);
  w.Word(BIFFId::GRIDSET, 1);
  w.Begin(BIFFId::GUTS);
  w.Fill(8, '\0');
  w.End();
  w.Begin(BIFFId::DEFAULTROWHEIGHT);
  w.U16(0);
  w.U16(255);
  w.End();
  w.Word(BIFFId::WSBOOL, 0x04C1);
  w.Empty(BIFFId::HEADER);
  w.Empty(BIFFId::FOOTER);
  w.Word(BIFFId::HCENTER, 0);
  w.Word(BIFFId::VCENTER, 0);
  w.Begin(BIFFId::SETUP);
  // Flag 4, the sixth word, marks paper size, scale, resolution and copies as not set, so readers
  // ignore the 0 and 255 given for them.
  for (uint16_t v : {0, 255, 1, 1, 1, 4, 0, 0}) w.U16(v);
  w.Double(0.5);
  w.Double(0.5);
  w.U16(0);
  w.End();
  // Must stay directly before the DEFCOLWIDTH record, as Size() is then where that record starts.
  w.Patch32(defColWidthAt, static_cast<uint32_t>(w.Size()));
  w.Word(BIFFId::DEFCOLWIDTH, 8);
  w.Begin(BIFFId::DIMENSIONS);
  // DIMENSIONS holds the last row and column plus one, so all zeros mean no used cells.
  w.Fill(14, '\0');
  w.End();
  w.Begin(BIFFId::WINDOW2);
  w.U16(0x06B6);
  w.U16(0);
  w.U16(0);
  w.U32(64);
  w.U16(0);
  w.U16(0);
  w.U32(0);
  w.End();
  w.Begin(BIFFId::SELECTION);
  w.U8(3);
  w.U16(0);
  w.U16(0);
  w.U16(0);
  w.U16(1);
  w.U16(0);
  w.U16(0);
  w.U8(0);
  w.U8(0);
  w.End();
  w.Empty(BIFFId::EOF_);
}

// The stream with its first byte 5, as the property streams are named.
std::string PropertyStreamName(const char* name) { return std::string(1, '\x05') + name; }

std::string SummaryInformation() {
  TOlePropertySet set;
  set.FormatId = OleGuid(0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9});
  const std::string blanks(12, ' ');
  set.Properties = {
      {1, TOleVariant::I2(1252)},
      {4, TOleVariant::LPStr(blanks)},
      {8, TOleVariant::LPStr(blanks)},
      {18, TOleVariant::LPStr("Microsoft Excel")},
      // 2013-03-19 00:00 UTC in 100-ns steps since 1601.
      {12, TOleVariant::FileTime(130081248000000000ULL)},
      {19, TOleVariant::I4(0)},
  };
  return EncodePropertySetStream({set});
}

std::string DocumentSummaryInformation() {
  TOlePropertySet set;
  set.FormatId = OleGuid(0xD5CDD502, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE});
  // Properties 12 and 13 belong together: the heading "Worksheets" claims 1 title, and 13 lists
  // it. Adding a sheet changes both; renaming it changes 13 and the BOUNDSHEET record.
  set.Properties = {
      {1, TOleVariant::I2(1252)},
      {15, TOleVariant::LPStr("Microsoft Corporation")},
      {11, TOleVariant::Bool(false)},
      {12, TOleVariant::Vector(TOleVariant::vtVectorVariant,
                               {TOleVariant::LPStr("Worksheets"), TOleVariant::I4(1)})},
      {13, TOleVariant::Vector(TOleVariant::vtVectorLPStr, {TOleVariant::LPStr("Sheet1")})},
      {16, TOleVariant::Bool(false)},
      {19, TOleVariant::Bool(false)},
      {22, TOleVariant::Bool(false)},
      {23, TOleVariant::I4(0x0008106A)},
  };
  // User-defined properties have no fixed meaning by id, so the dictionary gives id 2 its name.
  // This set goes second in the stream, after the standard one.
  TOlePropertySet user;
  user.FormatId = OleGuid(0xD5CDD505, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE});
  user.Dictionary = {{2, "_PID_GUID"}};
  user.Properties = {
      {1, TOleVariant::I2(1252)},
      {2, TOleVariant::LPStr("{6E3F2A41-8C5D-4B7E-9A10-2D4F6B8C0E13}")},
  };
  return EncodePropertySetStream({set, user});
}

void PadTo(std::string& data, std::size_t size) {
  // Checked before resize, which would otherwise cut off the end of the data.
  if (data.size() > size) throw Exception("The template stream does not fit into its size");
  data.resize(size, '\0');
}

} // namespace

std::string BuildEmptyWorkbookStream() {
  TRecordWriter w;
  std::size_t boundSheetPos = 0;
  WriteGlobals(w, boundSheetPos);
  // Done before WriteSheet: at this moment Size() is the offset of the sheet's BOF.
  w.Patch32(boundSheetPos, static_cast<uint32_t>(w.Size()));
  WriteSheet(w);
  std::string data = std::move(w.Bytes());
  PadTo(data, StreamSize);
  return data;
}

std::string BuildEmptyWorkbookTemplate() {
  TCompoundFile file;
  file.Root().Clsid = OleGuid(0x00020820, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46});
  file.Root().AddStream("Workbook", BuildEmptyWorkbookStream());
  std::string summary = SummaryInformation();
  PadTo(summary, StreamSize);
  file.Root().AddStream(PropertyStreamName("SummaryInformation"), std::move(summary));
  std::string document = DocumentSummaryInformation();
  PadTo(document, StreamSize);
  file.Root().AddStream(PropertyStreamName("DocumentSummaryInformation"), std::move(document));
  return file.SaveToBytes();
}
