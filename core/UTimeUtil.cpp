/*
 * Turns millisecond counts into clock text and projects how long a running job still needs, using
 * plain arithmetic with no shared state.
 */
#include "UTimeUtil.h"

#include <cmath>
#include <cstdio>

namespace UTimeUtil {

std::string MillisecondsToText(double ms) {
  // The negated test also catches NaN, which would otherwise reach the integer casts.
  if (!(ms > 0)) ms = 0;
  int64_t hours = ms >= 3600000.0 ? static_cast<int64_t>(std::floor(ms / 3600000.0)) : 0;
  double rest = ms - static_cast<double>(hours) * 3600000.0;
  int64_t minutes = rest >= 60000.0 ? static_cast<int64_t>(std::floor(rest / 60000.0)) : 0;
  rest -= static_cast<double>(minutes) * 60000.0;
  auto seconds = static_cast<int64_t>(std::nearbyint(rest / 1000.0)); // default mode: halves to even
  // Rounding can give 60: 3599500 ms leaves 59 minutes and 59.5 seconds, which rounds to 60 and
  // carries on to 01:00:00.
  if (seconds >= 60) {
    seconds -= 60;
    ++minutes;
  }
  if (minutes >= 60) {
    minutes -= 60;
    ++hours;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2lld:%.2lld:%.2lld", static_cast<long long>(hours),
                static_cast<long long>(minutes), static_cast<long long>(seconds));
  return buf;
}

double EstimateRemaining(int64_t done, int64_t total, double elapsedMs) {
  if (done == 0 || total == 0) return 0;
  // 25 of 100 done in 1000 ms projects 4000 ms in total, so 3000 remain.
  return elapsedMs / (static_cast<double>(done) / static_cast<double>(total)) - elapsedMs;
}

} // namespace UTimeUtil
