// What the flash-tube controllers (Ri-ZE 2.x and 1.x, Morvane) share on top
// of the common driver: the energy table, the tube counter, the charge
// voltage, the fan, the reset on failure, and the setters whose checks are
// the same on every tube kind. A setter whose register the kind's map lacks
// checks its arguments, then refuses with "<setter> has no register on the
// <kind>" and sends nothing.
#pragma once
#include <optional>
#include <string>
#include <utility>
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
    // 0..247, else "Modbus address shall be in [0..247]"; MODBUS ADD PRESET.
    void set_modbus_addr(int address);
    // MODE = flash + 16·boost + 64·simmer; the extra-mode bits become 0.
    void set_mode(const std::string& flash_mode = "ftime", const std::string& boost_mode = "ON",
                  const std::string& simmer_mode = "with_relax");
    // One write of two words at MISS_FLASH_W: the weight, then the threshold.
    void set_health_params(long missed_flash_weight, long health_treshold);
    void set_glitch_filter(int value = 10);  // GLITCH_FILTER, µs, 0..255

protected:
    [[noreturn]] void no_register(const std::string& setter) const;
    // Writes `value` to `reg` when the map has it, else refuses for `setter`.
    void set_or_refuse(const std::string& setter, const std::string& reg, long value);
    // Checked packings shared by the setters of several kinds.
    static long energy_levels_value(int prim_energy_level, int alt_energy_level, int highest);
    static long inputs_value(int polarities, int buffers);  // 256·buffers + polarities
    // polarity + 2·mode + 32·buffer, modes from `modes` (set_io5, set_io6, set_output).
    static long io_value(const std::string& polarity, const std::string& buffer, const std::string& mode,
                         const std::vector<std::pair<std::string, int>>& modes);
    static long io7_value(const std::string& polarity, const std::string& mode);  // polarity + 2·mode
};

}  // namespace devices
