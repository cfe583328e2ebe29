#pragma once
#include <memory>
#include <string>

#include "UTxtWriter.h"

class TDataReader;

// Writes the records that failed to a comma-separated UTF-8 file (with a
// byte-order mark, every value quoted). The file is opened only when the first
// failed record arrives and removed at the end when none did. It never stops a
// run: its own failures only reach the debug log.
class TBadFileCreator {
public:
  TBadFileCreator();
  ~TBadFileCreator();

  void SetDataReader(TDataReader* reader);
  // The file the records go to: the bad file, which holds the same data,
  // gets the permission bits that file gets. Empty leaves them to the write.
  void SetDestFileName(const std::string& fileName) { FDestFileName = fileName; }
  void StartCreate() { FHasRows = false; }
  void Open();
  void ResolveFileName();
  void WriteBadRow();
  void Close();
  void DeleteIfEmpty();
  void Finish();

  const std::string& Path() const { return FPath; }
  bool HasRows() const { return FHasRows; }
  bool IsOpen() const { return FIsOpen; }

private:
  std::string FPath;
  std::string FDestFileName;
  bool FHasRows = false;
  bool FIsOpen = false;
  TDataReader* FReader = nullptr;
  int FColumnCount = 0;
  std::unique_ptr<TTxtWriter> FWriter;
};
