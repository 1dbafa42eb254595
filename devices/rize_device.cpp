/*
 * Ri-ZE 2.x driver built on rize2_kind(). Each setter checks its arguments and then writes the
 * register of this generation's map. Setters with no register here still run the shared checks
 * before no_register refuses them.
 */
#include "devices/rize_device.h"

#include "core/errors.h"
#include "devices/rize_map.h"
#include "devices/setter_values.h"

namespace devices::rize_device {

RiZE::RiZE(trov_modbus::Modbus* modbus_link, int modbus_addr, std::optional<long> f_key)
    : RiZEBase(rize2_kind(), modbus_link, modbus_addr, f_key) {}

void RiZE::set_energy_levels(int prim_energy_level, int alt_energy_level) {
    set("ENERGY_LV_PRESET_1", energy_levels_value(prim_energy_level, alt_energy_level, 15));
}

void RiZE::set_inputs(int polarities, int buffers) { set("INPUTS_CONF", inputs_value(polarities, buffers)); }

void RiZE::set_sync_shift(int /*slave*/, long time_shift) {
    // The shift is unsigned here, unlike the 1.x driver's signed shift, so 0 to 65535 is written
    // unchanged.
    if (time_shift < 0 || time_shift > 65535) throw core::ValueError("Sync shift shall be in [0..65535]");
    set("SYNC_DELAY", time_shift);
}

void RiZE::set_trigger_delay(long /*delay*/) { no_register("set_trigger_delay"); }

void RiZE::set_output(const std::string& polarity, const std::string& buffer, const std::string& mode) {
    // The computed value is discarded. The call only makes bad arguments fail with their own
    // message before the refusal.
    io_value(polarity, buffer, mode, output_mode_values);
    no_register("set_output");
}

void RiZE::set_io7(const std::string& polarity, const std::string& mode) {
    io7_value(polarity, mode);
    no_register("set_io7");
}

}  // namespace devices::rize_device
