// What a device keeps without power: saved settings, access rights,
// tables, counter backups and the program memory.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/counter_areas.h"
#include "sim/hex_record.h"

namespace sim {

struct NonVolatile {
    std::vector<std::uint16_t> settings;       // from address 0
    std::vector<std::uint16_t> access;         // the access-rights bitmap
    std::vector<std::uint16_t> current_table;
    CounterAreas counters;
    ProgramImage image;       // empty with image_valid: the factory program
    bool image_valid = true;  // a complete program is in place
};

}  // namespace sim
