/*
 * Keeps a ring buffer of samples, each a time plus the raw 16-bit words of the registers that have
 * something to draw, and turns the words into series values when read. The constructor fixes which
 * registers are kept and where their words sit in a row. add() checks a reading and hands its
 * values to add_values(), which overwrites the oldest row once the buffer is full. Times only
 * increase, which lets first_at_or_after() search by halves, and sample_at() builds on that
 * search.
 */
#include "gui/trends/trend_store.h"
#include "core/csv.h"

#include "devices/modbus_objects.h"
#include "procedures/supervision.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace gui {

namespace {

int words_of(const devices::Register& reg) {
    // The register's size in bits gives the number of 16-bit words kept; any other size takes one
    // word.
    if (reg.size == "32") return 2;
    if (reg.size == "64") return 4;
    return 1;
}

using core::csv_field;

std::string column_title(const Quantity& q) { return q.unit.empty() ? q.label : q.label + " (" + q.unit + ")"; }

// The shortest text that reads back to the same number, whatever the locale.
void append_number(std::string& out, double v) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    // On failure nothing is appended, which leaves an empty field.
    out.append(buf, ec == std::errc() ? end : buf);
}

}  // namespace

TrendStore::TrendStore(const std::vector<devices::Register*>& regs, std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)) {
    for (std::size_t i = 0; i < regs.size(); ++i) {
        const std::vector<Quantity> quantities = quantities_of(*regs[i]);
        if (quantities.empty()) continue;
        const std::size_t kept = reading_index_.size();
        reading_index_.push_back(i);
        word_offset_.push_back(row_words_);
        word_count_.push_back(words_of(*regs[i]));
        // Registers of 16, 32 and 64 bits get word offsets 0, 1 and 3, in rows of 7 words.
        row_words_ += static_cast<std::size_t>(word_count_.back());
        for (const Quantity& q : quantities) series_.push_back({q, regs[i]->name, kept});
    }
    times_.resize(capacity_);
    words_.resize(capacity_ * row_words_);
}

std::size_t TrendStore::memory() const {
    // Counts capacity, not size, because both buffers are allocated in full when the store is
    // built.
    return times_.capacity() * sizeof(std::int64_t) + words_.capacity() * sizeof(std::uint16_t);
}

bool TrendStore::add(std::int64_t time_ms, const procedures::SupervisionReading& reading) {
    if (!reading.outcome) return false;
    for (std::size_t index : reading_index_)
        if (index >= reading.registers.size() || !reading.registers[index].available) return false;
    std::vector<std::uint64_t> values;
    values.reserve(reading.registers.size());
    for (const procedures::RegisterReading& r : reading.registers) values.push_back(r.value);
    return add_values(time_ms, values);
}

bool TrendStore::add_values(std::int64_t time_ms, const std::vector<std::uint64_t>& values) {
    // Accepting only strictly later times keeps times_ sorted for the binary search.
    if (size_ > 0 && time_ms <= time_at(size_ - 1)) return false;
    for (std::size_t index : reading_index_)
        if (index >= values.size()) return false;
    std::size_t at = 0;
    if (size_ < capacity_) {
        at = slot(size_);
        ++size_;
    } else {
        at = head_;
        // When full, the oldest row is overwritten and the slot after it becomes the oldest.
        head_ = slot(1);
    }
    times_[at] = time_ms;
    std::uint16_t* row = words_.data() + at * row_words_;
    for (std::size_t k = 0; k < reading_index_.size(); ++k) {
        const std::uint64_t v = values[reading_index_[k]];
        // Words are stored lowest first: 0x00012345 in 32 bits becomes 0x2345 then 0x0001, and
        // raw() reads them back from the highest word down.
        for (int w = 0; w < word_count_[k]; ++w) row[word_offset_[k] + w] = static_cast<std::uint16_t>(v >> (16 * w));
    }
    return true;
}

void TrendStore::clear() {
    head_ = 0;
    // The buffers keep their size, and rows are overwritten by later samples.
    size_ = 0;
}

std::int64_t TrendStore::time_at(std::size_t i) const { return times_[slot(i)]; }

std::uint64_t TrendStore::raw(std::size_t kept, std::size_t i) const {
    const std::uint16_t* words = words_.data() + slot(i) * row_words_ + word_offset_[kept];
    std::uint64_t v = 0;
    for (int w = word_count_[kept] - 1; w >= 0; --w) v = (v << 16) | words[w];
    return v;
}

double TrendStore::value_at(std::size_t series, std::size_t i) const {
    const TrendSeries& s = series_.at(series);
    return s.quantity.of(raw(s.kept, i));
}

std::size_t TrendStore::first_at_or_after(std::int64_t time_ms) const {
    std::size_t lo = 0, hi = size_;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (time_at(mid) < time_ms) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

std::optional<TrendPoint> TrendStore::sample_at(std::size_t series, std::int64_t time_ms) const {
    std::size_t i = first_at_or_after(time_ms);
    if (i < size_ && time_at(i) == time_ms) return TrendPoint{time_ms, value_at(series, i)};
    // Returns nothing when every sample is later than time_ms, or when there is none.
    if (i == 0) return std::nullopt;
    --i;
    return TrendPoint{time_at(i), value_at(series, i)};
}

std::string TrendStore::csv(const std::vector<std::size_t>& columns) const {
    std::string out = "Time";
    for (std::size_t c : columns) out += "," + csv_field(column_title(series_.at(c).quantity));
    out += "\r\n";
    for (std::size_t i = 0; i < size_; ++i) {
        out += iso_local_time(time_at(i));
        for (std::size_t c : columns) {
            out += ',';
            append_number(out, value_at(c, i));
        }
        out += "\r\n";
    }
    return out;
}

std::string iso_local_time(std::int64_t time_ms) {
    std::int64_t seconds = time_ms / 1000;
    int ms = static_cast<int>(time_ms % 1000);
    // Division truncates toward zero, so -1 ms becomes second -1 plus 999 ms.
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const long offset = local.tm_gmtoff;
    // An offset of 3600 s gives 60 minutes, printed as +01:00.
    const int minutes = static_cast<int>((offset < 0 ? -offset : offset) / 60 % (24 * 60));
    char tail[16];
    std::snprintf(tail, sizeof tail, ".%03d%c%02d:%02d", ms, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return std::string(date) + tail;
}

}  // namespace gui
