#include "BIFF_RecordStorage.h"

#include <cstdio>
#include <cstring>

#include "BIFF_Stream.h"
#include "BIFF_LittleEndian.h"
#include "XLSUtils.h"

namespace {

std::string RecordMessage(const char* format, uint16_t id) {
  char text[64];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(id));
  return text;
}

void CheckField(const TBIFFRecord& record, int offset, int size) {
  if (offset < 0 || offset + size > static_cast<int>(record.Data.size()))
    throw Exception(RecordMessage("Record %.4X is too short", record.Id));
}

std::unique_ptr<TBIFFRecord> NewRecord(uint16_t id, uint16_t length, const void* data) {
  auto block = std::make_unique<TBIFFRecord>();
  block->Id = id;
  block->Data.resize(length);
  if (data && length > 0) std::memcpy(block->Data.data(), data, length);
  return block;
}

} // namespace

// ---------------------------------------------------------------------------
// TBIFFRecord

uint16_t TBIFFRecord::GetWord(int offset) const {
  CheckField(*this, offset, 2);
  return LittleEndian::GetU16(Data.data() + offset);
}

void TBIFFRecord::SetWord(int offset, uint16_t value) {
  CheckField(*this, offset, 2);
  LittleEndian::PutU16(Data.data() + offset, value);
}

uint32_t TBIFFRecord::GetLong(int offset) const {
  CheckField(*this, offset, 4);
  return LittleEndian::GetU32(Data.data() + offset);
}

void TBIFFRecord::SetLong(int offset, uint32_t value) {
  CheckField(*this, offset, 4);
  LittleEndian::PutU32(Data.data() + offset, value);
}

double TBIFFRecord::GetDouble(int offset) const {
  CheckField(*this, offset, 8);
  return LittleEndian::GetF64(Data.data() + offset);
}

void TBIFFRecord::SetDouble(int offset, double value) {
  CheckField(*this, offset, 8);
  LittleEndian::PutF64(Data.data() + offset, value);
}

// ---------------------------------------------------------------------------
// TBaseRecordStorage

TBIFFRecord* TBaseRecordStorage::Add(uint32_t header, const void* data) {
  FItems.push_back(NewRecord(BIFFHeaderId(header), BIFFHeaderLength(header), data));
  return FItems.back().get();
}

int TBaseRecordStorage::IndexOfId(uint16_t id) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[i] && FItems[i]->Id == id) return i;
  return -1;
}

TBIFFRecord* TBaseRecordStorage::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[index].get();
}

std::unique_ptr<TBIFFRecord> TBaseRecordStorage::SetItems(int index, std::unique_ptr<TBIFFRecord> block) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  FItems[index].swap(block);
  return block;
}

void TBaseRecordStorage::WriteRecord(int index, TXLSStream& stream) const {
  const TBIFFRecord* record = GetItems(index);
  if (!record) return;
  uint8_t header[4];
  LittleEndian::PutU16(header, record->Id);
  LittleEndian::PutU16(header + 2, record->Length());
  stream.WriteData(header, 4);
  if (record->Length() > 0) stream.WriteData(record->Data.data(), record->Length());
}

void TBaseRecordStorage::WriteAll(TXLSStream& stream) const {
  for (int i = 0; i < Count(); ++i) WriteRecord(i, stream);
}

int TBaseRecordStorage::TotalSize() const {
  int size = 0;
  for (const auto& record : FItems)
    if (record) size += record->Length() + 4;
  return size;
}

void TBaseRecordStorage::ReplaceData(int index, uint16_t length, const void* data) {
  TBIFFRecord* record = GetItems(index);
  if (!record) RaiseListIndexError(index);
  record->Data.assign(length, 0);
  if (data && length > 0) std::memcpy(record->Data.data(), data, length);
}

void TBaseRecordStorage::CopyTo(TBaseRecordStorage& other) const {
  for (const auto& record : FItems)
    if (record) other.FItems.push_back(std::make_unique<TBIFFRecord>(*record));
}

void TBaseRecordStorage::Clear() { FItems.clear(); }

// ---------------------------------------------------------------------------
// TRecordStorageDefault

TBIFFRecord* TRecordStorageDefault::AddDefault(uint16_t id, uint16_t length) {
  return FDefaults.Add(BIFFHeader(id, length), nullptr);
}

TBIFFRecord* TRecordStorageDefault::AddDefaultWord(uint16_t id, uint16_t value) {
  TBIFFRecord* record = AddDefault(id, 2);
  record->SetWord(0, value);
  return record;
}

