#include "UFilterDataReader.h"

std::string TFilterDataReader::GetInfo() {
  return "FilterDataReader class " + ClassName() + "\r\n" + " " + FInner->GetInfo();
}
