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
  int GetColumnCount() override { return static_cast<int>(FIndexes->size()); }

private:
  int OriginColumn(int i) const;
  const std::vector<std::string>* FIndexes; // the source options' list, not owned
};

class TPartColumnDataReaderAdapter {
public:
  // Frees the reader made before and returns a new one over the inner reader.
  TDataReader* GetDataReader(TDataReader* inner, const std::vector<std::string>* indexes);

private:
  std::unique_ptr<TPartColumnDataReader> FReader;
};
