// What the flash-tube controllers (Ri-ZE 2.x and 1.x, Morvane) share on top
// of the common driver: the energy table, the tube counter, the charge
// voltage, the fan and the reset on failure.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "devices/device.h"

namespace devices {

class TubeDevice : public Device {
public:
    using Device::Device;

    // Exactly energy_size words, else "table length error" and nothing is
    // sent; one write at energy_base_addr. Neither unlocks nor saves.
    void write_energy_table(const std::vector<long>& table);
    void clear_flash_tube_count() { execute_cmd("CLR_TUBE_COUNT"); }
    // TARGET_VOLT. = 10·voltage rounded (tenths of a volt); a result outside
    // 0..65535 is a core::ValueError and nothing is sent.
    void set_voltage(double voltage) override;
    void set_reset_on_failure(long delay) { set("RESET_ON_FAIL", delay); }  // tenths of a second
    // Level checked first ("Level parameter > 100%"), then the mode; writes
    // FAN_SETTINGS = 256·mode + level.
    void set_fan(const std::string& mode = "temp_regulated", int level = 100);
};

}  // namespace devices
