/*
 * Describes a writer as text and hands its notices to the run or the log.
 */
#include "UDataWriter.h"

#include "ULog.h"

std::string TDataWriter::GetInfo() { return "DataWriter class " + ClassName() + "\r\n" + " Desc: " + GetDescription(); }

void TDataWriter::Notify(const std::string& text) {
  if (OnNotify) OnNotify(text);
  else TLog::Global().Info(text);
}
