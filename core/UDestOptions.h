#pragma once
// Destination side of a session.
#include <memory>
#include <string>

#include "UDataConvertModel.h"
#include "UDataWriter.h"
#include "UStringList.h"

class TDateFormatMatcher;
class TIniFile;
class TTableStruct;

// "Encoding", or for older files the "UseUnicode" switch: "Unicode" or "ANSI".
std::string ReadEncodingKey(TIniFile& ini, const std::string& section);

// One destination field as the field-mapping page and the file destination
// options pass it around.
struct TDestItemInfo {
  std::string Name;
  std::string DateFormat;
  std::string NullMarker; // the text that stands for NULL in this field
  bool Flag = false;      // the column map's flag
};

// Names one item of a many-item run: the base of its file or sheet name and the
// caption of its source.
struct TReferableItems {
  std::string DestName;
  std::string SourceCaption;
};

// The options of one destination: its fields with per-field date format, NULL
// marker and flag, and the writer of the run.
class TDestOptions : public TDataConvertModel {
public:
  ~TDestOptions() override;
  bool IsEqual(TDataConvertModel& other) override;

  virtual void CreateDataWriter() = 0;
  virtual void FreeDataWriter() { FWriter = nullptr; }
  virtual void ConfigDataWriter() = 0;
  virtual bool NeedConvert() { return true; }
  virtual std::string GetDescription() = 0;
  virtual std::string GetItemName() = 0;
  // Rows the destination wants its source to read ahead of the record loop
  // (TDataReader::SetReadAheadRows), where its writer pauses for longer than
  // the source's own read-ahead lasts; 0 leaves the source's own depth.
  virtual int ReadAheadRows() { return 0; }

  void ClearFields();
  void AddField(const TDestItemInfo& info);
  // The date format is kept only for a named field the date matcher accepts.
  void AddMatchedField(const TDestItemInfo& info);
  std::string GetFieldName(int i) const { return FieldNames[i]; }
  int GetFieldCount() const { return FieldNames.Count(); }
  std::string GetDateFormat(int i) const { return DateFormats.Value(FieldNames[i]); }
  std::string GetNullIf(int i) const { return NullIfs.Value(FieldNames[i]); }
  bool GetFieldFlag(int i) const { return FlaggedFields.IndexOf(FieldNames[i]) >= 0; }
  void PrepareConvert();

  TDataWriter* Writer() const { return FWriter; }
  TDateFormatMatcher* DateMatcher() const { return FDateMatcher; }

  TStringList FieldNames;
  TStringList DateFormats; // name=format
  TStringList NullIfs;     // name=text
  TStringList FlaggedFields;
  bool ManyToManyItem = false;
  bool Shared = false;
  // The item's records reach their file only when the run ends (the
  // destination set writes what its items made once, after the last item).
  bool WrittenAtRunEnd = false;
  bool FirstItem = false;
  bool LastItem = false;

protected:
  TDataWriter* FWriter = nullptr; // owned by whoever made it (the export options for files)
  TDateFormatMatcher* FDateMatcher = nullptr;
};

class TDestFileOptions : public TDataConvertModel {
public:
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;

  std::string DestFile;
  std::string Encoding;
};

// The settings of one file format (the Excel export options of the product).
class TFileExportOptions : public TDataConvertModel {
public:
  TFileExportOptions();
  ~TFileExportOptions() override;

  virtual void Assign(TFileExportOptions& other) = 0;
  // Makes the format's writer and keeps it.
  virtual void CreateDataWriter() = 0;
  // Applies the format settings to the writer and hands it the table structure.
  virtual void ConfigDataWriter() = 0;
  virtual void SetItemSourceName(const std::string& name) { (void)name; }
  virtual std::string GetDescription() { return std::string(); }
  virtual std::string GetFileFilter() { return std::string(); }
  virtual std::string GetFileExt() { return std::string(); }
  // The format a page's file name should follow, for types whose options
  // choose among several; empty when the type has one format of its own.
  virtual std::string GetFormatName() { return std::string(); }
  // The file a destination's name is written as, where the format's rule
  // gives a name an extension; the name itself by default.
  virtual std::string WrittenFileName(const std::string& destFile) { return destFile; }
  // Rows the source reads ahead of the record loop for a file of this name
  // (TDestOptions::ReadAheadRows); 0 for the source's own depth.
  virtual int ReadAheadRows(const std::string& writtenFile) {
    (void)writtenFile;
    return 0;
  }

  void SetFieldLists(const TStringList& names, const TStringList& dateFormats, const TStringList& nullIfs,
                     const TStringList& flaggedFields);
  std::unique_ptr<TDateFormatMatcher> CreateDateMatcher();
  void FreeDataWriter() { FWriter.reset(); }
  TDataWriter* Writer() const { return FWriter.get(); }
  TTableStruct& TableStruct() { return *FTableStruct; }

  std::string FileName;
  bool ManyToManyItem = false;

protected:
  std::unique_ptr<TDataWriter> FWriter;
  std::unique_ptr<TTableStruct> FTableStruct;
};

// A file destination: file name and encoding, and the format's export options.
class TFileDestOptions : public TDestOptions {
public:
  explicit TFileDestOptions(const std::string& destType);
  ~TFileDestOptions() override;

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  void CreateDataWriter() override {}
  void FreeDataWriter() override;
  void ConfigDataWriter() override;
  std::string GetDescription() override;
  std::string GetItemName() override;
  int ReadAheadRows() override;

  const std::string& GetDestFile() const { return FDestFileOptions->DestFile; }
  TDestFileOptions& DestFileOptions() { return *FDestFileOptions; }
  TFileExportOptions& ExportOptions() { return *FExportOptions; }
  const std::string DestType;

private:
  std::unique_ptr<TDestFileOptions> FDestFileOptions;
  std::unique_ptr<TFileExportOptions> FExportOptions;
  std::unique_ptr<TDateFormatMatcher> FOwnedDateMatcher;
};
