#pragma once
#include <memory>
#include <string>
#include <vector>

#include "UFilterDataReader.h"

// Shows only the selected origin columns, in selection order. The index list
// holds one integer text per selected column; -1 names a column the source no
// longer has and reads as empty.
class TPartColumnDataReader : public TFilterDataReader {
public:
  TPartColumnDataReader(TDataReader* inner, const std::vector<std::string>* indexes);
  std::string GetColumnName(int i) override;
  const std::string& GetValue(int i) override;
  const std::string& FilteredValue(int i) override;
  int GetColumnCount() override { return static_cast<int>(FColumns.size()); }

private:
  int OriginColumn(int i) const {
    return i < 0 || static_cast<std::size_t>(i) >= FColumns.size() ? -1 : FColumns[static_cast<std::size_t>(i)];
  }
  // The index list is read once: a new reader is made for every run, after the
  // list was brought up to date, and the per-cell path must not parse texts.
  std::vector<int> FColumns;
};

class TPartColumnDataReaderAdapter {
public:
  // Frees the reader made before and returns a new one over the inner reader.
  TDataReader* GetDataReader(TDataReader* inner, const std::vector<std::string>* indexes);

private:
  std::unique_ptr<TPartColumnDataReader> FReader;
};
