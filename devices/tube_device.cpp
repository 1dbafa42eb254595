/*
 * Adds to Device the checked setters and word packers shared by the flash-tube kinds. Every setter
 * checks its arguments first and throws core::ValueError before any register is written, then
 * sends one write through set or write_registers. The static packers only check and pack; a kind's
 * own setter writes what they return. When a kind's map lacks a register, set_or_refuse hands the
 * refusal to no_register, so the message names the setter and the kind.
 */
#include "devices/tube_device.h"

#include <cmath>

#include "core/errors.h"
#include "devices/setter_values.h"

namespace devices {

// The count is cast to size_t for the comparison, so a negative energy_size would match no vector
// at all.
void TubeDevice::write_energy_table(const std::vector<long>& table) {
    if (table.size() != static_cast<std::size_t>(energy_size)) throw core::ValueError("table length error");
    write_registers(energy_base_addr, table);
}

void TubeDevice::set_voltage(double voltage) {
    // Example: 12.34 V gives 123.4, rounded to 123. -0.04 V rounds to -0.0, which passes as 0.
    // 6554 V gives 65540 and is refused. The test is negated so that a NaN voltage, which fails
    // every comparison, is refused too.
    const double tenths = std::round(voltage * 10);
    if (!(tenths >= 0 && tenths <= 65535)) throw core::ValueError("Unexpected value for voltage parameter");
    set("TARGET_VOLT.", static_cast<long>(tenths));
}

void TubeDevice::set_fan(const std::string& mode, int level) {
    // Because the level is checked before the mode, a call with level 150 and an unknown mode
    // reports the level.
    if (level > 100) throw core::ValueError("Level parameter > 100%");
    if (level < 0) throw core::ValueError("Unexpected value for level parameter");
    const int mode_value = lookup(fan_mode_values, mode, "Unexpected value for mode parameter");
    // The mode goes in the high byte and the level in the low one. Example: mode 1, level 80 gives
    // 256 + 80 = 336.
    set_or_refuse("set_fan", "FAN_SETTINGS", 256 * mode_value + level);
}

void TubeDevice::set_modbus_addr(int address) {
    // The bounds are inclusive, so 0 and 247 are both accepted.
    if (address < 0 || address > 247) throw core::ValueError("Modbus address shall be in [0..247]");
    set("MODBUS ADD PRESET", address);
}

void TubeDevice::set_mode(const std::string& flash_mode, const std::string& boost_mode,
                          const std::string& simmer_mode) {
    // The lookups run in the order flash, boost, simmer, so only the first unknown text is
    // reported, with that text in the message. Example of the packing: flash 2, boost 1, simmer 1
    // gives 2 + 16 + 64 = 82.
    const int flash =
        lookup(flash_mode_values, flash_mode, "Unexpected value " + flash_mode + " for flash mode parameter");
    const int boost =
        lookup(boost_mode_values, boost_mode, "Unexpected value " + boost_mode + " for boost mode parameter");
    const int simmer =
        lookup(simmer_mode_values, simmer_mode, "Unexpected value " + simmer_mode + " for simmer mode parameter");
    set("MODE", flash + 16 * boost + 64 * simmer);
}

void TubeDevice::set_health_params(long missed_flash_weight, long health_treshold) {
    // The threshold lands at the address just after MISS_FLASH_W because both words go in one
    // write. Neither value is range-checked here.
    write_registers(find_register("MISS_FLASH_W").address, std::vector<long>{missed_flash_weight, health_treshold});
}

void TubeDevice::set_glitch_filter(int value) {
    if (value < 0 || value > 255) throw core::ValueError("Glitch filter time is out of range");
    set("GLITCH_FILTER", value);
}

void TubeDevice::no_register(const std::string& setter) const {
    throw core::ValueError(setter + " has no register on the " + kind().name);
}

void TubeDevice::set_or_refuse(const std::string& setter, const std::string& reg, long value) {
    // no_register never returns, so set is reached only when the map has the register.
    if (!find_register_or_null(reg)) no_register(setter);
    set(reg, value);
}

long TubeDevice::energy_levels_value(int prim_energy_level, int alt_energy_level, int highest) {
    // Built before the checks so both messages share it. With highest 16 it reads "[0..16]".
    const std::string range = "[0.." + std::to_string(highest) + "]";
    if (prim_energy_level < 0 || prim_energy_level > highest)
        throw core::ValueError("Primary energy level shall be in " + range);
    if (alt_energy_level < 0 || alt_energy_level > highest)
        throw core::ValueError("Alternate energy level shall be in " + range);
    // 256L keeps the sum in long. Example: primary 3, alternate 5 gives 3 + 1280 = 1283.
    return prim_energy_level + 256L * alt_energy_level;
}

long TubeDevice::inputs_value(int polarities, int buffers) {
    if (polarities < 0 || polarities > 63) throw core::ValueError("Unexpected value for polarity parameter");
    if (buffers < 0 || buffers > 63) throw core::ValueError("Unexpected value for buffer parameter");
    // Example: buffers 5, polarities 3 gives 1280 + 3 = 1283.
    return 256L * buffers + polarities;
}

long TubeDevice::io_value(const std::string& polarity, const std::string& buffer, const std::string& mode,
                          const std::vector<std::pair<std::string, int>>& modes) {
    const int p = lookup(polarity_values, polarity, "Unexpected value for polarity parameter");
    const int b = lookup(buffer_values, buffer, "Unexpected value for buffer parameter");
    const int m = lookup(modes, mode, "Unexpected value for mode selection parameter");
    // The caller passes the mode table, so one packer serves setters whose mode lists differ.
    // Example: polarity 1, mode 3, buffer 1 gives 1 + 6 + 32 = 39.
    return p + 2L * m + 32L * b;
}

long TubeDevice::io7_value(const std::string& polarity, const std::string& mode) {
    const int p = lookup(polarity_values, polarity, "Unexpected value for polarity parameter");
    const int m = lookup(io7_mode_values, mode, "Unexpected value for mode selection parameter");
    // Example: polarity 0, mode 2 gives 4.
    return p + 2L * m;
}

}  // namespace devices
