#pragma once
// The engine's record source: records are read column by column as text.
#include <string>
#include <vector>

#include "UObject.h"

// Up to ten rows of texts in the reader's column order, for format detection.
using TSampleRows = std::vector<std::vector<std::string>>;

class TDataReader : public TObject {
public:
  virtual int GetRecordIndex() { return FRecordIndex; }
  virtual std::string GetPosition();
  virtual bool HasHeader() { return FHasHeader; }
  virtual std::string GetInfo();
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void OpenAll() { Open(); }
  virtual void OpenFirst(int count) {
    (void)count;
    Open();
  }
  virtual void GotoIndex(int index) = 0;
  virtual bool HasNext() = 0;
  virtual void Next() = 0;
  virtual std::string GetColumnName(int i) = 0;
  // Values are returned by reference into the reader's own buffers, so moving a
  // cell allocates nothing; a reference stays valid until the next call for the
  // same column or the next record.
  virtual const std::string& GetValue(int i) = 0;
  virtual const std::string& FilteredValue(int i) { return GetValue(i); }
  // The filtered value of column i as the number its text denotes, when the
  // reader holds it as one: an integer of at most 15 digits (AInteger true)
  // or a finite double whose text is its shortest form. False when only the
  // text is at hand (NULL included); the text then goes as ever.
  virtual bool NumberValue(int i, double& AValue, bool& AInteger) {
    (void)i;
    (void)AValue;
    (void)AInteger;
    return false;
  }
  // -1 when the reader cannot count its records.
  virtual int GetRecordCount() = 0;
  virtual int GetColumnCount() = 0;
  virtual bool IgnoreRecordIndex() { return false; }
  virtual std::string GetDescription() = 0;
  // A Stop: a read that waits for its source (a statement the server still
  // runs) is given up. Called from the pumped window events of the read's own
  // thread; the read then ends, or raises when it cannot end cleanly.
  virtual void Cancel() {}
  // A run of the export begins (true) or ends (false). Within a run every
  // read of the source (the sample that configures an item, the count, the
  // rows) waits with the window answering, and a Cancel holds until the run
  // ends: a read started after it raises at once.
  virtual void SetInRun(bool running) { (void)running; }
  // Rows read ahead of the record loop by the next Open, where the reader
  // reads ahead (see TDestOptions::ReadAheadRows); 0 restores its own depth.
  virtual void SetReadAheadRows(int rows) { (void)rows; }
  // Whether the source went away (a database whose connection was lost): a
  // read that failed then failed through no fault of the program.
  virtual bool SourceLost() { return false; }
  // A read's error told as a user reads it once the source went away: which
  // source, and the driver's own words after it.
  virtual std::string SourceLostText(const std::string& cause) { return cause; }
  virtual std::string GetBadFileName() = 0;

protected:
  static const std::string EmptyValue;
  bool FHasHeader = false;
  int FRecordIndex = 1;
};
