#pragma once
#include <string>
#include <string_view>

#include "UFileWriter.h"

// A text file in the chosen encoding; an earlier file of the name is kept as
// its ".bak" backup.
class TFlatFileWriter : public TFileWriter {
public:
  ~TFlatFileWriter() override;
  void AfterWork() override { CloseFile(); }

  void OpenFile();
  void WriteBOM();
  void WriteText(std::string_view text);
  void CloseFile();
  bool IsOpen() const { return FFd >= 0; }

private:
  void Flush();
  int FFd = -1;
  std::string FBuffer;
  std::u16string FUnits;
};
