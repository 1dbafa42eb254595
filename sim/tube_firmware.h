// A flash-tube controller (Ri-ZE 2.x, Ri-ZE 1.x, Morvane) as its firmware
// behaves on the bus: the common firmware core, a flash tube fed by a
// charger of finite power, the energy table (and the flash-time table where
// the kind has one), and, on the two-processor kinds, a second processor
// (HT) reached through the first one (BT) and its bootloader relay. What
// differs between the kinds is read from their maps: a supervision value is
// produced where the map has its register, the energy is shown in the unit
// of the map's FLASH_ENERGY, and the identities sit where the map names them.
#pragma once
#include <optional>
#include <string>

#include "sim/firmware_core.h"
#include "sim/ht_processor.h"
#include "sim/tube_model.h"

namespace sim {

class TubeFirmware : public FirmwareCore {
public:
    TubeFirmware(const KindProfile& profile, const ModelConfig& config, std::optional<NonVolatile> memory);

    HtState ht_state() const override { return ht_.state(Clock::now()); }

private:
    // Supervision (tube_supervision.cpp)
    std::vector<std::uint16_t> supervision(Clock::time_point now) override;
    std::uint16_t error_flags(Clock::time_point now) const override;
    bool ready(Clock::time_point now) const override;
    // Faults of the settings and tables, as CONFIG_ERRORS labels.
    std::vector<const char*> config_problems() const;
    std::uint16_t config_errors() const;
    std::uint16_t status_word(Clock::time_point now) const;
    std::uint16_t io_state(Clock::time_point now) const;
    void put_identity(std::vector<std::uint16_t>& block, Clock::time_point now) const;
    void put_levels(std::vector<std::uint16_t>& block) const;
    void put_flash(std::vector<std::uint16_t>& block, Clock::time_point now) const;
    double bank_voltage(Clock::time_point now) const;
    double target_voltage() const { return setting("TARGET_VOLT.") / 10.0; }
    // The HT processor runs its application (always true on a one-processor kind).
    bool ht_in_application(Clock::time_point now) const;
    bool charged(Clock::time_point now) const;

    // Commands and flashes (tube_firmware.cpp)
    bool kind_command(const std::string& name, std::uint16_t value, Outcome& outcome) override;
    bool ht_command(const std::string& name, Outcome& outcome);
    void relay_record(Processor processor, std::span<const std::uint16_t> words, Outcome& outcome) override;
    void on_restart(Clock::time_point now) override;
    void flash(Clock::time_point now) override;
    // Flash time of this flash by the flash mode of MODE, in µs.
    double flash_time(double voltage) const;
    // Energy table entry `field` (0 energy, 1 start, 2 min, 3 max flash time) of `level`.
    std::uint16_t energy_entry(int level, int field) const;
    // The energy of `level` in joules; the table counts in FLASH_ENERGY's unit.
    double level_energy(int level) const { return energy_entry(level, 0) * energy_per_unit_; }
    int primary_level() const;

    // What the map offers, looked up once.
    bool has(std::string_view name) const { return map_.has(name); }
    std::uint16_t mask_or_zero(std::string_view reg, std::string_view label) const;
    void put_if(std::vector<std::uint16_t>& block, std::string_view name, std::uint64_t value) const;

    const bool two_processors_;
    const double energy_per_unit_;  // J per unit of FLASH_ENERGY: 0.01 or 1
    HtProcessor ht_;
    std::uint16_t int_com_errors_ = 0;
    bool flash_line_forced_ = false;  // FLASH_N held: flashes do not fire
    std::optional<TubeFlash> last_flash_;
    double last_ftime_ = 0;        // µs, of the last flash
    double last_power_ = 0;        // W, mean over the last flash interval
    std::uint32_t tube_base_ = 0;  // total flashes when the tube was last replaced
    std::uint32_t tube_replacements_ = 0;
};

}  // namespace sim
