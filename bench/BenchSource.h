#pragma once
// A synthetic source for the benchmarks that run the engine: a reader of a
// fixed number of rows whose values each benchmark makes, its source options,
// and one run of a convert item from it into a destination.
#include <memory>
#include <string>

#include "UConvertItem.h"
#include "UConvertMiscOptions.h"
#include "UConvertRowsSelectOptions.h"
#include "UDataReader.h"
#include "UDestOptions.h"
#include "UGridDataConverter.h"
#include "USourceOptions.h"

namespace BenchSupport {

// Rows 1..rows of kColumns values; each value is formatted into its column's
// own buffer, as a database reader does.
template <int kColumns>
class TSynthReaderBase : public TDataReader {
public:
  explicit TSynthReaderBase(int rows) : FRows(rows) {
    for (auto& v : FValues) v.reserve(48);
  }
  void Open() override { FRecordIndex = 1; }
  void Close() override {}
  void GotoIndex(int index) override { FRecordIndex = index; }
  bool HasNext() override { return FRecordIndex <= FRows; }
  void Next() override { ++FRecordIndex; }
  int GetRecordCount() override { return FRows; }
  int GetColumnCount() override { return kColumns; }
  std::string GetDescription() override { return "synthetic"; }
  std::string GetBadFileName() override { return "/tmp/strovix-bench-bad.csv"; }

protected:
  int FRows;
  std::string FValues[kColumns];
};

// Source options over a reader of type R made with the number of rows.
template <class R>
class TSynthSourceOptions : public TSourceOptions {
public:
  int Rows = 0;
  std::unique_ptr<TDataReader> CreateOriginReader() override { return std::make_unique<R>(Rows); }
  void ConfigDataReader() override {}
  std::string GetSourceName() override { return "synthetic"; }
  std::string GetShortName() override { return "synthetic"; }
  void SetSourceItem(const std::string&) override {}
  void SetOption(const std::string&, const std::string&) override {}
  std::string GetOption(const std::string&) override { return {}; }
};

// One convert item from source to dest through the engine; true when it ran
// and the destination did not fail.
inline bool RunConvertItem(TSourceOptions& source, TDestOptions& dest) {
  TConvertRowsSelectOptions rowsSelect;
  TConvertMiscOptions misc;
  TConvertItem item;
  item.SourceOptions = &source;
  item.DestOptions = &dest;
  item.RowsSelectOptions = &rowsSelect;
  item.MiscOptions = &misc;
  TGridDataConverter converter;
  converter.SetConvertItem(&item);
  return converter.Execute() && !converter.DestinationFailed();
}

}  // namespace BenchSupport
