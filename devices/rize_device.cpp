#include "devices/rize_device.h"

#include "core/errors.h"
#include "devices/rize_map.h"
#include "devices/setter_values.h"

namespace devices::rize_device {

namespace {

[[noreturn]] void no_register(const std::string& setter) {
    throw core::ValueError(setter + " has no register on the Ri-ZE 2.x");
}

}  // namespace

RiZE::RiZE(trov_modbus::Modbus* modbus_link, int modbus_addr, std::optional<long> f_key)
    : RiZEBase(rize2_kind(), modbus_link, modbus_addr, f_key) {}

void RiZE::set_mode(const std::string& flash_mode, const std::string& boost_mode, const std::string& simmer_mode) {
    const int flash = lookup(flash_mode_values, flash_mode, "Unexpected value " + flash_mode + " for flash mode parameter");
    const int boost = lookup(boost_mode_values, boost_mode, "Unexpected value " + boost_mode + " for boost mode parameter");
    const int simmer =
        lookup(simmer_mode_values, simmer_mode, "Unexpected value " + simmer_mode + " for simmer mode parameter");
    set("MODE", flash + 16 * boost + 64 * simmer);
}

void RiZE::set_health_params(long missed_flash_weight, long health_treshold) {
    write_registers(find_register("MISS_FLASH_W").address, std::vector<long>{missed_flash_weight, health_treshold});
}

void RiZE::set_modbus_addr(int address) {
    if (address < 0 || address > 247) throw core::ValueError("Modbus address shall be in [0..247]");
    set("MODBUS ADD PRESET", address);
}

void RiZE::set_energy_levels(int prim_energy_level, int alt_energy_level) {
    if (prim_energy_level < 0 || prim_energy_level > 15)
        throw core::ValueError("Primary energy level shall be in [0..15]");
    if (alt_energy_level < 0 || alt_energy_level > 15)
        throw core::ValueError("Alternate energy level shall be in [0..15]");
    set("ENERGY_LV_PRESET_1", prim_energy_level + 256 * alt_energy_level);
}

void RiZE::set_inputs(int polarities, int buffers) {
    if (polarities < 0 || polarities > 63) throw core::ValueError("Unexpected value for polarity parameter");
    if (buffers < 0 || buffers > 63) throw core::ValueError("Unexpected value for buffer parameter");
    set("INPUTS_CONF", 256 * buffers + polarities);
}

void RiZE::set_glitch_filter(int value) {
    if (value < 0 || value > 255) throw core::ValueError("Glitch filter time is out of range");
    set("GLITCH_FILTER", value);
}

void RiZE::set_sync_shift(int /*slave*/, long time_shift) {
    if (time_shift < 0 || time_shift > 65535) throw core::ValueError("Sync shift shall be in [0..65535]");
    set("SYNC_DELAY", time_shift);
}

void RiZE::set_trigger_delay(long /*delay*/) { no_register("set_trigger_delay"); }

void RiZE::set_output(const std::string& polarity, const std::string& buffer, const std::string& mode) {
    lookup(polarity_values, polarity, "Unexpected value for polarity parameter");
    lookup(buffer_values, buffer, "Unexpected value for buffer parameter");
    lookup(output_mode_values, mode, "Unexpected value for mode selection parameter");
    no_register("set_output");
}

void RiZE::set_io7(const std::string& polarity, const std::string& mode) {
    lookup(polarity_values, polarity, "Unexpected value for polarity parameter");
    lookup(io7_mode_values, mode, "Unexpected value for mode selection parameter");
    no_register("set_io7");
}

}  // namespace devices::rize_device
