#pragma once
// The command-line run of a database conversion program: logs on once, then
// runs a workspace of session files, one session file, or an SQL script.
#include <string>

#include "UCmdLineProcessor.h"

class TDBObjectFactory;
class TDBConvertObjectFactory;

class TDBConvertCmdLineProcessor : public TCmdLineProcessor {
public:
  using TCmdLineProcessor::TCmdLineProcessor;

  void SetSourceDBObjectFactory(TDBObjectFactory* f) { FSourceDBObjectFactory = f; }
  void SetTargetDBObjectFactory(TDBObjectFactory* f) { FTargetDBObjectFactory = f; }
  void SetSourceConvertObjectFactory(TDBConvertObjectFactory* f) { FSourceConvertObjectFactory = f; }
  void SetTargetConvertObjectFactory(TDBConvertObjectFactory* f) { FTargetConvertObjectFactory = f; }

  bool Process() override;
  bool Logon();
  // True when some argument's name contains "database" or "server" (any case).
  bool HasDBParams() const;
  bool SessionHasSection(const std::string& section) const;
  void RunWorkspace();
  void RunSession();
  void RunSqlFile();

private:
  bool LogonSource(bool dbParams);
  bool LogonTarget(bool dbParams);
  // Refuses, by name, a session file that cannot be read as a file (a FIFO,
  // a device) or that names nothing to export; whether it may run. A missing
  // file, or one of no session's extension, is left to RunSession's messages.
  bool SessionMayRun();

  std::string FWorkspaceFile;
  std::string FSessionFile;
  std::string FSqlFile;
  std::string FSqlMode;
  TDBObjectFactory* FSourceDBObjectFactory = nullptr;
  TDBObjectFactory* FTargetDBObjectFactory = nullptr;
  TDBConvertObjectFactory* FSourceConvertObjectFactory = nullptr;
  TDBConvertObjectFactory* FTargetConvertObjectFactory = nullptr;
};
