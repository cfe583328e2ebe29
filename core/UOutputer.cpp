/*
 * Turns the events of a conversion run into log lines. TConvertOutputer::Init hooks the object to
 * its status, whose callbacks then reach the virtual Do methods; the log variant passes their
 * texts to Output. SetStatus must come before Init, which writes through that pointer.
 */
#include "UOutputer.h"

#include <cstdio>

#include "UConvertStatus.h"
#include "UFormatSettings.h"
#include "ULogUtil.h"
#include "UStringUtil.h"
#include "UTimeUtil.h"

const char* ItemResultText(TItemResult result) {
  switch (result) {
  case TItemResult::Success: return "Success";
  case TItemResult::Partly: return "Partly";
  // Leaves the switch for the return below, so a value outside the enum reads as "Failed" too.
  case TItemResult::Failed: break;
  }
  return "Failed";
}

void TOutputer::Output(const std::string& text) {
  // Names in a message (a table's) are the server's: their control characters
  // are shown, never acted on by the terminal that shows the log.
  ULogUtil::AppendLogLine(FLogFile, UStringUtil::EscapeControlChars(text, true));
}

void TOutputer::SafeOutput(const std::string& text) noexcept {
  try {
    // The call is virtual, so what an override throws is caught here as well; an exception leaving
    // a noexcept function would end the program.
    Output(text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n(log write failed: %s)\n", text.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "%s\n(log write failed)\n", text.c_str());
  }
}

void TConvertOutputer::Init() {
  // The callbacks hold a bare this, so the outputer must outlive their use by the status.
  FStatus->OnError = [this](TConvertStatus& s) { DoError(s); };
  FStatus->OnNotify = [this](TConvertStatus& s) { DoNotify(s); };
  FStatus->OnStart = [this](TConvertStatus& s) { DoStart(s); };
  FStatus->OnEnd = [this](TConvertStatus& s) { DoEnd(s); };
  FStatus->OnProgress = [this](TConvertStatus& s) { DoProgress(s); };
}

void TLogConvertOutputer::DoError(TConvertStatus& status) { Output(status.ErrorText); }
void TLogConvertOutputer::DoNotify(TConvertStatus& status) { Output(status.NotifyText); }

void TLogConvertOutputer::DoEnd(TConvertStatus& status) {
  if (!status.SourceDescription.empty() && !status.DestDescription.empty()) {
    Output(status.SourceDescription);
    Output(status.DestDescription);
  }
  std::string line = IntToStr(status.Converted) + " records" + "    Elapsed: " +
                     UTimeUtil::MillisecondsToText(status.GetElapsed());
  // With 3 errors the line ends in ".  3 rows can not convert."; with 0 it stops after the elapsed
  // time.
  if (status.Errors > 0) line += ".  " + IntToStr(status.Errors) + " rows can not convert.";
  Output(line);
}
