// What a device keeps without power: saved settings, access rights,
// tables, counter backups and the program memory of each processor.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/counter_areas.h"
#include "sim/hex_record.h"

namespace sim {

// The processor on the bus (bt) and, on two-processor kinds, the one
// reached through it (ht).
enum class Processor { bt, ht };

// What the second processor runs.
enum class HtState { off, application, bootloader };

// "bt" or "ht", as state files and messages name them.
const char* processor_name(Processor processor);

struct ProgramMemory {
    ProgramImage image;  // empty with `valid`: the factory program
    bool valid = true;   // a complete program is in place
};

struct NonVolatile {
    std::vector<std::uint16_t> settings;  // from address 0
    std::vector<std::uint16_t> access;    // the access-rights bitmap
    // Device tables by name ("current", "ftime", "energy"), as the kind declares them.
    std::map<std::string, std::vector<std::uint16_t>> tables;
    CounterAreas counters;
    std::map<Processor, ProgramMemory> programs;
};

}  // namespace sim
