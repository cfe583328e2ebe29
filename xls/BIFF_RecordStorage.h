#pragma once
// Ordered lists of BIFF records. An XLS file is written by replaying the
// records of the file last read, merged with tables of default records: the
// records the model owns are recomputed by the writer where the list holds
// them, every other record goes back byte for byte. Pseudo records (ids $80xx
// in the workbook globals, $81xx in a sheet) never reach a file: they mark
// where the writer emits a group of records it builds from the model.
#include <cstdint>
#include <memory>
#include <vector>

#include "BIFF_Records.h"
#include "UObject.h"

class TXLSStream;

// A record header as one 32-bit value: id in the low word, length in the high word.
constexpr uint32_t BIFFHeader(uint16_t id, uint16_t length) { return id | (static_cast<uint32_t>(length) << 16); }
constexpr uint16_t BIFFHeaderId(uint32_t header) { return static_cast<uint16_t>(header & 0xFFFF); }
constexpr uint16_t BIFFHeaderLength(uint32_t header) { return static_cast<uint16_t>(header >> 16); }

// One stored record: its id and its data; the data's size is the record length.
struct TBIFFRecord {
  uint16_t Id = 0;
  std::vector<uint8_t> Data;

  uint16_t Length() const { return static_cast<uint16_t>(Data.size()); }
  uint32_t Header() const { return BIFFHeader(Id, Length()); }
  // Little-endian fields of the data; the offset must lie inside it.
  uint16_t GetWord(int offset) const;
  void SetWord(int offset, uint16_t value);
  uint32_t GetLong(int offset) const;
  void SetLong(int offset, uint32_t value);
  double GetDouble(int offset) const;
  void SetDouble(int offset, double value);
};

// An ordered list of records that owns them. A slot may be empty (the default
// list of TRecordStorageDefault leaves the place of a record it handed on).
class TBaseRecordStorage : public TObject {
public:
  TBaseRecordStorage() = default;
  TBaseRecordStorage(const TBaseRecordStorage&) = delete;
  TBaseRecordStorage& operator=(const TBaseRecordStorage&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Appends a record of the header's id and length with a copy of length bytes
  // of data (zeros when data is nullptr) and returns it.
  TBIFFRecord* Add(uint32_t header, const void* data);
  // Position of the first record with that id, -1 when none.
  int IndexOfId(uint16_t id) const;
  // Raises a list index error outside 0 .. Count - 1; an empty slot gives nullptr.
  TBIFFRecord* GetItems(int index) const;
  // Puts the block into the slot and hands back the block that was there.
  std::unique_ptr<TBIFFRecord> SetItems(int index, std::unique_ptr<TBIFFRecord> block);
  // Writes header and data of one record; an empty slot writes nothing.
  void WriteRecord(int index, TXLSStream& stream) const;
  virtual void WriteAll(TXLSStream& stream) const;
  // The sum of length + 4 over all records.
  int TotalSize() const;
  // The record at index gets the new length and a copy of the new data.
  void ReplaceData(int index, uint16_t length, const void* data);
  // Appends a copy of every record to the other storage.
  void CopyTo(TBaseRecordStorage& other) const;
  // Frees every record.
  virtual void Clear();

protected:
  std::vector<std::unique_ptr<TBIFFRecord>> FItems;
};

// A record list filled from a file read, with the default records and pseudo
// records of its kind.
class TRecordStorage : public TBaseRecordStorage {
public:
  // Empties both lists and builds the default list and the references anew.
  virtual void SetDefaultData() = 0;
  // Called by the workbook container after a file was read.
  virtual void AfterRead() = 0;
  // For a record read from a file: merges it when its id has a default record.
  virtual void StoreDefault(uint32_t header, const void* data) = 0;
  // Places one of this storage's pseudo records; other ids are ignored.
  virtual void PlacePseudo(uint16_t id) = 0;
};

class TRecordStorageDefault : public TRecordStorage {
public:
  // Appends a zero-filled default record of that length; the caller fills it.
  TBIFFRecord* AddDefault(uint16_t id, uint16_t length);
  TBIFFRecord* AddDefaultWord(uint16_t id, uint16_t value);
  // Empties the stored list and appends a copy of every default record still
  // held, in default order. The references keep designating the default blocks.
  void UseDefaults();
  // The merge step: the first time an id of the default list is met, every
  // default before it that was not placed yet moves in with its default data,
  // then the record itself with the given data; later, a record of the same id
  // and length overwrites the data (nothing is copied when data is nullptr).
  void ReplaceDefault(uint32_t header, const void* data);
  // Empties the stored and the default list; the references designate nothing.
  void Clear() override;

