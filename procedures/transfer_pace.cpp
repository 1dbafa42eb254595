/*
 * Formats durations as "m:ss" and estimates the time left from the pace since the first progress
 * report. TransferPace keeps the first report as its baseline and the latest as its current state.
 * text chooses between "done in", "about … left", and empty.
 */
#include "procedures/transfer_pace.h"

#include <cstdio>

namespace procedures {

std::string minutes_seconds(double seconds) {
    // Rounds to the nearest second: 61.6 s becomes 62, which prints "1:02".
    const long s = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

std::optional<double> seconds_left(std::size_t written, std::size_t total, std::size_t paced, double elapsed) {
    // Finished is tested before the pace, so a completed transfer gives 0 even with no pace yet.
    if (total > 0 && written >= total) return 0.0;
    if (total == 0 || paced == 0 || elapsed <= 0) return std::nullopt;
    // 100 records paced in 20 s with 900 still to write: 20 / 100 × 900 = 180 s, which prints
    // "3:00".
    return elapsed / static_cast<double>(paced) * static_cast<double>(total - written);
}

void TransferPace::update(std::size_t written, std::size_t total, Clock::time_point now) {
    // Only the first update after construction or restart sets the baseline time and count.
    if (!started_) {
        started_ = true;
        first_time_ = now;
        first_ = written;
    }
    last_time_ = now;
    written_ = written;
    total_ = total;
}

double TransferPace::elapsed() const {
    return started_ ? std::chrono::duration<double>(last_time_ - first_time_).count() : 0.0;
}

std::string TransferPace::text() const {
    if (!started_) return {};
    if (done()) return "done in " + minutes_seconds(elapsed());
    const std::optional<double> left =
        seconds_left(written_, total_, written_ > first_ ? written_ - first_ : 0, elapsed());
    return left ? "about " + minutes_seconds(*left) + " left" : std::string();
}

}  // namespace procedures
