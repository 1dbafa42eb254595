// Supervision values of the Ri-ZE 2.x: computed when read, from the
// settings, the tables, the tube and its charger, and both processors.
#include <algorithm>
#include <cmath>

#include "sim/rize2_model.h"

namespace sim {

namespace {

using Seconds = std::chrono::duration<double>;

// Charger power passed to charge, which refills the bank after each flash.
constexpr double charger_power = 150;     // W
// Ready at 98 % of the target and fully charged at 99.5 %: with a 400.0 V target, that is 392 V
// and 398 V.
constexpr double ready_fraction = 0.98;   // of the target voltage
constexpr double charged_fraction = 0.995;
// Both Vcc readings show this value while their processor is powered.
constexpr double supply_voltage = 3.3;    // V, each processor's Vcc
constexpr double rpm_per_percent = 40;
// Reset source reported for an HT that is not off.
constexpr std::uint16_t ht_power_on = 1;

// Truncated to whole millivolts and held within 0..65535, whereas tenths and hundredths round.
std::uint16_t millivolts(double volts) { return static_cast<std::uint16_t>(std::clamp(volts * 1000, 0.0, 65535.0)); }
std::uint16_t tenths(double value) { return static_cast<std::uint16_t>(std::clamp(std::round(value * 10), 0.0, 65535.0)); }
std::uint16_t hundredths(double value) {
    return static_cast<std::uint16_t>(std::clamp(std::round(value * 100), 0.0, 65535.0));
}

}  // namespace

// Before any flash, the bank sits at its target. After one, it charges from that flash's
// post-flash voltage toward the target over the time since. The target comes from TARGET_VOLT. in
// tenths of a volt.
double RiZE2Model::bank_voltage(Clock::time_point now) const {
    if (!last_flash_) return target_voltage();
    return charge(setting("STORE_CAPACITY"), last_flash_->post_voltage, target_voltage(), charger_power,
                  Seconds(now - last_flash_at_).count());
}

std::uint16_t RiZE2Model::config_errors() const {
    std::uint16_t errors = 0;
    // The input window is empty when VIN_MIN is not below VIN_MAX.
    if (setting("VIN_MIN") >= setting("VIN_MAX")) errors |= map_.flag_mask("CONFIG_ERRORS", "Op. param error");
    if (setting("TARGET_VOLT.") == 0) errors |= map_.flag_mask("CONFIG_ERRORS", "Settings error");
    // A level whose flash-time limits do not hold its start time cannot be regulated.
    for (int level = 0; level < 16; ++level) {
        const auto start = energy_entry(level, 1), shortest = energy_entry(level, 2), longest = energy_entry(level, 3);
        // Levels with zero energy are skipped. One bad level is enough to set the bit, so the loop
        // stops there: a start of 50 with limits 60..200 is an error.
        if (energy_entry(level, 0) != 0 && (shortest > longest || start < shortest || start > longest)) {
            errors |= map_.flag_mask("CONFIG_ERRORS", "Energy table error");
            break;
        }
    }
    return errors;
}

std::uint16_t RiZE2Model::error_flags(Clock::time_point now) const {
    // Starts from the errors that flashes latched, then adds the conditions that hold right now.
    std::uint16_t flags = latched_errors_;
    // Volts from input_voltage are scaled to millivolts before being compared with VIN_MIN and
    // VIN_MAX.
    const double vin = input_voltage(now) * 1000;
    if (vin < setting("VIN_MIN") || vin > setting("VIN_MAX")) flags |= map_.flag_mask("ERROR_FLAGS", "Vin out of range");
    // Low byte of POWER_LIMITS; 0 turns the overtemperature check off.
    const int threshold = setting("POWER_LIMITS") & 0xFF;
    if (threshold > 0 && temperature(now) > threshold) flags |= map_.flag_mask("ERROR_FLAGS", "Overtemp");
    if (config_errors()) flags |= map_.flag_mask("ERROR_FLAGS", "Config error");
    if (int_com_errors_) flags |= map_.flag_mask("ERROR_FLAGS", "Internal error");
    return flags;
}

bool RiZE2Model::ready(Clock::time_point now) const {
    // forced_ready_ overrides every other condition.
    if (forced_ready_) return true;
    return !config_errors() && initialized_ && failures_ == 0 && ht_.state(now) == HtProcessor::State::application &&
           bank_voltage(now) >= ready_fraction * target_voltage();
}

std::uint16_t RiZE2Model::status_word(Clock::time_point now) const {
    auto flag = [&](const char* label, bool on) { return on ? map_.flag_mask("STATUS", label) : 0; };
    // Fully charged also needs HT to be running its application, as HT_VOLTAGE does.
    const bool charged = ht_.state(now) == HtProcessor::State::application &&
                         bank_voltage(now) >= charged_fraction * target_voltage();
    return static_cast<std::uint16_t>(common_status(now, config_errors()) | flag("HT started", ht_.running(now)) |
                                      flag("Fully charged", charged));
}

void RiZE2Model::put_identity(std::vector<std::uint16_t>& block, Clock::time_point now) const {
    const int base = map_.supervision_base();
    auto put = [&](std::string_view name, std::uint64_t value) { map_.put(block, base, name, value); };
    std::uint16_t bt_id = profile_.app_sw_id;
    // In the bootloader, BT reports a configured revision as 2 << 10 | revision (revision 3 gives
    // 0x0803), or else the profile's bootloader id.
    if (bootloader_)
        bt_id = config_.bt_boot_revision ? static_cast<std::uint16_t>(2 << 10 | *config_.bt_boot_revision)
                                         : profile_.boot_sw_id;
    put("BT_SW_ID", bt_id);
    const auto ht = ht_.state(now);
    // An old BT bootloader cannot ask HT who it is.
    const bool blind = bootloader_ && config_.bt_boot_revision && *config_.bt_boot_revision == 3;
    std::uint16_t ht_id = 0;
    if (ht == HtProcessor::State::application) ht_id = profile_.ht_app_sw_id;
    if (ht == HtProcessor::State::bootloader) ht_id = profile_.ht_boot_sw_id;
    put("HT_SW_ID", blind ? 0 : ht_id);
    std::uint16_t ht_status = 0;
    if (ht != HtProcessor::State::off) ht_status |= map_.flag_mask("HT_STATUS", "Initialized");
    if (ht == HtProcessor::State::bootloader) ht_status |= map_.flag_mask("HT_STATUS", "Bootloader");
    put("HT_STATUS", ht_status);
    put("BT_RST_SRC", reset_source_);
    // Reads 0 while HT is off.
    put("HT_RST_SRC", ht == HtProcessor::State::off ? 0 : ht_power_on);
    put("MODBUS_ADDRESS", static_cast<std::uint64_t>(address_));
}

// The four preset levels, with their energy and start flash time from the energy table.
void RiZE2Model::put_levels(std::vector<std::uint16_t>& block) const {
    const int base = map_.supervision_base();
    std::uint64_t levels = 0, ftimes = 0, energies = 0;
    for (int i = 0; i < 4; ++i) {
        // Keeps the low five bits of each preset; energy_entry clamps the level to 0..15 for the
        // table lookups.
        const int level = setting("ENERGY_LV_PRESET_" + std::to_string(i + 1)) & 0x1F;
        // Preset 1 lands in the lowest byte and the lowest word: presets 2 and 5 give levels
        // 0x0502.
        levels |= std::uint64_t(level) << (8 * i);
        ftimes |= std::uint64_t(energy_entry(level, 1)) << (16 * i);
        energies |= std::uint64_t(energy_entry(level, 0)) << (16 * i);
    }
    map_.put(block, base, "ENERGY_LEVELS", levels);
    map_.put(block, base, "FTIME[0:3]", ftimes);
    map_.put(block, base, "ENERGY[0:3]", energies);
    map_.put(block, base, "TARGET_ENERGY", energy_entry(primary_level(), 0));
}

std::vector<std::uint16_t> RiZE2Model::supervision(Clock::time_point now) {
    const int base = map_.supervision_base();
    // Zero-filled, so any register not written below reads 0.
    std::vector<std::uint16_t> block(static_cast<std::size_t>(map_.supervision_size()), 0);
    auto put = [&](std::string_view name, std::uint64_t value) { map_.put(block, base, name, value); };
    put("STATUS", status_word(now));
    put_identity(block, now);
    // BT's bootloader answers with status and identity only; the rest stays 0.
    if (bootloader_) return block;

    put_common(block, now);
    put("CONFIG_ERRORS", config_errors());
    put("INT_COM_ERRORS", int_com_errors_);
    // Output 1 shows readiness only when bits 1..3 of OUTPUTS_CONF hold 5, as they do in 0x000A.
    const bool output1_ready = (setting("OUTPUTS_CONF") >> 1 & 7) == 5;
    put("IO_STATE", output1_ready && ready(now) ? map_.flag_mask("IO_STATE", "Output 1") : 0);
    put("BT_VCC_VOLTAGE", millivolts(supply_voltage));
    put("HT_VCC_VOLTAGE", ht_.running(now) ? millivolts(supply_voltage) : 0);
    put("HT_VOLTAGE", ht_.state(now) == HtProcessor::State::application ? tenths(bank_voltage(now)) : 0);
    // Flash values stay 0 until the first flash after a restart.
    if (last_flash_) {
        // Post-flash voltage goes in the high word and pre-flash in the low, both in tenths.
        put("FLASH_VOLTAGES", std::uint64_t{tenths(last_flash_->post_voltage)} << 16 | tenths(last_flash_->pre_voltage));
        put("FLASH_ENERGY", hundredths(last_flash_->energy));
        put("FLASH_POWER", hundredths(last_power_));
    }
    const int fan_level = setting("FAN_SETTINGS") & 0xFF;
    put("FAN_MOD", static_cast<std::uint64_t>(fan_level));
    // Fan speed follows the fan level at 40 rpm per percent, so 50 reads 2000.
    put("FAN_SPEED", static_cast<std::uint64_t>(std::lround(fan_level * rpm_per_percent)));
    const std::uint32_t total = flashes_before_ + flash_count_;
    // min keeps the count from wrapping below zero when the base exceeds the total.
    put("TUBE_COUNT", total - std::min(total, tube_base_));
    put("TUBE_REPLACE", tube_replacements_);
    put_levels(block);
    put("BT_HW_REV", setting("HW_REV"));
    // Both hardware revisions come from the single HW_REV setting.
    put("HT_HW_REV", setting("HW_REV"));
    return block;
}

}  // namespace sim
