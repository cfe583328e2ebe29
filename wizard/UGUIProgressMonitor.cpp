/*
 * Turns progress reports into a bar, a percentage and a message line, skipping those that come too
 * soon. Bind must run before the methods that update the display, since they use its four controls
 * unchecked. SetMax takes a known total, or -1 for an unknown one, and the later calls follow that
 * choice. Finish bypasses the filters of Progress, so the last position is shown.
 */
#include "UGUIProgressMonitor.h"

#include <QLabel>
#include <QPalette>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "UConvertStatus.h"
#include "UIControls.h"
#include "UTimeUtil.h"

namespace {
// The bar counts in int; larger totals are scaled down to fit.
int BarValue(int64_t v) {
  // Out-of-range values are clamped: 3000000000 becomes 2147483647 and -1 becomes 0.
  return static_cast<int>(std::clamp<int64_t>(v, 0, std::numeric_limits<int>::max()));
}
} // namespace

void TGUIProgressMonitor::Bind(TUIProgressBar* bar, TUILabel* message, TUILabel* percent, TUILabel* notify) {
  FBar = bar;
  FMessage = message;
  FPercent = percent;
  FNotify = notify;
  QPalette palette = FNotify->Widget()->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
  FNotify->Widget()->setPalette(palette);
  // Bind sets the unit, so a caller that counts something else must set UnitName afterwards.
  UnitName = "records";
  Reset();
}

void TGUIProgressMonitor::SetMax(int64_t total) {
  FTotalUnknown = total == -1;
  FBar->SetRange(0, FTotalUnknown ? 0 : BarValue(total));
  FTotal = total;
}

void TGUIProgressMonitor::SetPosition(int64_t position) {
  // With no known total the range grows along: position 99 gives a range of 100, so the bar stays
  // just short of full.
  if (FTotalUnknown) FBar->SetRange(0, BarValue(position + 1));
  FBar->SetPosition(BarValue(std::clamp<int64_t>(position, 0, FBar->Max())));
}

void TGUIProgressMonitor::ShowPercent(int64_t position) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f %%", static_cast<double>(position) * 100.0 / static_cast<double>(FTotal));
  FPercent->SetCaption(text);
}

void TGUIProgressMonitor::Progress(int64_t position) {
  // A Step of 0 would divide by zero in the next test.
  const int64_t step = Step == 0 ? 1 : Step;
  if (position % step != 0) return;
  const double now = TConvertStatus::Tick();
  if (position != 0 && now - FLastShown < MinIntervalMs) return;
  FLastShown = now;
  SetPosition(position);
  std::string totalText;
  // A total of 0 or -1 allows no percentage; 500 records then read as "> 500".
  if (FTotal > 0) {
    ShowPercent(position);
    totalText = std::to_string(FTotal);
  } else {
    totalText = "> " + std::to_string(position);
  }
  const double elapsed = now - StartTick;
  const double remaining = UTimeUtil::EstimateRemaining(position, FTotal, elapsed);
  SetMessageText(std::to_string(position) + " " + UnitName + " / " + totalText + " " + UnitName +
                 "    Elapsed: " + UTimeUtil::MillisecondsToText(elapsed) +
                 "    Remaining: " + UTimeUtil::MillisecondsToText(remaining));
}

void TGUIProgressMonitor::Finish(int64_t position) {
  SetPosition(position);
  // SetPosition left the range one above the position; this closes the gap and fills the bar.
  if (FTotalUnknown) FBar->SetRange(0, BarValue(position));
  if (FTotal > 0) ShowPercent(position);
}

void TGUIProgressMonitor::Reset() {
  FBar->SetPosition(0);
  FMessage->SetCaption("");
  FPercent->SetCaption("");
  FNotify->SetCaption("");
  FLastShown = -1e300;
}

void TGUIProgressMonitor::SetNotifyText(const std::string& text) {
  FNotify->SetCaption(text);
  FNotify->Widget()->setToolTip(QString::fromStdString(text));
}

void TGUIProgressMonitor::SetMessageText(const std::string& text) {
  FMessage->SetCaption(text);
  FMessage->Widget()->setToolTip(QString::fromStdString(text));
}

void TGUIProgressMonitor::AppendMessage(const std::string& text) {
  // Going through SetMessageText keeps the tooltip equal to the label; the next report shown
  // replaces both.
  SetMessageText(FMessage->Caption() + "    " + text);
}
