#pragma once
// The engine's record destination: one text per field, then the record is written.
#include <functional>
#include <string>
#include <vector>

#include "UDataReader.h"
#include "UException.h"
#include "UObject.h"

class TTableStruct;

// Raised by a writer whose destination can take no further record (the
// spool its finished sheets wait in cannot be written): the run of the item
// ends at once as failed, rather than every later record failing the same
// way into the bad file.
class EDestinationBroken : public Exception {
public:
  using Exception::Exception;
};

class TDataWriter : public TObject {
public:
  // The destination field names, owned by the writer.
  virtual const std::vector<std::string>& GetFieldNames() = 0;
  virtual void BeforeWork() {}
  virtual void AfterWork() {}
  virtual void BeginRecord() {}
  virtual void SetValue(int i, const std::string& text) {
    (void)i;
    (void)text;
  }
  // Takes the value of field i as the number a reader holds (see
  // TDataReader::NumberValue), when the writer would make exactly this of the
  // value's text; false leaves the value to SetValue.
  virtual bool SetNumber(int i, double value, bool integer) {
    (void)i;
    (void)value;
    (void)integer;
    return false;
  }
  virtual void Write() {}
  // The engine gave up the current record (a value could not be read or set,
  // or Write failed): nothing it set may reach the destination, nor stay
  // behind for the next record.
  virtual void DiscardRecord() {}
  virtual std::string GetDescription() { return std::string(); }
  virtual bool CanInitBySourceTableStruct() { return true; }
  virtual void InitBySourceTableStruct(TTableStruct& tableStruct) { (void)tableStruct; }
  virtual bool NeedReadSourceSample() { return false; }
  virtual void ReadSourceSample(const TSampleRows& rows) { (void)rows; }

  std::string GetInfo();
  int GetColumnCount() { return static_cast<int>(GetFieldNames().size()); }

  // Where a writer reports what the user should know about the run (a value
  // it had to change); the engine binds it to the run output. Unbound, the
  // notice goes to the program log only.
  std::function<void(const std::string& text)> OnNotify;
  void Notify(const std::string& text);
  // Whether the user stopped the run; the engine binds it while the writer
  // opens its destination, so long work there (reading the workbook it adds
  // to) can end at once. Unbound: never.
  std::function<bool()> StopRequested;
};
