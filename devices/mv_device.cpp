/*
 * Morvane driver, a TubeDevice built with the Morvane kind. For settings this map has no register
 * for, each setter with arguments first runs the shared value check, so bad arguments raise the
 * same errors as on other kinds. It then calls no_register, which refuses and sends nothing.
 * Setters whose check is shared with other kinds are inherited unchanged.
 */
#include "devices/mv_device.h"

#include "devices/mv_map.h"
#include "devices/setter_values.h"

namespace devices {

MV::MV(trov_modbus::Modbus* modbus_link, int modbus_addr, std::optional<long> f_key)
    : TubeDevice(mv_kind(), modbus_link, modbus_addr, f_key) {}

void MV::set_energy_levels(int prim_energy_level, int alt_energy_level) {
    // The check runs first on purpose: an invalid level is reported as such, and only valid ones
    // reach the refusal.
    energy_levels_value(prim_energy_level, alt_energy_level, 15);
    no_register("set_energy_levels");
}

// Nothing to validate here, so the call goes straight to the refusal.
void MV::set_trigger_delay(long /*delay*/) { no_register("set_trigger_delay"); }

void MV::set_sync_shift(int /*slave*/, long /*time_shift*/) { no_register("set_sync_shift"); }

void MV::set_sync_pulse_time(long /*duration*/) { no_register("set_sync_pulse_time"); }

void MV::set_inputs(int polarities, int buffers) {
    inputs_value(polarities, buffers);
    no_register("set_inputs");
}

void MV::set_outputs(long /*value*/) { no_register("set_outputs"); }

void MV::set_triggers(long /*value*/) { no_register("set_triggers"); }

void MV::set_output(const std::string& polarity, const std::string& buffer, const std::string& mode) {
    // output_mode_values is the mode set the output check accepts, as on other kinds.
    io_value(polarity, buffer, mode, output_mode_values);
    no_register("set_output");
}

void MV::set_io7(const std::string& polarity, const std::string& mode) {
    io7_value(polarity, mode);
    no_register("set_io7");
}

}  // namespace devices
