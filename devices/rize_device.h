// The Ri-ZE 2.x flash-tube controller driver: its map (rize_map.h) and the
// setters of this generation. The Ri-ZE 1.x driver has a class of the same
// name in its own module namespace.
#pragma once
#include <optional>
#include <string>

#include "devices/rize_base.h"
#include "devices/value_tables.h"

namespace devices::rize_device {

// Bus speed while programming, and the record registers of the two processors.
using devices::BT_HEX_LINE_ADDR;
using devices::HT_HEX_LINE_ADDR;
using devices::PROG_BAUDRATE;

class RiZE : public RiZEBase {
public:
    explicit RiZE(trov_modbus::Modbus* modbus_link = nullptr, int modbus_addr = 1,
                  std::optional<long> f_key = std::nullopt);

    // Setters: every argument is checked first (core::ValueError with the
    // setter's message, nothing sent), then exactly one write. set_mode,
    // set_fan, set_modbus_addr, set_health_params and set_glitch_filter come
    // from the tube family.
    void set_energy_levels(int prim_energy_level, int alt_energy_level = 0);  // ENERGY_LV_PRESET_1, [0..15]
    void set_inputs(int polarities = 0, int buffers = 0);                     // INPUTS_CONF
    void set_outputs(long value = 0) { set("OUTPUTS_CONF", value); }
    void set_triggers(long value = 0) { set("TRIGGERS_INPUT_SEL", value); }
    // SYNC_DELAY, µs, 0..65535; `slave` is not used.
    void set_sync_shift(int slave, long time_shift);
    void set_sync_pulse_time(long duration) { set("SYNC_PULSE_WIDTH", duration); }
    // No register of this generation takes these values: checked, then
    // refused with "<setter> has no register on the Ri-ZE 2.x".
    void set_trigger_delay(long delay);
    void set_output(const std::string& polarity = "high", const std::string& buffer = "schmitt",
                    const std::string& mode = "not_used");
    void set_io7(const std::string& polarity = "high", const std::string& mode = "not_used");

    // Value tables of the map's register parts.
    static const ValueDict& input_dict_1() { return devices::input_dict_1(); }
    static const ValueDict& alt_input_dict() { return devices::alt_input_dict(); }
    static const ValueDict& input_dict_2() { return devices::input_dict_2(); }
    static const ValueDict& input_polarity_dict() { return devices::input_polarity_dict(); }
    static const ValueDict& input_12V_buffer_dict() { return devices::input_12V_buffer_dict(); }
    static const ValueDict& input_5V_buffer_dict() { return devices::input_5V_buffer_dict(); }
};

}  // namespace devices::rize_device
