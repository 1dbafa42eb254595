#include "devices/tube_device.h"

#include <cmath>

#include "core/errors.h"
#include "devices/setter_values.h"

namespace devices {

void TubeDevice::write_energy_table(const std::vector<long>& table) {
    if (table.size() != static_cast<std::size_t>(energy_size)) throw core::ValueError("table length error");
    write_registers(energy_base_addr, table);
}

void TubeDevice::set_voltage(double voltage) {
    const double tenths = std::round(voltage * 10);
    if (!(tenths >= 0 && tenths <= 65535)) throw core::ValueError("Unexpected value for voltage parameter");
    set("TARGET_VOLT.", static_cast<long>(tenths));
}

void TubeDevice::set_fan(const std::string& mode, int level) {
    if (level > 100) throw core::ValueError("Level parameter > 100%");
    if (level < 0) throw core::ValueError("Unexpected value for level parameter");
    const int mode_value = lookup(fan_mode_values, mode, "Unexpected value for mode parameter");
    set("FAN_SETTINGS", 256 * mode_value + level);
}

}  // namespace devices
