// The device's non-volatile counter areas: 128 areas of 8 words from the
// driver's nvm_counters_base_addr, each a backup of the life counters and
// temperature extremes with its own CRC-16.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace devices {

class Device;

inline constexpr int nb_areas = 128;
inline constexpr int area_size = 8;

struct Area {
    static constexpr int area_size = devices::area_size;

    std::array<std::uint16_t, area_size> data{};  // zeros until read
    bool read_error = false;                      // the request for this area failed

    std::uint32_t start_count() const { return data[0] + (std::uint32_t{data[1]} << 16); }
    std::uint32_t time_count() const { return data[2] + (std::uint32_t{data[3]} << 16); }  // minutes
    std::uint32_t flash_count() const { return data[4] + (std::uint32_t{data[5]} << 16); }
    int min_temp() const;  // high byte of word 6, signed, °C
    int max_temp() const;  // low byte of word 6, signed, °C
    std::uint16_t crc() const { return data[7]; }

    // All eight words 65535 (erased memory).
    bool isempty() const;
    // Word 7 holds the Modbus CRC-16 of words 0..6 taken low byte first;
    // an area that could not be read is never valid.
    bool isvalid() const;
};

// Reads all areas in 16 requests of 64 words. A failed request is logged and
// marks its 8 areas with read_error; the others are still read.
std::vector<Area> read_areas(Device& device);

}  // namespace devices
