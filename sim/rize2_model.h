// A Ri-ZE 2.x as its firmware behaves on the bus: the common firmware core,
// a second processor (HT) reached through the first one (BT) and its
// bootloader relay, the flash-time and energy tables, a flash tube fed by a
// charger of finite power, the link-fault commands of the factory and the
// Ri-ZE 2.x supervision values.
#pragma once
#include <optional>

#include "sim/firmware_core.h"
#include "sim/ht_processor.h"
#include "sim/tube_model.h"

namespace sim {

class RiZE2Model : public FirmwareCore {
public:
    RiZE2Model(const KindProfile& profile, const ModelConfig& config, std::optional<NonVolatile> memory);

    HtState ht_state() const override { return ht_.state(Clock::now()); }

private:
    // Supervision (rize2_supervision.cpp)
    std::vector<std::uint16_t> supervision(Clock::time_point now) override;
    std::uint16_t error_flags(Clock::time_point now) const override;
    bool ready(Clock::time_point now) const override;
    std::uint16_t config_errors() const;
    std::uint16_t status_word(Clock::time_point now) const;
    void put_identity(std::vector<std::uint16_t>& block, Clock::time_point now) const;
    void put_levels(std::vector<std::uint16_t>& block) const;
    double bank_voltage(Clock::time_point now) const;
    double target_voltage() const { return setting("TARGET_VOLT.") / 10.0; }

    // Commands and flashes (rize2_model.cpp)
    bool kind_command(const std::string& name, std::uint16_t value, Outcome& outcome) override;
    bool ht_command(const std::string& name, Outcome& outcome);
    void relay_record(Processor processor, std::span<const std::uint16_t> words, Outcome& outcome) override;
    void on_restart(Clock::time_point now) override;
    void flash(Clock::time_point now) override;
    // Flash time of this flash by the flash mode of MODE, in µs.
    double flash_time(double voltage) const;
    // Energy table entry `field` (0 energy, 1 start, 2 min, 3 max flash time) of `level`.
    std::uint16_t energy_entry(int level, int field) const;
    int primary_level() const { return setting("ENERGY_LV_PRESET_1") & 0x0F; }

    HtProcessor ht_;
    std::uint16_t int_com_errors_ = 0;
    bool flash_line_forced_ = false;  // FLASH_N held: flashes do not fire
    std::optional<TubeFlash> last_flash_;
    double last_power_ = 0;  // W, mean over the last flash interval
    std::uint32_t tube_base_ = 0;  // total flashes when the tube was last replaced
    std::uint32_t tube_replacements_ = 0;
};

}  // namespace sim
