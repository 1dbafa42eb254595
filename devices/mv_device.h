// The Morvane flash-tube controller driver: one processor, an energy table
// and no flash-time table, its map in mv_map.h. Setters whose register this
// map lacks check their arguments, then refuse with "<setter> has no
// register on the Morvane" and send nothing.
#pragma once
#include <optional>
#include <string>

#include "devices/tube_device.h"

namespace devices {

class MV : public TubeDevice {
public:
    explicit MV(trov_modbus::Modbus* modbus_link = nullptr, int modbus_addr = 1,
                std::optional<long> f_key = std::nullopt);

    // set_voltage, set_mode, set_health_params, set_reset_on_failure,
    // set_glitch_filter and set_modbus_addr (MODBUS ADD PRESET, 17) write
    // their register, from the tube family; set_fan refuses (no fan setting).
    // Checked as on the Ri-ZE 2.x, then refused:
    void set_energy_levels(int prim_energy_level, int alt_energy_level = 0);
    void set_trigger_delay(long delay);
    void set_sync_shift(int slave, long time_shift);
    void set_sync_pulse_time(long duration);
    void set_inputs(int polarities = 0, int buffers = 0);
    void set_outputs(long value = 0);
    void set_triggers(long value = 0);
    void set_output(const std::string& polarity = "high", const std::string& buffer = "schmitt",
                    const std::string& mode = "not_used");
    void set_io7(const std::string& polarity = "high", const std::string& mode = "not_used");
};

}  // namespace devices
