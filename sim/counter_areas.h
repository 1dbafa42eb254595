// The device's backups of its life counters: 128 areas of 8 words in
// non-volatile memory, written one after the other as a ring. Each area
// carries the Modbus CRC-16 of its first 14 bytes; erased words read 0xFFFF.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

struct CounterRecord {
    std::uint32_t start_count = 0;
    std::uint32_t time_count = 0;  // minutes
    std::uint32_t flash_count = 0;
    std::int8_t min_temp = 0;
    std::int8_t max_temp = 0;
    bool operator==(const CounterRecord&) const = default;
};

class CounterAreas {
public:
    static constexpr int nb_areas = 128;
    static constexpr int area_size = 8;
    using Words = std::array<std::uint16_t, nb_areas * area_size>;

    CounterAreas() { erase(); }
    explicit CounterAreas(const Words& words) : words_(words) {}

    void erase();
    // Writes the record into the first empty area; when none is left the
    // memory is erased first and the write goes to area 0 (returns true then).
    bool save(const CounterRecord& record);
    // Breaks the CRC of the most recently written area; false if none.
    bool corrupt_last();

    // Number of the first empty area (nb_areas when all are written).
    int first_empty() const;
    bool area_empty(int area) const;
    bool area_valid(int area) const;
    // The newest valid record, and how many newer areas had to be skipped
    // because their CRC is broken.
    struct Restored {
        std::optional<CounterRecord> record;
        int corrupt = 0;
    };
    Restored restore() const;

    const Words& words() const { return words_; }

private:
    Words words_{};
};

std::array<std::uint16_t, CounterAreas::area_size> encode_area(const CounterRecord& record);

}  // namespace sim
