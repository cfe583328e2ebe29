#include "XLSUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "UStringUtil.h"
#include "UUnicode.h"

// ---------------------------------------------------------------------------
// Streams

int64_t TStream::GetSize() {
  const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const int64_t n = Read(p, count);
    if (n <= 0) throw Exception("Stream read error");
    p += n;
    count -= n;
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw Exception("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  constexpr int64_t kBlock = 64 * 1024;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(std::min(count, kBlock) + 1)]);
  const int64_t total = count;
  while (count > 0) {
    const int64_t n = std::min(count, kBlock);
    source.ReadBuffer(buffer.get(), n);
    WriteBuffer(buffer.get(), n);
    count -= n;
  }
  return total;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || FPosition >= FSize) return 0;
  const int64_t n = std::min(count, FSize - FPosition);
  std::memcpy(buffer, FMemory + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

void TMemoryStream::Reserve(int64_t capacity) {
  if (capacity <= FCapacity && !FExternal) return;
  // Geometric growth keeps appending amortised constant per byte.
  int64_t newCap = std::max<int64_t>({capacity, FCapacity * 2, 4096});
  std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(newCap)]);
  if (FSize > 0) std::memcpy(block.get(), FMemory, static_cast<size_t>(FSize));
  FOwned = std::move(block);
  FMemory = FOwned.get();
  FCapacity = newCap;
  FExternal = false;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t end = FPosition + count;
  if (end > FCapacity || FExternal) Reserve(end);
  if (FPosition > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(FPosition - FSize));
  std::memcpy(FMemory + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  if (end > FSize) FSize = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t pos = offset;
  if (origin == TSeekOrigin::soCurrent) pos = FPosition + offset;
  else if (origin == TSeekOrigin::soEnd) pos = FSize + offset;
  FPosition = std::max<int64_t>(pos, 0);
  return FPosition;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) size = 0;
  if (size > FSize) {
    Reserve(size);
    std::memset(FMemory + FSize, 0, static_cast<size_t>(size - FSize));
  }
  FSize = size;
  if (FPosition > FSize) FPosition = FSize;
}

void TMemoryStream::Clear() {
  FOwned.reset();
  FMemory = nullptr;
  FSize = FPosition = FCapacity = 0;
  FExternal = false;
}

void TMemoryStream::LoadFromBytes(std::string_view bytes) {
  Clear();
  Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  FPosition = 0;
}

void TPointerMemoryStream::SetPointer(const void* memory, int64_t size) {
  Clear();
  FMemory = static_cast<uint8_t*>(const_cast<void*>(memory));
  FSize = memory ? std::max<int64_t>(size, 0) : 0;
  FPosition = 0;
  FExternal = true;
}

int64_t TPointerMemoryStream::Write(const void*, int64_t) {
  // The block belongs to the caller: it is read in place and never changed.
  throw Exception("Stream write error");
}

// ---------------------------------------------------------------------------
// Errors and warnings

