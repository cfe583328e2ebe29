#include "UDBConvertCmdLineProcessor.h"

#include <cerrno>
#include <new>
#include <optional>

#include "PrivateProfile.h"
#include "UConvertSessionCmdHandler.h"
#include "UConvertSessionObjectFactory.h"
#include "UDBObjectFactory.h"
#include "UFileIO.h"
#include "UFileUtil.h"
#include "ULogger.h"
#include "UMyIniFile.h"
#include "UStringUtil.h"
#include "UUnicode.h"
#include "UUniSqlExecutor.h"

bool TDBConvertCmdLineProcessor::Process() {
  FSessionFile = UStringUtil::Trim(Param("session"));
  // The logon and the session's load read one snapshot of the session file.
  std::optional<UFileIO::TFileSnapshot> session;
  if (!FSessionFile.empty()) session.emplace(UFileUtil::ExpandFileName(FSessionFile), kMaxProfileBytes);
  FWorkspaceFile = UStringUtil::Trim(Param("workspace"));
  // A session that could only run against nothing is refused before the
  // logon, which would be of no use.
  if (FWorkspaceFile.empty() && !FSessionFile.empty() && !SessionMayRun()) return false;
  const bool loggedOn = Logon();
  if (!loggedOn) {
    SetOutcome(ecNotRun);
    return false;
  }
  if (!FWorkspaceFile.empty()) RunWorkspace();
  else if (!FSessionFile.empty()) RunSession();
  else {
    const std::pair<const char*, const char*> sqlParams[] = {{"source_sql", "source"}, {"dest_sql", "dest"}, {"sql", "check"}};
    for (const auto& [name, mode] : sqlParams) {
      const std::string file = UStringUtil::Trim(Param(name));
      if (file.empty()) continue;
      FSqlFile = file;
      FSqlMode = mode;
      RunSqlFile();
      break;
    }
  }
  return loggedOn;
}

bool TDBConvertCmdLineProcessor::HasDBParams() const {
  for (int i = 0; i < Params().Count(); ++i) {
    const std::string name = UUnicode::LowerCase(Params().Name(i));
    if (name.find("database") != std::string::npos || name.find("server") != std::string::npos) return true;
  }
  return false;
}

bool TDBConvertCmdLineProcessor::SessionHasSection(const std::string& section) const {
  if (FSessionFile.empty() || !UFileUtil::FileExists(FSessionFile)) return false;
  TMyIniFile ini(FSessionFile);
  for (const std::string& name : ini.ReadSections())
    if (UUnicode::SameText(name, section)) return true;
  return false;
}

bool TDBConvertCmdLineProcessor::LogonSource(bool dbParams) {
  TDBLogon* logon = FSourceDBObjectFactory->GetDBLogon();
  if (dbParams) return logon->LogonFromCmdLine(Params());
  if (SessionHasSection("SourceDB")) return logon->LogonFromIni(FSessionFile, "SourceDB");
  if (FTargetDBObjectFactory == FSourceDBObjectFactory && SessionHasSection("TargetDB"))
    return logon->LogonFromIni(FSessionFile, "TargetDB");
  Fail("Can not logon Source DB, no cmd params, no ini values.");
  return false;
}

bool TDBConvertCmdLineProcessor::LogonTarget(bool dbParams) {
  TDBLogon* logon = FTargetDBObjectFactory->GetDBLogon();
  if (dbParams) return logon->LogonFromCmdLine(Params());
  if (SessionHasSection("TargetDB")) return logon->LogonFromIni(FSessionFile, "TargetDB");
  Fail("Can not logon Target DB, no cmd params, no ini values.");
  return false;
}

bool TDBConvertCmdLineProcessor::Logon() {
  if (!FSourceDBObjectFactory && !FTargetDBObjectFactory) return true;
  const bool dbParams = HasDBParams();
  bool result = true;
  try {
    if (FSourceDBObjectFactory) {
      result = false;
      result = LogonSource(dbParams);
      if (!result) return false;
    }
    if (FTargetDBObjectFactory && FTargetDBObjectFactory != FSourceDBObjectFactory) {
      result = false;
      result = LogonTarget(dbParams);
    }
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  return result;
}

void TDBConvertCmdLineProcessor::RunWorkspace() {
  if (!UFileUtil::FileExists(FWorkspaceFile)) {
    Fail("workspace file: " + FWorkspaceFile + " not exists.");
    return;
  }
  Logger().Info(FWorkspaceFile);
  const std::string text = UFileUtil::LoadStringFromFile(FWorkspaceFile);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    FSessionFile = text.substr(pos, end - pos);
    pos = end + 2;
    // Whatever stops one session (memory it could not have), the next one runs.
    try {
      RunSession();
    } catch (const std::bad_alloc&) {
      Fail("session file: " + FSessionFile + ": not enough memory to run it.");
    } catch (const std::exception& e) {
      Fail(e.what());
    }
  }
}

void TDBConvertCmdLineProcessor::RunSession() {
  if (!UFileUtil::FileExists(FSessionFile)) {
    Fail("session file: " + FSessionFile + " not exists.");
    return;
  }
  Logger().Info(FSessionFile);
  if (!FSessionObjectFactory->IsSessionFile(FSessionFile)) {
    Fail("invalid session file: " + FSessionFile);
    return;
  }
  if (!SessionMayRun()) return;
  SetOutcome(TConvertSessionCmdHandler(FSessionObjectFactory).Run(FSessionFile, LogFile()));
}

bool TDBConvertCmdLineProcessor::SessionMayRun() {
  // Answered by the run's snapshot of the file where one lives. A file of
  // more than a session holds is refused before it is read.
  const std::string fileName = UFileUtil::ExpandFileName(FSessionFile);
  std::string bytes;
  int error = UFileIO::ReadFileBytes(fileName, bytes, kMaxProfileBytes);
  if (!error) error = CheckPrivateProfile(fileName);
  if (error == ENOENT) return true;
  if (error) {
    Fail("Cannot open file \"" + FSessionFile + "\". " + UFileIO::ErrorText(error));
    return false;
  }
  // An empty file (the null device too) is a session without a source.
  if (!bytes.empty() &&
      (!FSessionObjectFactory->IsSessionFile(FSessionFile) || FSessionObjectFactory->SessionNamesSource(FSessionFile)))
    return true;
  Fail("session file: " + FSessionFile + " names no table or query to export.");
  return false;
}

void TDBConvertCmdLineProcessor::RunSqlFile() {
  TDBObjectFactory* factory;
  if (FSqlMode == "source") factory = FSourceDBObjectFactory;
  else if (FSqlMode == "dest") factory = FTargetDBObjectFactory;
  else factory = FSourceDBObjectFactory ? FSourceDBObjectFactory : FTargetDBObjectFactory;
  if (!factory) {
    Fail("can not execute sql file, check your parameter sql/source_sql/dest_sql.");
    return;
  }
  Logger().Info("start execute sql.");
  try {
    TUniSqlExecutor executor;
    executor.SetConnection(factory->GetConnection());
    const std::string sql = UFileUtil::LoadStringFromFile(FSqlFile);
    Logger().Info(sql);
    executor.Execute(sql);
  } catch (const std::exception& e) {
    Fail(std::string("exception: ") + e.what());
  }
  Logger().Info("end execute sql.");
}
