/*
 * Keeps log lines in memory, each stamped with its time, and from time to time cuts the oldest
 * text to fit MaxSize. Append runs the trimming under the logging lock; trimming joins the lines
 * with GetText, shortens that text and splits it into lines again.
 */
#include "UMemoryLogAppender.h"

#include "ULogUtil.h"
#include "UUnicode.h"

void TMemoryLogAppender::Append(const std::string& line) {
  std::string item = ULogUtil::TimeStamp();
  item.push_back('\t');
  item += line;
  std::lock_guard<std::recursive_mutex> guard(TLogger::Lock());
  Lines.push_back(std::move(item));
  TrimToMaxSize();
}

void TMemoryLogAppender::Clear() {
  std::lock_guard<std::recursive_mutex> guard(TLogger::Lock());
  Lines.clear();
}

std::string TMemoryLogAppender::GetText() const {
  std::lock_guard<std::recursive_mutex> guard(TLogger::Lock());
  std::size_t size = 0;
  for (const auto& l : Lines) size += l.size() + 2;
  std::string text;
  text.reserve(size);
  for (const auto& l : Lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}

void TMemoryLogAppender::TrimToMaxSize() {
  if (MaxSize == 0) return;
  if (AppendCount < 1000) {
    ++AppendCount;
    return;
  }
  AppendCount = 0;
  // GetText locks again while Append holds the recursive lock.
  const std::string text = GetText();
  const std::size_t length = UUnicode::Utf16Length(text);
  if (length <= static_cast<std::size_t>(MaxSize)) return;
  // Six units go to the dots: with MaxSize 100 and 250 units of text, the last 94 are kept.
  const std::size_t keep = MaxSize > 6 ? static_cast<std::size_t>(MaxSize) - 6 : 0;
  std::string trimmed = "......";
  trimmed += UUnicode::Utf16Copy(text, length - keep);
  // Split only at CR LF: the tail may begin with half a line break, and the
  // joined text must stay exactly as long as the cap.
  Lines.clear();
  std::size_t start = 0;
  while (start < trimmed.size()) {
    std::size_t end = trimmed.find("\r\n", start);
    if (end == std::string::npos) {
      Lines.push_back(trimmed.substr(start));
      break;
    }
    Lines.push_back(trimmed.substr(start, end - start));
    start = end + 2;
  }
}
