// Supervision values of the Ze-DAD: computed when read, from the settings,
// the flash model and slow drifts, so that a refresh sees a live device.
#include <algorithm>
#include <cmath>

#include "sim/zedad_model.h"

namespace sim {

namespace {

using Seconds = std::chrono::duration<double>;

// Time constant passed to recharge when the capacitor voltage is derived from the time since the
// last flash.
constexpr double charger_tau = 0.02;     // s
constexpr double ready_fraction = 0.95;  // of the target voltage

// These convert to register words clamped to 0..65535. millivolts and hundredths truncate while
// tenths rounds to nearest, so 11.96 V gives 11960 mV and 120 tenths.
std::uint16_t millivolts(double volts) { return static_cast<std::uint16_t>(std::clamp(volts * 1000, 0.0, 65535.0)); }
std::uint16_t tenths(double value) {
    return static_cast<std::uint16_t>(std::clamp(std::round(value * 10), 0.0, 65535.0));
}
std::uint16_t hundredths(double value) { return static_cast<std::uint16_t>(std::clamp(value * 100, 0.0, 65535.0)); }

}  // namespace

double ZeDadModel::capacitor_voltage(Clock::time_point now) const {
    double target = setting("TARGET_VOLT.") / 1000.0;
    // With no flash since power-on or restart, the bank reads as full.
    if (!last_flash_) return target;
    return recharge(last_flash_->post_voltage, target, Seconds(now - last_flash_at_).count(), charger_tau);
}

std::uint16_t ZeDadModel::config_errors() const {
    std::uint16_t errors = 0;
    // The settings are compared as raw values, and a VIN_MIN equal to VIN_MAX already counts as an
    // error.
    if (setting("VIN_MIN") >= setting("VIN_MAX")) errors |= map_.flag_mask("CONFIG_ERRORS", "Op. param. error");
    if (setting("TARGET_VOLT.") == 0) errors |= map_.flag_mask("CONFIG_ERRORS", "Settings error");
    return errors;
}

std::uint16_t ZeDadModel::error_flags(Clock::time_point now) const {
    std::uint16_t flags = latched_errors_;
    // The input voltage is scaled by 1000 before it is compared with VIN_MIN and VIN_MAX.
    double vin = input_voltage(now) * 1000;
    if (vin < setting("VIN_MIN") || vin > setting("VIN_MAX"))
        flags |= map_.flag_mask("ERROR_FLAGS", "Vin out of range");
    // Only the low byte of POWER_LIMITS is the overtemperature threshold, and 0 turns the check
    // off; 0x1250 gives 80.
    int threshold = setting("POWER_LIMITS") & 0xFF;
    if (threshold > 0 && temperature(now) > threshold) flags |= map_.flag_mask("ERROR_FLAGS", "Overtemp");
    if (config_errors()) flags |= map_.flag_mask("ERROR_FLAGS", "Config error");
    return flags;
}

bool ZeDadModel::ready(Clock::time_point now) const {
    // A forced ready skips the configuration, initialization, failure and charge checks.
    if (forced_ready_) return true;
    double target = setting("TARGET_VOLT.") / 1000.0;
    return !config_errors() && initialized_ && failures_ == 0 && capacitor_voltage(now) >= ready_fraction * target;
}

std::vector<std::uint16_t> ZeDadModel::supervision(Clock::time_point now) {
    const int base = map_.supervision_base();
    // Every word starts at 0, so registers not written below, such as the flash values before any
    // flash, read as 0.
    std::vector<std::uint16_t> block(static_cast<std::size_t>(map_.supervision_size()), 0);
    auto put = [&](std::string_view name, std::uint64_t value) { map_.put(block, base, name, value); };
    put("STATUS", common_status(now, config_errors()));
    put("SW_ID", bootloader_ ? profile_.boot_sw_id : profile_.app_sw_id);
    put("RST_SRC", reset_source_);
    put("MODBUS_ADDRESS", static_cast<std::uint64_t>(address_));
    // In the bootloader only the status and identity words are filled.
    if (bootloader_) return block;

    put_common(block, now);
    put("CONFIG_ERRORS", config_errors());
    // Output 1 shows ready only when bits 1 to 3 of OUTPUTS_CONF hold 5, for example OUTPUTS_CONF
    // 10 (binary 1010).
    bool output1_ready = (setting("OUTPUTS_CONF") >> 1 & 7) == 5;
    put("IO_STATE", output1_ready && ready(now) ? map_.flag_mask("IO_STATE", "Output 1") : 0);
    put("CAPACITOR_VOLTAGE", millivolts(capacitor_voltage(now)));
    if (last_flash_) {
        // FLASH_VOLTAGES packs the post-flash voltage in the high word and the pre-flash voltage
        // in the low word: 11.2 V after and 12.0 V before give (112 << 16) | 120.
        put("FLASH_ENERGY", hundredths(last_flash_->energy));
        // The window shows these two words as FLASH_VOLTAGES, in tenths of a volt.
        put("FLASH_VOLTAGES",
            std::uint64_t{tenths(last_flash_->post_voltage)} << 16 | tenths(last_flash_->pre_voltage));
        put("FLASH_POWER", hundredths(last_flash_->power));
    }
    put("FTIME_MAX[0]", ftime_max_);
    // Frequencies are rounded to whole hertz before they are stored.
    put("MEAN_FREQUENCY[0]", static_cast<std::uint64_t>(std::lround(mean_frequency_)));
    put("FREQUENCY_MAX[0]", static_cast<std::uint64_t>(std::lround(max_frequency_)));
    put("MEAN_ENERGY", hundredths(mean_energy_));
    return block;
}

}  // namespace sim
