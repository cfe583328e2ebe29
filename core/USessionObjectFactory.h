#pragma once
// The abstract factory of saved tasks: what the command-line runner needs to
// load a session file and run it.
#include <memory>
#include <string>

#include "UObject.h"

class TConvertSession;
class TConvertSessionExecutor;
class TConvertOutputer;

class TSessionObjectFactory : public TObject {
public:
  ~TSessionObjectFactory() override;
  virtual bool IsSessionFile(const std::string& fileName) = 0;
  virtual std::unique_ptr<TConvertSession> LoadSession(const std::string& fileName) = 0;
  // Whether the session file names a source to read, told from its keys
  // without a connection (before the logon). What names one depends on the
  // product's source types: a factory that does not know says it does.
  virtual bool SessionNamesSource(const std::string& fileName) {
    (void)fileName;
    return true;
  }
  virtual std::unique_ptr<TConvertSessionExecutor> NewExecutor() = 0;
  virtual std::unique_ptr<TConvertOutputer> NewOutputer(const std::string& sessionFileName,
                                                        const std::string& logFileName) = 0;
};
