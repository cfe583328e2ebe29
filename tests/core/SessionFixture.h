#pragma once
// Small option classes of our own, registered by name, so sessions of every
// shape can be built and run before the database and Excel sides exist.
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "UConvertSession.h"
#include "UConvertSessionObjectFactory.h"
#include "UDataReader.h"
#include "UDestOptions.h"
#include "UDestSetOptions.h"
#include "UItemMapOptions.h"
#include "USourceOptions.h"
#include "UTxtWriter.h"

// In-memory tables by name: column names, then rows.
struct TMemTable {
  TMemTable() = default;
  TMemTable(std::vector<std::string> columns, std::vector<std::vector<std::string>> rows)
      : Columns(std::move(columns)), Rows(std::move(rows)) {}
  std::vector<std::string> Columns;
  std::vector<std::vector<std::string>> Rows;
  bool Countable = true;
  std::set<std::pair<int, int>> FailCells; // (record, column) whose read raises
  bool FailOpen = false;
  int LostAfter = 0;           // the source is lost after this record (moving on raises); 0 for never
  std::function<void()> OnOpen; // called as a reader opens the table
};
std::map<std::string, TMemTable>& MemTables();

class TMemTableReader : public TDataReader {
public:
  std::string Table;
  void Open() override;
  void Close() override {}
  void GotoIndex(int index) override { FRecordIndex = index; }
  bool HasNext() override { return FRecordIndex <= static_cast<int>(Data().Rows.size()); }
  void Next() override;
  std::string GetColumnName(int i) override { return Data().Columns.at(static_cast<std::size_t>(i)); }
  const std::string& GetValue(int i) override;
  int GetRecordCount() override { return Data().Countable ? static_cast<int>(Data().Rows.size()) : -1; }
  int GetColumnCount() override { return static_cast<int>(Data().Columns.size()); }
  std::string GetDescription() override { return "From Memory: " + Table; }
  std::string GetBadFileName() override { return BadFileName; }
  std::string BadFileName;
  int Opens = 0;

private:
  const TMemTable& Data() { return MemTables().at(Table); }
};

class TMemSourceOptions : public TSourceOptions {
public:
  std::unique_ptr<TDataReader> CreateOriginReader() override { return std::make_unique<TMemTableReader>(); }
  void ConfigDataReader() override { static_cast<TMemTableReader&>(OriginReader()).Table = ItemName; }
  std::string GetSourceName() override { return "mem:" + ItemName; }
  std::string GetShortName() override { return ItemName; }
  void SetSourceItem(const std::string& name) override {
    ItemName = name;
    Caption = name;
  }
  void SetOption(const std::string& name, const std::string& value) override { FOptions[name] = value; }
  std::string GetOption(const std::string& name) override { return FOptions[name]; }
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;

private:
  std::map<std::string, std::string> FOptions;
};

// Chooses tables of the memory "schema" by a "|" list kept under "Tables".
class TMemChoiceOptions : public TSourceSetChoiceOptions {
public:
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override {
    auto* o = dynamic_cast<TMemChoiceOptions*>(&other);
    return o && Tables == o->Tables;
  }
  std::string GetFirstItem() override { return Tables.empty() ? std::string() : Tables.front(); }
  int GetItemCount() override { return static_cast<int>(Tables.size()); }
  void ApplyItem(TSourceOptions& options, int i) override { options.SetSourceItem(Tables.at(static_cast<std::size_t>(i))); }
  int IndexOfItem(const std::string& name) override;
  std::vector<std::string> GetItems() override { return Tables; }
  std::string GetContainerName() override { return "MEMSCHEMA"; }
  std::string GetDestItemName(const std::string& name) override { return "dest_" + name; }
  std::vector<std::string> Tables;
  // Called after each load, so a test can act between one option's read of a
  // session file and the next.
  static std::function<void()> AfterLoad;
};

// CSV through the text writer, with one format setting of its own.
class TCsvExportOptions : public TFileExportOptions {
public:
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override {
    auto* o = dynamic_cast<TCsvExportOptions*>(&other);
    return o && Header == o->Header;
  }
  void Assign(TFileExportOptions& other) override { Header = dynamic_cast<TCsvExportOptions&>(other).Header; }
  void CreateDataWriter() override;
  void ConfigDataWriter() override;
  std::string GetDescription() override { return "Csv"; }
  std::string GetFileExt() override { return "csv"; }
  bool Header = true;
  static int WritersAlive;
};

// Failures a test asks the writers for.
struct TWriterFaults {
  std::set<int> FailWrites;                   // records (1-based, per writer) whose Write raises
  std::set<std::pair<int, int>> FailSetValue; // (record, column)
  bool FailBeforeWork = false;
  bool FailAfterWork = false;
  int Writes = 0;                             // Write calls that succeeded
  std::vector<int> Discards;                  // records the engine told the writer to discard
};
TWriterFaults& WriterFaults();

class TCountingTxtWriter : public TTxtWriter {
public:
  TCountingTxtWriter() { ++TCsvExportOptions::WritersAlive; }
  ~TCountingTxtWriter() override { --TCsvExportOptions::WritersAlive; }
  void BeforeWork() override;
  void AfterWork() override;
  void BeginRecord() override;
  void SetValue(int i, const std::string& value) override;
  void Write() override;
  void DiscardRecord() override;

private:
  int FRecord = 0;
};

// Like the product's table form: the entries are the tables the source saved.
class TMemItemMapSourceColumnOptions : public TItemMapSourceColumnOptions {
public:
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
};
class TMemItemMapDestColumnOptions : public TItemMapDestColumnOptions {
public:
  std::string GetDestItemName(int entryIndex) override { return (*Entries).at(static_cast<std::size_t>(entryIndex))->DestName; }
};

// The session factory of these tests: "Mem" tables into "Csv" files.
class TTestSessionFactory : public TConvertSessionObjectFactory {
public:
  void RegisterFileExts() override;
  void RegisterSessionFileSettings() override;
  void RegisterTypeClasses() override;
  std::unique_ptr<TItemMapSourceColumnOptions> NewItemMapSourceColumnOptions(const std::string&) override {
    return std::make_unique<TMemItemMapSourceColumnOptions>();
  }
  std::unique_ptr<TItemMapDestColumnOptions> NewItemMapDestColumnOptions(const std::string&) override {
    return std::make_unique<TMemItemMapDestColumnOptions>();
  }
};

// Installs the test factory for the lifetime of the object.
struct TFactoryScope {
  TFactoryScope();
  ~TFactoryScope();
  std::unique_ptr<TTestSessionFactory> Factory;
};

