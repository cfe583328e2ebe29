#include "XLSBook.h"

#include <sys/stat.h>

#include "XLSZip.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include <unistd.h>

#include "BIFF_Container.h"
#include "BIFF_Records.h"
#include "BIFF_Writer.h"
#include "CompoundFile.h"
#include "UException.h"
#include "UExcelUtil.h"
#include "UFileIO.h"
#include "UStringUtil.h"
#include "WbDataStyleSheet.h"
#include "XLSClassFactory.h"
#include "XLSSheetDrawing.h"

TXLSBookFormats& XLSBookFormats() {
  static TXLSBookFormats formats;
  return formats;
}

namespace {
constexpr int MaxSheets = 255;

void RefuseXlsb(const std::string& fileName) {
  if (UExcelUtil::IsXlsbFile(fileName))
    throw Exception("Can not use \"" + fileName +
                    "\": Excel binary workbooks (.xlsb) are not supported, please use .xlsx or .xls.");
}
} // namespace

// A file of zeros, sparse or not, would otherwise be read whole as a stream
// of empty records, and fail only when the workbook is written; so would an
// empty file. A signature in front of gigabytes of nothing (a sparse file
// another user planted) would be read whole before it failed: in a file of
// any size worth it, a package's and a compound file's own records are
// checked against the file's size first, and a bare BIFF stream, which has
// no such records, may have no holes.
void TXLSBook::RefuseNonWorkbook(const std::string& fileName) {
  int fd = -1;
  if (const int error = UFileIO::OpenFileToRead(fileName, fd))
    throw Exception("Cannot open file \"" + fileName + "\". " + UFileIO::ErrorText(error));
  struct TClose {
    int Fd;
    ~TClose() { ::close(Fd); }
  } close{fd};
  const auto readAt = [fd](int64_t offset, void* buffer, int64_t count) -> int64_t {
    int64_t done = 0;
    while (done < count) {
      const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, static_cast<std::size_t>(count - done), offset + done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += n;
    }
    return done;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Exception("Cannot read file \"" + fileName + "\". " + UFileIO::ErrorText(errno));
  char head[512] = {};
  const int64_t n = readAt(0, head, sizeof head);
  if (n < 0) throw Exception("Cannot read file \"" + fileName + "\". " + UFileIO::ErrorText(errno));
  const std::string_view bytes(head, static_cast<std::size_t>(n));
  const uint16_t first = n >= 2 ? static_cast<uint16_t>(static_cast<uint8_t>(head[0]) | static_cast<uint8_t>(head[1]) << 8) : 0;
  const bool zip = bytes.starts_with(std::string_view("PK\x03\x04", 4));
  const bool bof = n >= 4 && (first == BIFFId::BOF_BIFF2 || first == BIFFId::BOF_BIFF3 || first == BIFFId::BOF_BIFF4 ||
                              first == BIFFId::BOF);
  const bool compound = TCompoundFile::IsCompoundFile(bytes);
  if (!zip && !bof && !compound) throw Exception(UStringUtil::Quoted(fileName) + " is not an XLSX or XLS workbook.");
  const int64_t size = st.st_size;
  // A small file costs nothing to read whole: its read says what is wrong
  // with it in its own words.
  constexpr int64_t kCheckedFrom = int64_t{1} << 20;
  if (size < kCheckedFrom) return;
  std::string fault;
  if (zip) fault = TXLSZipArchive::StructureFault(readAt, size);
  else if (compound) fault = TCompoundFile::HeaderFault(bytes, static_cast<uint64_t>(size));
  else if (const off_t hole = ::lseek(fd, 0, SEEK_HOLE); hole >= 0 && hole < size) fault = "it has holes, which no workbook has";
  if (!fault.empty()) throw Exception(UStringUtil::Quoted(fileName) + " is not an XLSX or XLS workbook: " + fault + ".");
}

std::unique_ptr<TObject> TXLSClassFactoryImpl::CreateObject(int kind, TObject* owner) {
  switch (kind) {
    case xckAutofilter: return std::make_unique<TXLSAutofilter>(this, owner);
    case xckAutofilterColumn: return std::make_unique<TXLSAutofilterColumn>();
    case xckDrawing: return std::make_unique<TXLSSheetDrawing>();
    default: return TXLSBaseClassFactory::CreateObject(kind, owner);
  }
}

TXLSBook::TXLSBook()
    : FModel(std::make_unique<TXLSClassFactoryImpl>(this)) {
  InitNewWorkbook(&FModel.Manager);
  ClearSheets(1);
}

TXLSBook::~TXLSBook() {
  // The sheet list and the BIFF container refer to the model: they go first.
  Clear();
}

TBIFFContainer* TXLSBook::Biff() const { return static_cast<TBIFFContainer*>(BiffContainer()); }

void TXLSBook::ClearSheets(int n) {
  FModel.Manager.Clear();
  Clear(); // frees the BIFF container
  FModel.Manager.SetVersion(xvExcel2007);
  if (n > MaxSheets) n = MaxSheets;
  for (int i = 0; i < n; ++i) Add();
}

TExcelVersion TXLSBook::Version() const { return BiffContainer() ? xvExcel97 : xvExcel2007; }

void TXLSBook::SetVersion(TExcelVersion version) {
  if (version == Version()) return;
  if (version == xvExcel97) {
    if (Count() > 1 || (Count() == 1 && !GetItems(0)->IsEmpty()))
      FModel.Errors.Warning("Workbook not empty. Data will be discarded when changing filetype.", 6003);
    ClearSheets(1);
    FModel.Manager.SetVersion(xvExcel97);
    LoadXLSTemplate();
    return;
  }
  SetBiffContainer(nullptr);
  FModel.Manager.SetVersion(xvExcel2007);
}

void TXLSBook::LoadXLSTemplate() {
  if (XLSBookFormats().XLSTemplate) {
    TMemoryStream stream;
    stream.LoadFromBytes(XLSBookFormats().XLSTemplate());
    ReadBiffStream(stream);
    // The template's styles must survive the purge of unused styles.
    FModel.Manager.StyleSheet().XFEditor().LockAll();
    return;
  }
  // Without the stored template: the container's own default records and
  // sheet beside the model's one sheet, with the template's styles.
  ClearSheets(1);
  FModel.Manager.SetVersion(xvExcel97);
  NewBiffContainer();
  TBIFFWriter::UseTemplateStyles(FModel.Manager);
}

TBIFFContainer& TXLSBook::NewBiffContainer() {
  auto container = std::make_unique<TBIFFContainer>(&FModel.Manager);
  TBIFFContainer& result = *container;
  result.SetFilename(FFilename);
  SetBiffContainer(std::move(container));
  return result;
}

void TXLSBook::ReadFromFile(const std::string& fileName) {
  // An exhausted memory is told with the workbook, never as a bare
  // std::bad_alloc (the readers name the part where they can).
  try {
    FFilename = fileName;
    // The readers name the file in what they cannot do for want of memory.
    FModel.Manager.FileName = fileName;
    RefuseXlsb(fileName);
    RefuseNonWorkbook(fileName);
    if (UExcelUtil::IsBiffFileName(fileName)) {
      ClearSheets(0);
      FModel.Manager.SetVersion(xvExcel97);
      FModel.Manager.BeforeRead();
      TBIFFContainer& container = NewBiffContainer();
      container.LoadFromFile();
      AfterLoad();
      return;
    }
    std::string bytes;
    if (const int error = UFileIO::ReadFileBytes(fileName, bytes))
      throw Exception("Cannot open file \"" + fileName + "\". " + UFileIO::ErrorText(error));
    TPointerMemoryStream stream;
    stream.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
    ReadFromStream(stream, true);
  } catch (const std::bad_alloc&) {
    throw Exception("Not enough memory to read " + UStringUtil::Quoted(fileName));
  }
}

void TXLSBook::ReadFromStream(TStream& stream, bool checkSignature) {
  if (checkSignature) {
    const int64_t position = stream.GetPosition();
    uint8_t signature[4] = {};
    const int64_t n = stream.Read(signature, 4);
    stream.SetPosition(position);
    if (n < 4 || signature[0] != 'P' || signature[1] != 'K' || signature[2] != 3 || signature[3] != 4) {
      ReadBiffStream(stream);
      return;
    }
  }
  if (!XLSBookFormats().ReadXLSX) throw Exception("Reading XLSX files is not available: no XLSX reader is registered");
  FModel.Manager.SetVersion(xvExcel2007);
  ClearSheets(0);
  FModel.Manager.BeforeRead();
  XLSBookFormats().ReadXLSX(FModel.Manager, stream);
  AfterLoad();
}

void TXLSBook::ReadBiffStream(TStream& stream) {
  ClearSheets(0);
  FModel.Manager.SetVersion(xvExcel97);
  FModel.Manager.BeforeRead();
  TBIFFContainer& container = NewBiffContainer();
  container.LoadFromStream(&stream);
  AfterLoad();
}

void TXLSBook::AfterLoad() {
  AfterRead();
  FModel.Manager.AfterRead();
  TBIFFContainer* container = Biff();
  if (!container) return;
  TWbDataWorksheets& sheets = FModel.Manager.Worksheets();
  for (int i = 0; i < sheets.Count() && i < container->Sheets().Count(); ++i)
    if (auto* drawing = dynamic_cast<TXLSSheetDrawing*>(sheets.GetItems(i)->Drawing()))
      drawing->Attach(&container->GetSheet(i)->Drawing());
  LoadBiffPictures();
  LoadBiffNotes();
}

void TXLSBook::LoadBiffPictures() {
  TBIFFContainer* container = Biff();
  if (!container) return;
  const TDrawingGroup& group = container->DrawingGroup();
  TWbDataWorksheets& sheets = FModel.Manager.Worksheets();
  for (int i = 0; i < sheets.Count(); ++i) {
    auto* drawing = dynamic_cast<TXLSSheetDrawing*>(sheets.GetItems(i)->Drawing());
    if (!drawing || !drawing->BiffDrawing()) continue;
    drawing->Pictures.clear();
    const std::vector<TBiffPictureRef> pictures = drawing->BiffDrawing()->Pictures();
    for (std::size_t k = 0; k < pictures.size(); ++k) {
      uint16_t type = 0;
      TXLSSheetDrawing::TPicture picture;
      if (pictures[k].BlipIndex == 0 || !group.Blip(pictures[k].BlipIndex, type, picture.Data)) continue;
      const char* ext = nullptr;
      switch (type) {
        case 0xF01A: ext = "emf"; break;
        case 0xF01B: ext = "wmf"; break;
        case 0xF01D: case 0xF02A: ext = "jpg"; break;
        case 0xF01E: ext = "png"; break;
        case 0xF01F: ext = "bmp"; break;
        default: break;
      }
      if (!ext) continue;
      picture.Name = "Pict" + std::to_string(i + 1) + "_" + std::to_string(k + 1) + "." + ext;
      std::copy(std::begin(pictures[k].Anchor), std::end(pictures[k].Anchor), picture.Anchor);
      drawing->Pictures.push_back(std::move(picture));
    }
  }
}

bool TXLSBook::AddBiffPicture(const TXLSPicture& picture, int sheetIndex) {
  TBIFFContainer* container = Biff();
  if (!container) return false;
  if (sheetIndex < 0 || sheetIndex >= Count())
    throw Exception("Can not add the picture \"" + picture.Name + "\": there is no sheet " + std::to_string(sheetIndex));
  // The picture joins the sheet's substream.
  container->UnspoolSheet(sheetIndex);
  TBiffNewPicture added;
  added.Name = picture.Name;
  added.Image = picture.Data;
  std::copy(std::begin(picture.Anchor), std::end(picture.Anchor), added.Anchor);
  container->AddPicture(sheetIndex, added);
  // The sheet's drawing shows the new picture with the others.
  TWbDataWorksheets& sheets = FModel.Manager.Worksheets();
  if (auto* drawing = dynamic_cast<TXLSSheetDrawing*>(sheets.GetItems(sheetIndex)->Drawing()))
    drawing->Attach(&container->GetSheet(sheetIndex)->Drawing());
  LoadBiffPictures();
  return true;
}

bool TXLSBook::SpoolSheet(int index) {
  TBIFFContainer* container = Biff();
  return container && container->SpoolSheet(index);
}

bool TXLSBook::IsSheetSpooled(int index) const {
  TBIFFContainer* container = Biff();
  return container && index >= 0 && index < container->Sheets().Count() && container->Sheets().GetSheet(index)->Spooled();
}

bool TXLSBook::UnspoolSheet(int index) {
  TBIFFContainer* container = Biff();
  return container && container->UnspoolSheet(index);
}

void TXLSBook::LoadBiffNotes() {
  TBIFFContainer* container = Biff();
  if (!container) return;
  TWbDataWorksheets& sheets = FModel.Manager.Worksheets();
  for (int i = 0; i < sheets.Count() && i < container->Sheets().Count(); ++i) {
    TWbComments& comments = sheets.GetItems(i)->Comments;
    comments.Clear();
    for (const TBiffNote& note : container->GetSheet(i)->Drawing().Notes())
      comments.SetAsPlainText(note.Col, note.Row, note.Text, note.Author);
  }
}

void TXLSBook::PrepareXLSXWrite() {
  BeforeWrite();
  UpdateDimensions();
  FModel.Manager.BeforeWrite();
}

void TXLSBook::WriteToFile(const std::string& fileName) {
  try {
    FFilename = fileName;
    RefuseXlsb(fileName);
    if (TBIFFContainer* container = Biff()) {
      BeforeWrite();
      // The compound file is stored beside the target and renamed over it, so a
      // failed or interrupted write never leaves half a file under its name.
      container->SetFilename(fileName);
      container->SaveToFile();
      return;
    }
    if (!XLSBookFormats().WriteXLSXFile)
      throw Exception("Writing XLSX files is not available: no XLSX writer is registered");
    PrepareXLSXWrite();
    XLSBookFormats().WriteXLSXFile(FModel.Manager, &FormulaHandler(), fileName, RowsAhead);
  } catch (const std::bad_alloc&) {
    throw Exception("Not enough memory to write " + UStringUtil::Quoted(fileName));
  }
}

void TXLSBook::WriteToStream(TStream& stream) {
  if (TBIFFContainer* container = Biff()) {
    BeforeWrite();
    container->SaveToStream(&stream);
    return;
  }
  if (!XLSBookFormats().WriteXLSX) throw Exception("Writing XLSX files is not available: no XLSX writer is registered");
  PrepareXLSXWrite();
  XLSBookFormats().WriteXLSX(FModel.Manager, &FormulaHandler(), stream);
}
