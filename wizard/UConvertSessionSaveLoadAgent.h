#pragma once
// Loads a session file into a wizard: the session reads the file, then every
// controller shows it.
#include <string>

#include "UObject.h"

class TConvertSession;
class TConvertSessionFormMapper;

class TConvertSessionSaveLoadAgent : public TObject {
public:
  void SetFormMapper(TConvertSessionFormMapper* formMapper) { FFormMapper = formMapper; }
  void SetSession(TConvertSession* session) { FSession = session; }
  TConvertSession* Session() const { return FSession; }
  void LoadSessionFile(const std::string& fileName);

private:
  TConvertSessionFormMapper* FFormMapper = nullptr; // not owned
  TConvertSession* FSession = nullptr;              // not owned
};
