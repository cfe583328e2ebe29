#include "UFileLogAppender.h"

#include "ULogUtil.h"

void TFileLogAppender::Append(const std::string& line) {
  if (!FileName.empty()) ULogUtil::AppendLogLine(FileName, line, NewMode);
}
