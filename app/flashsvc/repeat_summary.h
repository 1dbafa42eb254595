// Timing summary of a repeated request.
#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace flashsvc {

// "repeat: 3000 transactions, 10234 tx/s, median 95 us, p99 140 us"
std::string repeat_summary(std::vector<std::chrono::nanoseconds> durations, std::chrono::nanoseconds total);

}  // namespace flashsvc
