/*
 * Tallies a repeated request. observe sees each link feedback record and counts irregular events
 * and the transactions they disturbed. finished counts each transaction and files its duration
 * into a fixed histogram. summary turns the totals into one line with the rate and nearest-rank
 * percentiles. current_disturbed_ links observe's calls: a Sent record clears it, and only the
 * first irregular event after it counts the transaction as disturbed.
 */
#include "repeat_summary.h"

#include <algorithm>
#include <cmath>

namespace flashsvc {

namespace {

constexpr long exact_limit_us = 10'000;    // one bucket per microsecond below this
constexpr double step = 1.01;              // then one bucket per 1 %
constexpr std::size_t log_buckets = 1200;  // up to about 10^5 s

// Below 10,000 us the bucket is the duration itself, with negatives clamped to 0. Above, it is
// 10,000 plus floor(log base 1.01 of us/10,000), capped at the last of the 1200 log buckets.
// Example: 20,000 us gives log(2)/log(1.01) ≈ 69.66, so bucket 10,069.
std::size_t bucket_of(long us) {
    if (us < exact_limit_us) return static_cast<std::size_t>(std::max(us, 0L));
    const auto k = static_cast<std::size_t>(std::log(static_cast<double>(us) / exact_limit_us) / std::log(step));
    return static_cast<std::size_t>(exact_limit_us) + std::min(k, log_buckets - 1);
}

// The smallest duration a bucket holds.
long bucket_floor_us(std::size_t bucket) {
    if (bucket < static_cast<std::size_t>(exact_limit_us)) return static_cast<long>(bucket);
    const double k = static_cast<double>(bucket - static_cast<std::size_t>(exact_limit_us));
    // Inverse of bucket_of at the lower edge: bucket 10,069 gives lround(10,000 × 1.01^69), about
    // 19,869 us, so percentiles report a bucket's floor.
    return std::lround(exact_limit_us * std::pow(step, k));
}

bool irregular(const std::string& event) {
    return event != "Frame_OK" && event != "Received frame can't be decoded in fast mode, turn to legacy mode";
}

}  // namespace

RepeatTally::RepeatTally() : histogram_(static_cast<std::size_t>(exact_limit_us) + log_buckets) {}

void RepeatTally::observe(const trov_modbus::Feedback& record) {
    // A Sent record starts a new transaction, so a disturbance seen before it no longer counts
    // against the next one.
    if (record.sent) current_disturbed_ = false;
    if (!record.event || !irregular(*record.event)) return;
    ++events_[*record.event];
    // Each irregular event is counted by name, but a transaction counts as disturbed only once,
    // however many events it has.
    if (current_disturbed_) return;
    current_disturbed_ = true;
    ++disturbed_;
}

void RepeatTally::finished(std::chrono::nanoseconds duration, bool failed) {
    ++transactions_;
    failed_ += failed;
    // Durations are rounded to whole microseconds before bucketing.
    ++histogram_[bucket_of(std::lround(std::chrono::duration<double, std::micro>(duration).count()))];
}

// Example: with 3000 transactions, p = 99 gives rank ceil(2970) = 2970, and buckets are summed
// from the shortest until 2970 durations are covered. With no transactions the rank is 1, no
// bucket reaches it, and the result is 0.
long RepeatTally::percentile_us(double p) const {
    // Nearest rank.
    const auto rank = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(std::ceil(p / 100.0 * static_cast<double>(transactions_))));
    std::uint64_t seen = 0;
    for (std::size_t b = 0; b < histogram_.size(); ++b) {
        seen += histogram_[b];
        if (seen >= rank) return bucket_floor_us(b);
    }
    return 0;
}

std::string RepeatTally::summary(std::chrono::nanoseconds total) const {
    const double seconds = std::chrono::duration<double>(total).count();
    // A zero total gives a rate of 0 instead of dividing by zero.
    const long rate = seconds > 0 ? std::lround(static_cast<double>(transactions_) / seconds) : 0;
    std::string line = "repeat: " + std::to_string(transactions_) + " transactions, " + std::to_string(failed_) +
                       " failed, " + std::to_string(disturbed_) + " with link events, " + std::to_string(rate) +
                       " tx/s, median " + std::to_string(percentile_us(50)) + " us, p99 " +
                       std::to_string(percentile_us(99)) + " us";
    // The first event is introduced with "; events: " and later ones with ", "; std::map keeps
    // them in name order.
    std::string separator = "; events: ";
    for (const auto& [event, count] : events_) {
        line += separator + event + " " + std::to_string(count);
        separator = ", ";
    }
    return line;
}

}  // namespace flashsvc
