/*
 * Reduces one series to a lowest and highest sample per time bucket. rebuild() fills the buckets
 * from a stored range, and follow() then appends newer samples and drops buckets left of the view.
 * points() and range() read the result for drawing and for scaling the axis. take() compares each
 * sample only with the last bucket, so samples must arrive in time order.
 */
#include "gui/trends/trend_decimation.h"

#include <algorithm>
#include <limits>

namespace gui {

namespace {
// Rounds toward minus infinity, so -1 ms with 1000 ms buckets lands in bucket -1, not bucket 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

void TrendDecimation::take(const TrendPoint& p) {
    const std::int64_t index = floor_div(p.time_ms, bucket_ms_);
    if (buckets_.empty() || buckets_.back().index != index) {
        buckets_.push_back({index, p, p});
    } else {
        Bucket& b = buckets_.back();
        if (p.value < b.lo.value) b.lo = p;
        if (p.value > b.hi.value) b.hi = p;
    }
    last_ms_ = p.time_ms;
}

void TrendDecimation::rebuild(const TrendStore& store, std::size_t series, std::int64_t from_ms, std::int64_t to_ms,
                              std::int64_t bucket_ms) {
    series_ = series;
    bucket_ms_ = std::max<std::int64_t>(bucket_ms, 1);
    buckets_.clear();
    // The lowest time, so that follow() takes every sample when the store was empty at rebuild.
    last_ms_ = std::numeric_limits<std::int64_t>::min();
    std::size_t first = store.first_at_or_after(from_ms);
    if (first > 0) --first;
    std::size_t end = store.first_at_or_after(to_ms);
    while (end < store.size() && store.time_at(end) == to_ms) ++end;
    if (end < store.size()) ++end;
    for (std::size_t i = first; i < end; ++i) take({store.time_at(i), store.value_at(series, i)});
    // Nothing in the range: what follows comes after the newest sample.
    if (buckets_.empty() && store.size() > 0) last_ms_ = store.time_at(store.size() - 1);
}

void TrendDecimation::follow(const TrendStore& store, std::int64_t from_ms) {
    std::size_t i = store.size();
    while (i > 0 && store.time_at(i - 1) > last_ms_) --i;
    for (; i < store.size(); ++i) take({store.time_at(i), store.value_at(series_, i)});
    while (buckets_.size() >= 2 && buckets_[1].start() <= from_ms) buckets_.pop_front();
}

std::vector<TrendPoint> TrendDecimation::points() const {
    std::vector<TrendPoint> out;
    out.reserve(2 * buckets_.size());
    for (const Bucket& b : buckets_) {
        // Lo and hi at the same time are one sample, so it gives one point.
        if (b.lo.time_ms == b.hi.time_ms) {
            out.push_back(b.lo);
        } else if (b.lo.time_ms < b.hi.time_ms) {
            out.push_back(b.lo);
            out.push_back(b.hi);
        } else {
            out.push_back(b.hi);
            out.push_back(b.lo);
        }
    }
    return out;
}

bool TrendDecimation::range(std::int64_t from_ms, double& lo, double& hi) const {
    bool found = false;
    for (const Bucket& b : buckets_) {
        if (b.end() < from_ms) continue;
        lo = found ? std::min(lo, b.lo.value) : b.lo.value;
        hi = found ? std::max(hi, b.hi.value) : b.hi.value;
        found = true;
    }
    return found;
}

}  // namespace gui