void TRecordStorageDefault::UseDefaults() {
  TBaseRecordStorage::Clear();
  for (int i = 0; i < FDefaults.Count(); ++i) {
    const TBIFFRecord* block = FDefaults.GetItems(i);
    if (block)
      FItems.push_back(std::make_unique<TBIFFRecord>(*block));
    else if (i < static_cast<int>(FRefs.size()))
      FRefs[i] = nullptr; // it designated a stored block that is gone now
  }
}

void TRecordStorageDefault::ReplaceDefault(uint32_t header, const void* data) {
  ReplaceDefault(header, data, BIFFHeaderId(header));
}

void TRecordStorageDefault::ReplaceDefault(uint32_t header, const void* data, uint16_t defaultId) {
  const uint16_t id = BIFFHeaderId(header);
  const uint16_t length = BIFFHeaderLength(header);
  const int stored = IndexOfId(id);
  if (stored >= 0) {
    TBIFFRecord* record = FItems[stored].get();
    if (record->Length() != length) throw Exception(RecordMessage("Size missmatch on default record %.4X", id));
    if (data && length > 0) std::memcpy(record->Data.data(), data, length);
    return;
  }
  const int position = FDefaults.IndexOfId(defaultId);
  if (position < 0) throw Exception(RecordMessage("Excpected default record %.4X not found.", id));
  // Defaults that come before it and were not placed yet move in first, so the
  // stored list keeps the default order where the file lacks records.
  for (int i = 0; i < position; ++i) {
    std::unique_ptr<TBIFFRecord> block = FDefaults.SetItems(i, nullptr);
    if (block) FItems.push_back(std::move(block));
  }
  std::unique_ptr<TBIFFRecord> old = FDefaults.SetItems(position, nullptr);
  auto block = NewRecord(id, length, data);
  if (!data && old->Length() == length) block->Data = old->Data;
  FItems.push_back(std::move(block));
  FRefs[position] = FItems.back().get();
}

TBIFFRecord* TRecordStorageDefault::Ref(uint16_t id) const {
  // References are kept by default position: a BOF read under another id
  // still designates its block.
  const auto& table = DefaultTable();
  for (size_t i = 0; i < table.size() && i < FRefs.size(); ++i)
    if (table[i].Id == id) return FRefs[i];
  return nullptr;
}

void TRecordStorageDefault::Clear() {
  TBaseRecordStorage::Clear();
  FDefaults.Clear();
  FRefs.assign(FRefs.size(), nullptr);
}

void TRecordStorageDefault::SetDefaultData() {
  Clear();
  const auto& table = DefaultTable();
  FRefs.assign(table.size(), nullptr);
  for (size_t i = 0; i < table.size(); ++i) {
    TBIFFRecord* block = table[i].Length == 2 ? AddDefaultWord(table[i].Id, table[i].Word)
                                              : AddDefault(table[i].Id, table[i].Length);
    FRefs[i] = block;
  }
  FillDefaults();
}

void TRecordStorageDefault::StoreDefault(uint32_t header, const void* data) {
  const uint16_t id = BIFFHeaderId(header);
  if (id >= BIFFId::FirstPseudo) return; // pseudo ids are placed, never read
  const uint16_t defaultId = DefaultId(id);
  bool known = false;
  for (const auto& row : DefaultTable()) known = known || row.Id == defaultId;
  if (!known) return;
  ReplaceDefault(BIFFHeader(StoredId(id), BIFFHeaderLength(header)), data, defaultId);
}

void TRecordStorageDefault::PlacePseudo(uint16_t id) {
  if (id < BIFFId::FirstPseudo) return;
  for (const auto& row : DefaultTable())
    if (row.Id == id) {
      ReplaceDefault(BIFFHeader(id, 0), nullptr, id);
      return;
    }
}

// ---------------------------------------------------------------------------
// TRecordStorageGlobals

namespace {

// The fields every BOF shares: version, build 6319, year 1997, file-history
// flags, lowest version.
void FillBOF(TBIFFRecord& bof, uint16_t type) {
  bof.SetWord(0, 0x0600);
  bof.SetWord(2, type);
  bof.SetWord(4, 6319);
  bof.SetWord(6, 1997);
  bof.SetLong(8, 0x000080C9);
  bof.SetLong(12, 0x00000106);
}

} // namespace

