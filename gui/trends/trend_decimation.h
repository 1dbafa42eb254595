// What is drawn of one series: the lowest and the highest sample of each
// pixel column (a bucket of fixed width in time, aligned on the epoch), so
// that no peak is lost and a day draws as fast as a minute. Kept up to date
// sample by sample while the chart follows the newest samples: a tick costs
// the same whatever the span. No widgets.
#pragma once
#include "gui/trends/trend_store.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace gui {

class TrendDecimation {
public:
    // Everything of `series` between two times, and one sample beyond each
    // edge so that the line reaches both.
    void rebuild(const TrendStore& store, std::size_t series, std::int64_t from_ms, std::int64_t to_ms,
                 std::int64_t bucket_ms);
    // Takes the samples newer than the last one taken, and lets go of what
    // lies before `from_ms` (but the one bucket that reaches the edge).
    void follow(const TrendStore& store, std::int64_t from_ms);

    // In time order: one point for a bucket of one value, two otherwise.
    std::vector<TrendPoint> points() const;
    // Lowest and highest value of the buckets from `from_ms` on; false when there is none.
    bool range(std::int64_t from_ms, double& lo, double& hi) const;

private:
    struct Bucket {
        std::int64_t index;
        TrendPoint lo, hi;
        std::int64_t start() const { return lo.time_ms < hi.time_ms ? lo.time_ms : hi.time_ms; }
        std::int64_t end() const { return lo.time_ms < hi.time_ms ? hi.time_ms : lo.time_ms; }
    };
    void take(const TrendPoint& p);

    std::size_t series_ = 0;
    std::int64_t bucket_ms_ = 1;
    std::int64_t last_ms_ = 0;  // the newest sample taken
    std::deque<Bucket> buckets_;
};

}  // namespace gui
