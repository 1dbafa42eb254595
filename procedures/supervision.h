// What the main window watches: the supervision registers read in one
// request and sliced by size, their flags and value rules; the access-rights
// bitmap decoded into the state of each setting row and command; the
// diagnostic counters. `flashsvc status` shows the same readings.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/access_map.h"
#include "devices/device.h"
#include "procedures/outcome.h"

namespace procedures {

// Registers read together: `count` words from `first`.
struct BlockPlan {
    long first = 0;
    long count = 0;
};

// From the lowest address to the last word of the register that reaches
// furthest (a 32-bit register at the top adds one word, a 64-bit one three).
// No registers: an empty plan.
BlockPlan plan_block(const std::vector<devices::Register*>& regs);

// The value of `reg` taken from `words` (read by `plan`) by its size: one
// word, its low or high byte, or 2 or 4 words lowest first.
std::uint64_t value_in_block(const devices::Register& reg, const BlockPlan& plan,
                             const std::vector<std::uint16_t>& words);

// Which values the program expects of a kind's registers (value_rules.h).
struct ValueRules {
    const devices::DeviceKind& kind;
    bool accepts(const devices::Register& reg, std::uint64_t value) const;
};

struct RegisterReading {
    std::uint64_t value = 0;
    std::string text;         // display text; empty for flag registers
    bool acceptable = true;   // by the value rules
    std::vector<bool> flags;  // flag registers: each Bit of its bitfield, in order
    // False for a value the device's bootloader does not give (all but its
    // flags and its software id): text "unavailable", not to be coloured.
    bool available = true;
};

struct SupervisionReading {
    // A failure is logged "Modbus read registers failed: {exc}".
    Outcome outcome;
    std::vector<RegisterReading> registers;  // one per register; empty after a failure
    // The kind's factory access and bootloader flags, where the block holds
    // their word (whether the window shows them or not).
    std::optional<bool> factory_access;
    std::optional<bool> bootloader;  // true: the values a bootloader lacks are unavailable
};

// One read of the whole block, then every register by its size.
SupervisionReading read_supervision(devices::Device& device, const std::vector<devices::Register*>& regs,
                                    const ValueRules& rules);
// The same from words already read (no bus).
SupervisionReading decode_supervision(const std::vector<devices::Register*>& regs, const BlockPlan& plan,
                                      const std::vector<std::uint16_t>& words, const ValueRules& rules);

// Rights to apply to a window's controls: granted or not, or none where the
// bitmap says nothing (a register or command without a right bit, a
// command the device does not have): such a control keeps its state.
struct AccessStates {
    // A failure is logged "Modbus read registers failed: {exc}"; then both
    // lists are empty and every control keeps its state.
    Outcome outcome;
    std::vector<std::optional<bool>> registers;  // per setting row
    std::vector<std::optional<bool>> commands;   // per command name
};

// Reads the bitmap (access_size words from access_base_addr) in one request.
AccessStates read_access(devices::Device& device, const std::vector<devices::Register*>& rows,
                         const std::vector<std::string>& command_names);
// Decodes a bitmap. Of several commands with one name the last decides.
AccessStates decode_access(const devices::Device& device, const std::vector<std::uint16_t>& bitmap,
                           const std::vector<devices::Register*>& rows, const std::vector<std::string>& command_names);

// Diagnostic counters, one request each (function 8). A failure is logged
// "Modbus read diag failed: {exc}" and the next counter is read all the
// same; outcome is the first failure. A counter read stores its value in
// the record (setvalue).
struct DiagReading {
    Outcome outcome;
    std::vector<std::optional<std::uint16_t>> values;  // none: that read failed
};
DiagReading read_diagnostics(devices::Device& device, const std::vector<devices::Register*>& regs);

}  // namespace procedures
