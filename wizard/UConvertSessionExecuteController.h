#pragma once
// The run page's controller: runs the whole session and stops it.
#include "UDataConvertController.h"

class TConvertSession;

class TConvertSessionExecuteController : public TDataConvertController {
public:
  // The session to run; not owned.
  virtual void SetSession(TConvertSession* session) { FSession = session; }
  TConvertSession* Session() const { return FSession; }
  virtual void Execute() = 0;
  virtual void Stop() = 0;

private:
  TConvertSession* FSession = nullptr;
};
