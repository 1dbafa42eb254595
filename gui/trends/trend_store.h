// The history behind the "Trends" window: every quantity the supervision
// registers show (trend_quantities.h), one sample per refresh, taken from
// the readings the main window's tick already makes. A fixed number of
// samples is kept (a day at one per second); the oldest go first. Samples
// are kept as the words read, so a day of a factory build's supervision
// block stays within a few megabytes. No widgets, no timers: the caller
// gives each sample its time.
#pragma once
#include "gui/trends/trend_quantities.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devices {
struct Register;
}
namespace procedures {
struct SupervisionReading;
}

namespace gui {

struct TrendSeries {
    Quantity quantity;
    std::string reg_name;
    std::size_t kept = 0;  // which of the kept registers it is drawn from
};

struct TrendPoint {
    std::int64_t time_ms = 0;  // since the epoch
    double value = 0;
};

class TrendStore {
public:
    static constexpr std::size_t day = 86400;

    // `regs`: the supervision registers, in the order of the readings to come.
    explicit TrendStore(const std::vector<devices::Register*>& regs, std::size_t capacity = day);

    const std::vector<TrendSeries>& series() const { return series_; }
    std::size_t capacity() const { return capacity_; }
    std::size_t size() const { return size_; }
    // Bytes held for the samples, whatever their number.
    std::size_t memory() const;

    // Records a good reading taken at `time_ms`. Nothing is recorded for a
    // failed reading, one with values the device did not give (its
    // bootloader), or a time not after the last sample's; the result says
    // whether it was recorded.
    bool add(std::int64_t time_ms, const procedures::SupervisionReading& reading);
    // The same from one value per register the store was made with.
    bool add_values(std::int64_t time_ms, const std::vector<std::uint64_t>& values);
    void clear();

    // Sample i, the oldest first.
    std::int64_t time_at(std::size_t i) const;
    double value_at(std::size_t series, std::size_t i) const;
    // Index of the first sample at or after `time_ms` (size() when none).
    std::size_t first_at_or_after(std::int64_t time_ms) const;
    // The last sample at or before `time_ms`.
    std::optional<TrendPoint> sample_at(std::size_t series, std::int64_t time_ms) const;

    // Every sample kept, as CSV: "Time" (ISO 8601, local time with its
    // offset, milliseconds) then one column per series of `columns`,
    // headed by its label and unit.
    std::string csv(const std::vector<std::size_t>& columns) const;

private:
    std::size_t slot(std::size_t i) const { return (head_ + i) % capacity_; }
    std::uint64_t raw(std::size_t reg, std::size_t i) const;

    std::vector<TrendSeries> series_;
    std::vector<std::size_t> reading_index_;  // per kept register, its place in a reading
    std::vector<std::size_t> word_offset_;    // per kept register, its first word in a row
    std::vector<int> word_count_;
    std::size_t row_words_ = 0;

    std::size_t capacity_;
    std::size_t head_ = 0;  // slot of the oldest sample
    std::size_t size_ = 0;
    std::vector<std::int64_t> times_;
    std::vector<std::uint16_t> words_;  // capacity_ rows of row_words_
};

// "2026-12-17T14:05:09.042+01:00": local time of `time_ms` with its offset.
std::string iso_local_time(std::int64_t time_ms);

}  // namespace gui