const std::vector<TRecordStorageDefault::TDefaultRecord>& TRecordStorageGlobals::DefaultTable() const {
  static const std::vector<TDefaultRecord> table = {
      {BIFFId::BOF, 16},          {BIFFId::WRITEACCESS, 112},    {BIFFId::CODEPAGE, 2, 1200},  {BIFFId::DSF, 2, 0},         {BIFFId::TABID, 0},
      {BIFFId::FNGROUPCOUNT, 2, 14}, {BIFFId::WINDOWPROTECT, 2, 0}, {BIFFId::PROTECT, 2, 0},    {BIFFId::PASSWORD, 2, 0},    {BIFFId::PROT4REV, 2, 0},
      {BIFFId::WINDOW1, 18},      {BIFFId::BACKUP, 2, 0},        {BIFFId::HIDEOBJ, 2, 0},      {BIFFId::DATEMODE, 2, 0},    {BIFFId::PRECISION, 2, 1},
      {BIFFId::REFRESHALL, 2, 0}, {BIFFId::BOOKBOOL, 2, 0},      {BIFFId::PseudoStyles, 0},    {BIFFId::PseudoBoundsheets, 0}, {BIFFId::COUNTRY, 4},
      {BIFFId::RECALCID, 8},      {BIFFId::PseudoNames, 0},      {BIFFId::PseudoMsoDrawingGroup, 0}, {BIFFId::PseudoSST, 0}, {BIFFId::EOF_, 0},
  };
  return table;
}

void TRecordStorageGlobals::FillDefaults() {
  FillBOF(*BOF(), BIFFSubstream::Globals);

  TBIFFRecord& writeAccess = *Ref(BIFFId::WRITEACCESS);
  std::memset(writeAccess.Data.data() + 3, ' ', writeAccess.Data.size() - 3);
  writeAccess.Data[2] = 1; // no characters, UTF-16 option

  const uint16_t window1[9] = {100, 100, 10000, 7000, 0x0038, 0, 0, 1, 600};
  for (int i = 0; i < 9; ++i) WINDOW1()->SetWord(2 * i, window1[i]);

  COUNTRY()->SetWord(0, 1);
  COUNTRY()->SetWord(2, 46);

  RECALCID()->SetWord(0, BIFFId::RECALCID);
  RECALCID()->SetLong(4, 0x00FFFFFF);
}

// ---------------------------------------------------------------------------
// TRecordStorageSheet

const std::vector<TRecordStorageDefault::TDefaultRecord>& TRecordStorageSheet::DefaultTable() const {
  static const std::vector<TDefaultRecord> table = {
      {BIFFId::BOF, 16},         {BIFFId::CALCMODE, 2, 1},       {BIFFId::CALCCOUNT, 2, 100},   {BIFFId::REFMODE, 2, 1},    {BIFFId::ITERATION, 2, 0},
      {BIFFId::DELTA, 8},        {BIFFId::SAVERECALC, 2, 1},     {BIFFId::PRINTGRIDLINES, 2, 0}, {BIFFId::PRINTHEADERS, 2, 0}, {BIFFId::GRIDSET, 2, 1},
      {BIFFId::GUTS, 8},         {BIFFId::DEFAULTROWHEIGHT, 4},  {BIFFId::WSBOOL, 2, 0x04C1},   {BIFFId::PseudoPageBreaks, 0}, {BIFFId::PseudoHeaderFooter, 0},
      {BIFFId::PseudoMargins, 0}, {BIFFId::HCENTER, 2, 0},       {BIFFId::VCENTER, 2, 0},       {BIFFId::SETUP, 34},        {BIFFId::PROTECT, 2, 0},
      {BIFFId::DEFCOLWIDTH, 2, 8}, {BIFFId::DIMENSIONS, 14},     {BIFFId::PseudoColInfo, 0},    {BIFFId::PseudoCells, 0},   {BIFFId::WINDOW2, 18},
      {BIFFId::PseudoSheetObjects, 0}, {BIFFId::EOF_, 0},
  };
  return table;
}

void TRecordStorageSheet::FillDefaults() {
  FillBOF(*BOF(), BIFFSubstream::Worksheet);
  Ref(BIFFId::DELTA)->SetDouble(0, 0.001);
  DEFAULTROWHEIGHT()->SetWord(2, 255);

  TBIFFRecord& setup = *SETUP();
  const uint16_t words[8] = {0, 100, 1, 1, 1, 0x06B6, 600, 600};
  for (int i = 0; i < 8; ++i) setup.SetWord(2 * i, words[i]);
  setup.SetDouble(16, 0.5);
  setup.SetDouble(24, 0.5);

  WINDOW2()->SetWord(0, 0x04B6);
  WINDOW2()->SetLong(6, 64);
}

void TRecordStorageSheet::SetDELTA(double value) {
  TBIFFRecord* delta = Ref(BIFFId::DELTA);
  if (delta && delta->Length() >= 8) delta->SetDouble(0, value);
}

// A record read shorter than its default answers 0 and ignores writes.
uint16_t TRecordStorageSheet::RefWord(uint16_t id) const {
  const TBIFFRecord* record = Ref(id);
  return record && record->Length() >= 2 ? record->GetWord(0) : 0;
}

void TRecordStorageSheet::SetRefWord(uint16_t id, uint16_t value) {
  TBIFFRecord* record = Ref(id);
  if (record && record->Length() >= 2) record->SetWord(0, value);
}
