// The Ri-ZE 1.x flash-tube controller driver: its map (rize1_map.h), its
// inputs and outputs, and the setters of this generation. Same class name
// as the 2.x driver, in this module's own namespace.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/rize_base.h"

namespace devices::rize_device_1x {

using devices::BT_HEX_LINE_ADDR;
using devices::HT_HEX_LINE_ADDR;
using devices::PROG_BAUDRATE;

class RiZE : public RiZEBase {
public:
    explicit RiZE(trov_modbus::Modbus* modbus_link = nullptr, int modbus_addr = 1,
                  std::optional<long> f_key = std::nullopt);

    // 1..16: the number selected by inputs 1 to 4, an input at 0 counting as a 1 bit.
    int get_config_inputs();
    // The "binary" form: IO_STATE AND 127.
    int get_io_state();
    // The "dict" form, from bits 0 to 6 in this order: IN1..IN4 ("low",
    // "high"), IN5 ("released", "activated"), IN6 ("low", "high"), OUT7
    // ("open", "closed"); one read.
    std::vector<std::pair<std::string, std::string>> get_io_state_dict();
    // The map's tube counter, TUBE_COUNT (32 bits).
    std::uint64_t get_lamp_count() { return get("TUBE_COUNT"); }

    // Setters: every argument is checked first (core::ValueError with the
    // setter's message, nothing sent), then exactly one write. set_voltage,
    // set_fan, set_modbus_addr and set_reset_on_failure come from the tube family.
    void set_mode(const std::string& mode = "ftime");           // MODE = the mode number
    void set_ftime(long ftime) { set("FTIME_PRESET", ftime); }  // µs
    // One write of two words at MISS_FLASH_W: the weight, then the threshold.
    void set_health_param(long missed_flash_weight, long health_treshold);
    void set_energy_levels(int prim_energy_level, int alt_energy_level = 0);  // ENERGY_LV_PRESET, [0..16]
    void set_trigger_delay(long delay) { set("TRIG_DELAY", delay); }          // µs
    // SYNC_SHIFT, a signed word: -32768..32767 written as its two's
    // complement; `slave` is not used.
    void set_sync_shift(int slave, long time_shift);
    void set_sync_pulse_time(long duration) { set("SYNC_PULSE_WIDTH", duration); }
    // IO5_CONF / IO6_CONF = polarity + 2·mode + 32·buffer; IO7_CONF = polarity + 2·mode.
    void set_io5(const std::string& polarity = "high", const std::string& buffer = "schmitt",
                 const std::string& mode = "not_used");
    void set_io6(const std::string& polarity = "high", const std::string& buffer = "schmitt",
                 const std::string& mode = "not_used");
    void set_io7(const std::string& polarity = "high", const std::string& mode = "not_used");

    // Not on this generation (its counterpart is set_health_param; no glitch filter).
    void set_health_params(long, long) = delete;
    void set_glitch_filter(int) = delete;
};

}  // namespace devices::rize_device_1x