namespace {
std::string MessageOf(const std::string& a, int code) {
  switch (code) {
    case 1002: return "Unknown type of encryption";
    case 1003: return "File is encrypted, password missing. If you think the file is unencrypted, try \"SilverWaterfall\"";
    case 1004: return "File is encrypted, password is wrong.";
    case 1005: return "Direct write: Cell columna and row can not be the same as previous";
    case 2001: return "XML read error: " + UStringUtil::Quoted(a);
    case 2002: return "Style index out of range, the default is used: " + a;
    case 2003: return "Left out of the read package: " + a;
    case 2004: return "Rows could not be written ahead, the save writes them: " + a;
    case 2005: return "Formulas written as their values, the formula encoder could not take them: " + a;
    case 2006: return "Defined names written without their formula, the formula encoder could not take them: " + a;
    case 2012: return "Conditional formats and validations left out of the XLSX form, they could not be read: " + a;
    case 2009: return "Left out of the written file, no value of the format: " + a;
    case 3001: return "Can not find Defined Name " + UStringUtil::Quoted(a);
    case 3002: return "Circular formula " + UStringUtil::Quoted(a);
    case 3003: return "There is allready a sheet with name " + UStringUtil::Quoted(a);
    case 3004: return "Invalid cell reference " + UStringUtil::Quoted(a);
    case 3005: return "Invalid cell value";
    case 3006: return "Unknown image type " + UStringUtil::Quoted(a);
    case 3007: return "Unsupported image type " + UStringUtil::Quoted(a) + " Use JPEG or PNG images";
    case 3008: return "Image error";
    case 3009: return "Can not change part of a merged cell";
    case 3101: return "Can not edit this shape as Text box";
    case 3102: return "Can not edit this shape";
    case 4001: return "Unknown error constant " + UStringUtil::Quoted(a);
    case 4002: return "Invalid exponent value";
    case 4003: return "Invalid fractional number";
    case 4004: return "Missing end quote character";
    case 4005: return "Invalid array constant";
    case 4006: return "Error in formula";
    case 4007: return "Missing right paranthesis";
    case 4008: return "Invalid use of " + UStringUtil::Quoted(a);
    case 4009: return "Missing expression after " + UStringUtil::Quoted(a);
    case 4010: return "Invalid cell reference";
    case 4011: return "Invalid sheet name";
    case 4012: return "Invalid workbook name";
    case 4013: return "Missing " + UStringUtil::Quoted(a);
    case 4014: return "Invalid R1C1 reference";
    case 4015: return "Missing operand";
    case 4016: return "Uknown sheet name " + UStringUtil::Quoted(a);
    case 4017: return "Uknown external sheet " + UStringUtil::Quoted(a);
    case 4018: return "Invalid use of operator";
    case 4019: return "Uknown name " + UStringUtil::Quoted(a);
    case 4020: return "Missing argument for function " + UStringUtil::Quoted(a);
    case 4021: return "To many arguments for function " + UStringUtil::Quoted(a);
    case 4022: return "Array constant columns not the same on each row";
    case 4023: return "Error in table " + UStringUtil::Quoted(a);
    case 4024: return "Unknown table " + UStringUtil::Quoted(a);
    case 4025: return "Unknown table columns " + UStringUtil::Quoted(a);
    case 4026: return "Unknown table special " + UStringUtil::Quoted(a);
    case 4027: return "Table " + UStringUtil::Quoted(a) + " is missing end bracket\"";
    case 4028: return "Invalid use of operator in table";
    case 4029: return "Invalid combination if table specials";
    case 4030: return "Table specials must be first in expression";
    case 4031: return "Name text is empty";
    case 4032: return "Name " + UStringUtil::Quoted(a) + " is allready defined";
    case 4033: return "Invalid reference " + UStringUtil::Quoted(a) + " in hyperlink";
    case 5001: return "Unknown built in name " + UStringUtil::Quoted(a);
    case 5002: return "Can not find built in name " + UStringUtil::Quoted(a);
    case 6001: return "Filename is missing in " + a;
    case 6002: return "No XLSBook defined";
    case 6003: return "Workbook not empty. Data will be discarded when changing filetype.";
    case 6004: return a + " can not be performed on multiple selected areas";
    case 6005: return "Invalid simple tag " + UStringUtil::Quoted(a);
    case 7001: return "Formula result in cell " + UStringUtil::Quoted(a) + " do not match.";
    default: return {};
  }
}
} // namespace

std::string TXLSErrorManager::GetMessageText(const std::string& text, int code) {
  return std::to_string(code) + ": " + MessageOf(text, code);
}

void TXLSErrorManager::Error(const std::string& text, int code) {
  FLastError = code;
  ++FErrors;
  const std::string msg = "E" + GetMessageText(text, code);
  if (FSaveToList) FMessages.push_back({msg, code});
  if (FOnError && !(FFilter & XLSLevelBit(xelError))) {
    FOnError(this, xelError, msg);
    return;
  }
  if (!FSaveToList) throw Exception(msg);
}

void TXLSErrorManager::Warning(const std::string& text, int code) {
  // XML read errors of other producers' files are too many to be worth telling.
  if (code == 2001) return;
  ++FWarnings;
  const std::string msg = "W" + GetMessageText(text, code);
  if (FSaveToList) FMessages.push_back({msg, code});
  if (FOnError && !(FFilter & XLSLevelBit(xelWarning))) FOnError(this, xelWarning, msg);
}

// ---------------------------------------------------------------------------
// Lists


int TIntegerList::Add(int32_t value) {
  FItems.push_back(value);
  return Count() - 1;
}

int32_t TIntegerList::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)];
}

int32_t TIntegerList::Pop() {
  if (FItems.empty()) RaiseListIndexError(-1);
  const int32_t v = FItems.back();
  FItems.pop_back();
  return v;
}

TObject* TIndexObject::RequestObject(const std::type_info&) { return nullptr; }

TIndexObjectList::~TIndexObjectList() = default;


