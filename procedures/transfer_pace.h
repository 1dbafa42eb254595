// How far a firmware transfer has come and how long it still takes, at the
// pace of the records written so far. The bootloader panels and the command
// line's progress line show the same figures.
#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace procedures {

// "m:ss" for a duration in seconds (rounded; negative counts as 0).
std::string minutes_seconds(double seconds);

// Seconds left for `total - written` records when `paced` records took
// `elapsed` seconds; none before there is a pace.
std::optional<double> seconds_left(std::size_t written, std::size_t total, std::size_t paced, double elapsed);

// A transfer's progress reports against the clock. The pace is taken from
// the first report on: entering the bootloader and erasing come before it.
class TransferPace {
public:
    using Clock = std::chrono::steady_clock;

    // Forgets an earlier transfer.
    void restart() { started_ = false; }
    void update(std::size_t written, std::size_t total, Clock::time_point now = Clock::now());

    std::size_t written() const { return written_; }
    std::size_t total() const { return total_; }
    bool done() const { return started_ && written_ >= total_; }
    // Seconds since the first report.
    double elapsed() const;
    // "about 0:36 left", "done in 1:02", or empty before there is a pace.
    std::string text() const;

private:
    bool started_ = false;
    Clock::time_point first_time_;
    Clock::time_point last_time_;
    std::size_t first_ = 0;
    std::size_t written_ = 0;
    std::size_t total_ = 0;
};

}  // namespace procedures
