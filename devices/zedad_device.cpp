/*
 * Drives the Ze-DAD through Device directly, not through TubeDevice, so it keeps its own copies of
 * the range checks. Setters whose register the Ze-DAD lacks still run the same checks and then
 * throw through not_on_zedad. A bad argument is therefore reported before the missing register,
 * and no setter here writes anything before its checks pass. IO_STATE is read in three forms: the
 * input-selected number, the masked word, and named bits.
 */
#include "devices/zedad_device.h"

#include <cmath>

#include "core/errors.h"
#include "devices/setter_values.h"
#include "devices/zedad_map.h"

namespace devices {

namespace {

// Names and bits of the "dict" form of get_io_state.
const std::vector<std::pair<std::string, int>> io_state_bits = {{"IN1", 0}, {"IN2", 1}, {"IN3", 2},   {"IN4", 3},
                                                                {"IN5", 4}, {"IN6", 5}, {"OUT7", 14}, {"OUT8", 15}};

// The kind's name is written into the text here, where TubeDevice takes it from kind().
[[noreturn]] void not_on_zedad(const std::string& setter) {
    throw core::ValueError(setter + " has no register on the Ze-DAD");
}

}  // namespace

// Every Ze-DAD driver shares the one kind object that zedad_kind() builds on its first call.
ZeDAD::ZeDAD(trov_modbus::Modbus* modbus_link, int modbus_addr, std::optional<long> f_key)
    : Device(zedad_kind(), modbus_link, modbus_addr, f_key) {}

void ZeDAD::write_current_table(const std::vector<long>& table) {
    if (table.size() != static_cast<size_t>(current_size)) throw core::ValueError("table length error");
    write_registers(current_base_addr, table);
}

// Keeps inputs 1 to 4, inverts them and adds 1. Examples: low nibble 1111 gives 0 + 1 = 1; 0000
// gives 15 + 1 = 16; 1010 gives 0101 = 5, so 6.
int ZeDAD::get_config_inputs() { return static_cast<int>(((get("IO_STATE") & 15) ^ 15) + 1); }

// The mask keeps bits 0 to 6 and drops output bits 14 and 15.
int ZeDAD::get_io_state() { return static_cast<int>(get("IO_STATE") & 127); }

std::vector<std::pair<std::string, std::string>> ZeDAD::get_io_state_dict() {
    // All names are decoded from this one read, so they describe a single moment.
    const std::uint64_t v = get("IO_STATE");
    std::vector<std::pair<std::string, std::string>> state;
    // Example: IO_STATE 0x4001 gives IN1 and OUT7 "high" and the other six "low".
    for (const auto& [name, bit] : io_state_bits) state.emplace_back(name, (v >> bit) & 1 ? "high" : "low");
    return state;
}

void ZeDAD::set_modbus_addr(int address) {
    if (address < 0 || address > 247) throw core::ValueError("Modbus address shall be in [0..247]");
    set("MODBUS ADD PRESET", address);
}

void ZeDAD::set_inputs(int polarities, int buffers) {
    // Six bits each, one per input. Example: polarities 3 and buffers 1 give 256 + 3 = 259.
    if (polarities < 0 || polarities > 63) throw core::ValueError("Unexpected value for polarity parameter");
    if (buffers < 0 || buffers > 63) throw core::ValueError("Unexpected value for buffer parameter");
    set("INPUTS_CONF", buffers * 256 + polarities);
}

void ZeDAD::set_voltage(double voltage) {
    // Millivolts here, against tenths in TubeDevice. Example: 12.5 V gives 12500; the highest
    // value accepted is 65.535 V. The negated test also refuses NaN.
    const double millivolts = std::round(voltage * 1000);
    if (!(millivolts >= 0 && millivolts <= 65535)) throw core::ValueError("Unexpected value for voltage parameter");
    set("TARGET_VOLT.", static_cast<long>(millivolts));
}

// Writes only the first of the four FTIME registers, with no range check.
void ZeDAD::set_ftime(long ftime) { set("FTIME[0]", ftime); }

void ZeDAD::set_reset_on_failure(long delay) { set("RESET_ON_FAIL", delay); }

// The slave number is ignored; the one SYNC_DELAY register takes the shift.
void ZeDAD::set_sync_shift(int /*slave*/, long time_shift) { set("SYNC_DELAY", time_shift); }

void ZeDAD::set_sync_pulse_time(long duration) { set("SYNC_PULSE_WIDTH", duration); }

void ZeDAD::set_mode(const std::string& mode) {
    // The looked-up value is dropped; the call only checks the text before the refusal.
    lookup(flash_mode_values, mode, "Unexpected value " + mode + " for mode parameter");
    not_on_zedad("set_mode");
}

// The same 0..16 checks as on the tube kinds run before the refusal.
void ZeDAD::set_energy_levels(int prim_energy_level, int alt_energy_level) {
    if (prim_energy_level < 0 || prim_energy_level > 16)
        throw core::ValueError("Primary energy level shall be in [0..16]");
    if (alt_energy_level < 0 || alt_energy_level > 16)
        throw core::ValueError("Alternate energy level shall be in [0..16]");
    not_on_zedad("set_energy_levels");
}

void ZeDAD::set_output(const std::string& polarity, const std::string& buffer, const std::string& mode) {
    lookup(polarity_values, polarity, "Unexpected value for polarity parameter");
    lookup(buffer_values, buffer, "Unexpected value for buffer parameter");
    lookup(output_mode_values, mode, "Unexpected value for mode selection parameter");
    not_on_zedad("set_output");
}

void ZeDAD::set_io7(const std::string& polarity, const std::string& mode) {
    lookup(polarity_values, polarity, "Unexpected value for polarity parameter");
    lookup(io7_mode_values, mode, "Unexpected value for mode selection parameter");
    not_on_zedad("set_io7");
}

}  // namespace devices
