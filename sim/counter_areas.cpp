/*
 * Keeps the life-counter backups as a ring of fixed-size areas. save appends each record to the
 * first erased area and erases everything once none is left. restore walks back from the last
 * written area to the newest one whose CRC holds. Each area stores three 32-bit counters low word
 * first, the two temperatures packed into one word, and a CRC in its last word.
 */
#include "sim/counter_areas.h"

#include <algorithm>

#include "trov_modbus/crc16.h"

namespace sim {

namespace {

// The CRC over the area's words taken low byte first, as the memory holds them.
std::uint16_t area_crc(const std::uint16_t* words, int count) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(words[i] & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(words[i] >> 8));
    }
    return trov_modbus::crc16(bytes);
}

// A min of -5 and a max of 40 are stored in word 6 as 0xFB28; the high byte 0xFB reads back as -5.
CounterRecord decode_area(const std::uint16_t* w) {
    CounterRecord r;
    r.start_count = w[0] | std::uint32_t(w[1]) << 16;
    r.time_count = w[2] | std::uint32_t(w[3]) << 16;
    r.flash_count = w[4] | std::uint32_t(w[5]) << 16;
    r.min_temp = static_cast<std::int8_t>(w[6] >> 8);
    r.max_temp = static_cast<std::int8_t>(w[6] & 0xFF);
    return r;
}

}  // namespace

// A start count of 70000 (0x11170) is stored as 0x1170 in word 0 and 0x0001 in word 1. Word 7 gets
// the CRC of the first seven words.
std::array<std::uint16_t, CounterAreas::area_size> encode_area(const CounterRecord& r) {
    std::array<std::uint16_t, CounterAreas::area_size> w{
        static_cast<std::uint16_t>(r.start_count),
        static_cast<std::uint16_t>(r.start_count >> 16),
        static_cast<std::uint16_t>(r.time_count),
        static_cast<std::uint16_t>(r.time_count >> 16),
        static_cast<std::uint16_t>(r.flash_count),
        static_cast<std::uint16_t>(r.flash_count >> 16),
        static_cast<std::uint16_t>(std::uint8_t(r.min_temp) << 8 | std::uint8_t(r.max_temp)),
        0};
    w[7] = area_crc(w.data(), 7);
    return w;
}

void CounterAreas::erase() { words_.fill(0xFFFF); }

bool CounterAreas::area_empty(int area) const {
    auto first = words_.begin() + area * area_size;
    return std::all_of(first, first + area_size, [](std::uint16_t w) { return w == 0xFFFF; });
}

bool CounterAreas::area_valid(int area) const {
    const std::uint16_t* w = words_.data() + area * area_size;
    return area_crc(w, 7) == w[7];
}

// Areas fill in order from 0, so the first erased area ends the written run.
int CounterAreas::first_empty() const {
    for (int area = 0; area < nb_areas; ++area)
        if (area_empty(area)) return area;
    return nb_areas;
}

bool CounterAreas::save(const CounterRecord& record) {
    int area = first_empty();
    bool wrapped = area == nb_areas;
    if (wrapped) {
        erase();
        area = 0;
    }
    auto w = encode_area(record);
    std::copy(w.begin(), w.end(), words_.begin() + area * area_size);
    return wrapped;
}

// Flips bits of the stored CRC so the area no longer checks.
bool CounterAreas::corrupt_last() {
    int area = first_empty() - 1;
    if (area < 0) return false;
    words_[area * area_size + 7] ^= 0x5A5A;
    return true;
}

// Newer areas with bad CRCs are counted in corrupt; when every written area is bad, record stays
// empty.
CounterAreas::Restored CounterAreas::restore() const {
    Restored restored;
    for (int area = first_empty() - 1; area >= 0; --area) {
        if (area_valid(area)) {
            restored.record = decode_area(words_.data() + area * area_size);
            return restored;
        }
        ++restored.corrupt;
    }
    return restored;
}

}  // namespace sim
