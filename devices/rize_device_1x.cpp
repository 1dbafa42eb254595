/*
 * Ri-ZE 1.x driver built on rize1_kind(). It decodes IO_STATE into an input count, a bit mask or
 * named states. Its setters turn checked arguments into one write each to the 1.x map's registers,
 * with the shared value builders doing the packing.
 */
#include "devices/rize_device_1x.h"

#include "core/errors.h"
#include "devices/rize1_map.h"
#include "devices/setter_values.h"

namespace devices::rize_device_1x {

namespace {

// Holds one IO_STATE bit and the text for each of its two values.
struct IoBit {
    const char* name;
    int bit;
    const char* off;  // text of a 0 bit
    const char* on;   // text of a 1 bit
};

// The "dict" form of get_io_state, in order.
// clang-format off
constexpr IoBit io_state_bits[] = {
    {"IN1", 0, "low", "high"},           {"IN2", 1, "low", "high"}, {"IN3", 2, "low", "high"},
    {"IN4", 3, "low", "high"},           {"IN5", 4, "released", "activated"},
    {"IN6", 5, "low", "high"},           {"OUT7", 6, "open", "closed"},
};
// clang-format on

}  // namespace

RiZE::RiZE(trov_modbus::Modbus* modbus_link, int modbus_addr, std::optional<long> f_key)
    : RiZEBase(rize1_kind(), modbus_link, modbus_addr, f_key) {}

// Inverts the four input bits and adds 1. A low nibble of 14 (0b1110) gives 14 ^ 15 = 1, so the
// result is 2. All four bits set gives 1, and none set gives 16.
int RiZE::get_config_inputs() { return static_cast<int>(((get("IO_STATE") & 15) ^ 15) + 1); }

// Keeps bits 0 to 6, which are the five inputs, IO6 and Output 7, and drops ALIVE and the bits
// above.
int RiZE::get_io_state() { return static_cast<int>(get("IO_STATE") & 127); }

std::vector<std::pair<std::string, std::string>> RiZE::get_io_state_dict() {
    const std::uint64_t v = get("IO_STATE");
    std::vector<std::pair<std::string, std::string>> state;
    // The loop follows io_state_bits, so the pairs keep that order, starting with IN1.
    for (const IoBit& b : io_state_bits) state.emplace_back(b.name, (v >> b.bit) & 1 ? b.on : b.off);
    return state;
}

void RiZE::set_mode(const std::string& mode) {
    set("MODE", lookup(flash_mode_values, mode, "Unexpected value " + mode + " for mode parameter"));
}

void RiZE::set_health_param(long missed_flash_weight, long health_treshold) {
    TubeDevice::set_health_params(missed_flash_weight, health_treshold);
}

// Passes 16 here, where the 2.x driver passes 15 for its preset.
void RiZE::set_energy_levels(int prim_energy_level, int alt_energy_level) {
    set("ENERGY_LV_PRESET", energy_levels_value(prim_energy_level, alt_energy_level, 16));
}

void RiZE::set_sync_shift(int /*slave*/, long time_shift) {
    // Negative shifts are stored as 16-bit two's complement: -1 becomes 65535 and -32768 becomes
    // 32768.
    if (time_shift < -32768 || time_shift > 32767) throw core::ValueError("Sync shift shall be in [-32768..32767]");
    set("SYNC_SHIFT", time_shift < 0 ? time_shift + 65536 : time_shift);
}

void RiZE::set_io5(const std::string& polarity, const std::string& buffer, const std::string& mode) {
    set("IO5_CONF", io_value(polarity, buffer, mode, input_mode_values));
}

void RiZE::set_io6(const std::string& polarity, const std::string& buffer, const std::string& mode) {
    set("IO6_CONF", io_value(polarity, buffer, mode, output_mode_values));
}

void RiZE::set_io7(const std::string& polarity, const std::string& mode) { set("IO7_CONF", io7_value(polarity, mode)); }

}  // namespace devices::rize_device_1x