int TIndexObjectList::Add(std::unique_ptr<TIndexObject> item) {
  FItems.push_back(std::move(item));
  const int index = Count() - 1;
  if (FItems.back()) FItems.back()->Index = index;
  return index;
}

void TIndexObjectList::Insert(int index, std::unique_ptr<TIndexObject> item) {
  if (index < 0 || index > Count()) RaiseListIndexError(index);
  TIndexObject* raw = item.get();
  FItems.insert(FItems.begin() + index, std::move(item));
  if (raw) raw->Index = Count() - 1;
}

void TIndexObjectList::Delete(int index) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  std::unique_ptr<TIndexObject> gone = std::move(FItems[static_cast<size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  ReIndex(0);
  gone.reset();
}

void TIndexObjectList::DeleteFrom(int index) {
  if (index < 0 || index > Count()) RaiseListIndexError(index);
  std::vector<std::unique_ptr<TIndexObject>> gone(std::make_move_iterator(FItems.begin() + index),
                                                  std::make_move_iterator(FItems.end()));
  FItems.resize(static_cast<size_t>(index));
}

std::unique_ptr<TIndexObject> TIndexObjectList::Extract(int index) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  std::unique_ptr<TIndexObject> item = std::move(FItems[static_cast<size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  ReIndex(0);
  return item;
}

int TIndexObjectList::IndexOfItem(const TIndexObject* item) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == item) return static_cast<int>(i);
  return -1;
}

void TIndexObjectList::ReIndex(int from) {
  for (size_t i = static_cast<size_t>(std::max(from, 0)); i < FItems.size(); ++i)
    if (FItems[i]) FItems[i]->Index = static_cast<int>(i);
}

void TIndexObjectList::ClearItems() {
  // Items may look at the list while they go; empty it first.
  std::vector<std::unique_ptr<TIndexObject>> items = std::move(FItems);
  FItems.clear();
  items.clear();
}

// ---------------------------------------------------------------------------
// Functions

namespace {
std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[i] = c;
  }
  return t;
}
const std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

void AppendChar16(std::string& out, char16_t ch) { UUnicode::AppendUtf8(out, ch); }
} // namespace

namespace XLSUtils {

int CPos(char16_t ch, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  int pos = 0;
  while (p < end) {
    const char32_t cp = UUnicode::DecodeUtf8(p, end);
    ++pos;
    if (cp == ch) return pos;
    if (cp > 0xFFFF) ++pos;
  }
  return -1;
}

int CRPos(char16_t ch, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  int pos = 0, found = -1;
  while (p < end) {
    const char32_t cp = UUnicode::DecodeUtf8(p, end);
    ++pos;
    if (cp == ch) found = pos;
    if (cp > 0xFFFF) ++pos;
  }
  return found;
}

void SplitAtChar(char16_t ch, std::string& text, std::string& head) {
  std::string needle;
  AppendChar16(needle, ch);
  const size_t at = text.find(needle);
  if (at == std::string::npos) {
    head = std::move(text);
    text.clear();
    return;
  }
  head = text.substr(0, at);
  text.erase(0, at + needle.size());
}

uint32_t CalcCRC32(const void* buffer, int64_t count) {
  uint32_t reg = 0xFFFFFFFFu;
  const auto* p = static_cast<const uint8_t*>(buffer);
  for (int64_t i = 0; i < count; ++i) reg = kCrcTable[(reg ^ p[i]) & 0xFF] ^ (reg >> 8);
  return reg;
}

double EmuToCm(int64_t emu) { return static_cast<double>(emu) / 360000.0; }

int64_t CmToEmu(double cm) { return static_cast<int64_t>(std::nearbyint(cm * 360000.0)); }

bool Is8BitString(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end)
    if (UUnicode::DecodeUtf8(p, end) > 0xFF) return false;
  return true;
}

std::string IndentText(int level) { return std::string(static_cast<size_t>(std::max(level, 0)) * 2, ' '); }

bool IsZipStream(TStream& stream) {
  const int64_t pos = stream.GetPosition();
  uint8_t sig[4] = {0, 0, 0, 0};
  int64_t got = 0;
  while (got < 4) {
    const int64_t n = stream.Read(sig + got, 4 - got);
    if (n <= 0) break;
    got += n;
  }
  stream.SetPosition(pos);
  return got == 4 && sig[0] == 'P' && sig[1] == 'K' && sig[2] == 3 && sig[3] == 4;
}

} // namespace XLSUtils