  void SetDefaultData() override;
  void AfterRead() override {}
  void StoreDefault(uint32_t header, const void* data) override;
  void PlacePseudo(uint16_t id) override;

  const TBaseRecordStorage& Defaults() const { return FDefaults; }

protected:
  // One row of a default table: the record id, its length and, for a record
  // of two bytes, its word. Longer records are filled by FillDefaults.
  struct TDefaultRecord {
    uint16_t Id;
    uint16_t Length;
    uint16_t Word = 0;
  };
  // The default table of the storage, in list order.
  virtual const std::vector<TDefaultRecord>& DefaultTable() const = 0;
  // Fills the data of the default records after the list was built.
  virtual void FillDefaults() = 0;
  // The id under which a record read with this id is kept (BOF ids differ by version).
  virtual uint16_t StoredId(uint16_t id) const { return id; }
  // The default id a read record of this id merges with.
  static uint16_t DefaultId(uint16_t id) { return IsBOFId(id) ? BIFFId::BOF : id; }
  // The block currently carrying the default record of that id; nullptr when
  // the id has no default record or its block was dropped.
  TBIFFRecord* Ref(uint16_t id) const;
  void ReplaceDefault(uint32_t header, const void* data, uint16_t defaultId);

  TBaseRecordStorage FDefaults;
  // One reference per row of the default table, by position.
  std::vector<TBIFFRecord*> FRefs;
};

// The records of the workbook globals.
class TRecordStorageGlobals : public TRecordStorageDefault {
public:
  TRecordStorageGlobals() { SetDefaultData(); }

  TBIFFRecord* BOF() const { return Ref(BIFFId::BOF); }
  TBIFFRecord* WINDOW1() const { return Ref(BIFFId::WINDOW1); }
  TBIFFRecord* COUNTRY() const { return Ref(BIFFId::COUNTRY); }
  TBIFFRecord* RECALCID() const { return Ref(BIFFId::RECALCID); }

protected:
  const std::vector<TDefaultRecord>& DefaultTable() const override;
  void FillDefaults() override;
};

// The records of one worksheet.
class TRecordStorageSheet : public TRecordStorageDefault {
public:
  TRecordStorageSheet() { SetDefaultData(); }

  TBIFFRecord* BOF() const { return Ref(BIFFId::BOF); }
  TBIFFRecord* GUTS() const { return Ref(BIFFId::GUTS); }
  TBIFFRecord* DEFAULTROWHEIGHT() const { return Ref(BIFFId::DEFAULTROWHEIGHT); }
  TBIFFRecord* SETUP() const { return Ref(BIFFId::SETUP); }
  TBIFFRecord* WINDOW2() const { return Ref(BIFFId::WINDOW2); }
  TBIFFRecord* DIMENSIONS() const { return Ref(BIFFId::DIMENSIONS); }
  uint16_t GetWSBOOL() const { return RefWord(BIFFId::WSBOOL); }
  void SetWSBOOL(uint16_t value) { SetRefWord(BIFFId::WSBOOL, value); }
  uint16_t GetDEFCOLWIDTH() const { return RefWord(BIFFId::DEFCOLWIDTH); }
  void SetDEFCOLWIDTH(uint16_t value) { SetRefWord(BIFFId::DEFCOLWIDTH, value); }
  void SetPROTECT(uint16_t value) { SetRefWord(BIFFId::PROTECT, value); }
  void SetDELTA(double value);

protected:
  const std::vector<TDefaultRecord>& DefaultTable() const override;
  void FillDefaults() override;
  // A sheet keeps every BOF under the BIFF8 id.
  uint16_t StoredId(uint16_t id) const override { return DefaultId(id); }

private:
  uint16_t RefWord(uint16_t id) const;
  void SetRefWord(uint16_t id, uint16_t value);
};
