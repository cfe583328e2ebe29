#include "UDataReader.h"

#include "UFormatSettings.h"

std::string TDataReader::GetPosition() { return " Row " + IntToStr(GetRecordIndex()); }

std::string TDataReader::GetInfo() { return "DataReader class " + ClassName() + "\r\n" + " Desc: " + GetDescription(); }
