#include "UDataWriter.h"

std::string TDataWriter::GetInfo() { return "DataWriter class " + ClassName() + "\r\n" + " Desc: " + GetDescription(); }
