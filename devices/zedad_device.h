// The Ze-DAD LED flash controller driver.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/device.h"
#include "devices/value_tables.h"

namespace devices {

class ZeDAD : public Device {
public:
    explicit ZeDAD(trov_modbus::Modbus* modbus_link = nullptr, int modbus_addr = 1,
                   std::optional<long> f_key = std::nullopt);

    // Exactly current_size (36) words, else "table length error"; one write at current_base_addr.
    void write_current_table(const std::vector<long>& table);

    // 1..16: the number selected by inputs 1 to 4, an input at 0 counting as a 1 bit.
    int get_config_inputs();
    // The "binary" form: IO_STATE AND 127.
    int get_io_state();
    // The "dict" form: IN1..IN6 (bits 0..5), OUT7 and OUT8 (bits 14 and 15,
    // where IO_STATE keeps outputs 7 and 8), each "low" or "high"; one read.
    std::vector<std::pair<std::string, std::string>> get_io_state_dict();

    // Setters: checks, then one single-register write.
    void set_modbus_addr(int address);                     // MODBUS ADD PRESET (48)
    void set_inputs(int polarities = 0, int buffers = 0);  // INPUTS_CONF (62)
    void set_voltage(double voltage) override;             // TARGET_VOLT. (16), millivolts
    void set_ftime(long ftime);                            // FTIME[0] (20)
    void set_reset_on_failure(long delay);                 // RESET_ON_FAIL (40), tenths of s
    void set_sync_shift(int slave, long time_shift);       // SYNC_DELAY (50)
    void set_sync_pulse_time(long duration);               // SYNC_PULSE_WIDTH (51)
    // No Ze-DAD register takes these values: checked, then refused with core::ValueError.
    void set_mode(const std::string& mode = "ftime");
    void set_energy_levels(int prim_energy_level, int alt_energy_level = 0);
    void set_output(const std::string& polarity = "high", const std::string& buffer = "schmitt",
                    const std::string& mode = "not_used");
    void set_io7(const std::string& polarity = "high", const std::string& mode = "not_used");

    // Value tables of the map's register parts.
    static const ValueDict& input_dict_1() { return devices::input_dict_1(); }
    static const ValueDict& input_dict_2() { return devices::input_dict_2(); }
    static const ValueDict& input_polarity_dict() { return devices::input_polarity_dict(); }
    static const ValueDict& input_12V_buffer_dict() { return devices::input_12V_buffer_dict(); }
    static const ValueDict& input_5V_buffer_dict() { return devices::input_5V_buffer_dict(); }
};

}  // namespace devices
