#include "UConvertSessionSaveLoadAgent.h"

#include "UConvertSession.h"
#include "UConvertSessionFormMapper.h"

void TConvertSessionSaveLoadAgent::LoadSessionFile(const std::string& fileName) {
  FSession->LoadFromFile(fileName);
  FFormMapper->LoadSessionOptions();
}
