/*
 * Builds the texts that tell where a reader stands and what it reads.
 */
#include "UDataReader.h"

#include "UFormatSettings.h"

const std::string TDataReader::EmptyValue;

std::string TDataReader::GetPosition() { return " Row " + IntToStr(GetRecordIndex()); }

std::string TDataReader::GetInfo() { return "DataReader class " + ClassName() + "\r\n" + " Desc: " + GetDescription(); }
