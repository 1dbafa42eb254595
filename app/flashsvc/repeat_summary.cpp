#include "repeat_summary.h"

#include <algorithm>
#include <cmath>

namespace flashsvc {

namespace {

// Nearest-rank percentile of sorted durations, in whole microseconds.
long percentile_us(const std::vector<std::chrono::nanoseconds>& sorted, double p) {
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    const auto& d = sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
    return std::lround(std::chrono::duration<double, std::micro>(d).count());
}

}  // namespace

std::string repeat_summary(std::vector<std::chrono::nanoseconds> durations, std::chrono::nanoseconds total) {
    std::sort(durations.begin(), durations.end());
    const double seconds = std::chrono::duration<double>(total).count();
    const long rate = seconds > 0 ? std::lround(static_cast<double>(durations.size()) / seconds) : 0;
    return "repeat: " + std::to_string(durations.size()) + " transactions, " + std::to_string(rate) +
           " tx/s, median " + std::to_string(percentile_us(durations, 50)) + " us, p99 " +
           std::to_string(percentile_us(durations, 99)) + " us";
}

}  // namespace flashsvc
