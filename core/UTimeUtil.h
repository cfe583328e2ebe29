#pragma once
#include <cstdint>
#include <string>

namespace UTimeUtil {
// "hh:nn:ss" with at least two digits each; seconds rounded half to even and
// carried into the minutes and hours.
std::string MillisecondsToText(double ms);
// Milliseconds still to go when done of total took elapsed; 0 when done or total is 0.
double EstimateRemaining(int64_t done, int64_t total, double elapsedMs);
} // namespace UTimeUtil
