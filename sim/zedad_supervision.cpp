// Supervision values of the Ze-DAD: computed when read, from the settings,
// the flash model and slow drifts, so that a refresh sees a live device.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/zedad_model.h"

namespace sim {

namespace {

using Seconds = std::chrono::duration<double>;

constexpr double ambient = 27.0;          // °C
constexpr double nominal_input = 24.0;    // V
constexpr double charger_tau = 0.02;      // s
constexpr double cooling_tau = 300.0;     // s
constexpr double ready_fraction = 0.95;   // of the target voltage

std::uint16_t millivolts(double volts) { return static_cast<std::uint16_t>(std::clamp(volts * 1000, 0.0, 65535.0)); }
std::uint16_t hundredths(double value) { return static_cast<std::uint16_t>(std::clamp(value * 100, 0.0, 65535.0)); }
std::uint8_t signed_byte(double celsius) {
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(std::lround(celsius), -128L, 127L)));
}

double slow_wave(double seconds, double period) { return std::sin(2 * std::numbers::pi * seconds / period); }

}  // namespace

double ZeDadModel::temperature(Clock::time_point now) const {
    double t = Seconds(now - powered_at_).count();
    double heat = heat_ * std::exp(-Seconds(now - last_flash_at_).count() / cooling_tau);
    return ambient + 1.5 * slow_wave(t, 600) + heat;
}

double ZeDadModel::input_voltage(Clock::time_point now) const {
    double t = Seconds(now - powered_at_).count();
    double noise = std::uniform_real_distribution<double>(-0.01, 0.01)(noise_);
    return nominal_input + 0.05 * slow_wave(t, 120) + noise;
}

double ZeDadModel::capacitor_voltage(Clock::time_point now) const {
    double target = setting("TARGET_VOLT.") / 1000.0;
    if (!last_flash_) return target;
    return recharge(last_flash_->post_voltage, target, Seconds(now - last_flash_at_).count(), charger_tau);
}

std::uint16_t ZeDadModel::config_errors() const {
    std::uint16_t errors = 0;
    if (setting("VIN_MIN") >= setting("VIN_MAX")) errors |= map_.flag_mask("CONFIG_ERRORS", "Op. param. error");
    if (setting("TARGET_VOLT.") == 0) errors |= map_.flag_mask("CONFIG_ERRORS", "Settings error");
    return errors;
}

std::uint16_t ZeDadModel::error_flags(Clock::time_point now) const {
    std::uint16_t flags = latched_errors_;
    double vin = input_voltage(now) * 1000;
    if (vin < setting("VIN_MIN") || vin > setting("VIN_MAX")) flags |= map_.flag_mask("ERROR_FLAGS", "Vin out of range");
    int threshold = setting("POWER_LIMITS") & 0xFF;
    if (threshold > 0 && temperature(now) > threshold) flags |= map_.flag_mask("ERROR_FLAGS", "Overtemp");
    if (config_errors()) flags |= map_.flag_mask("ERROR_FLAGS", "Config error");
    return flags;
}

bool ZeDadModel::ready(Clock::time_point now) const {
    if (forced_ready_) return true;
    double target = setting("TARGET_VOLT.") / 1000.0;
    return !config_errors() && initialized_ && failures_ == 0 && capacitor_voltage(now) >= ready_fraction * target;
}

std::uint16_t ZeDadModel::status_word(Clock::time_point now) const {
    auto flag = [&](const char* label, bool on) { return on ? map_.flag_mask("STATUS", label) : 0; };
    return static_cast<std::uint16_t>(
        flag("Configured", !config_errors()) | flag("Initialized", initialized_) | flag("Ready", ready(now)) |
        flag("Com error", com_errors_ != 0) | flag("Error", error_flags(now) != 0) | flag("Failure", failures_ != 0) |
        flag("Force ready", forced_ready_) | flag("Bootloader", bootloader_) | flag("Factory access", unlocked_));
}

std::vector<std::uint16_t> ZeDadModel::supervision(Clock::time_point now) {
    const int base = map_.supervision_base();
    std::vector<std::uint16_t> block(static_cast<std::size_t>(map_.supervision_size()), 0);
    auto put = [&](std::string_view name, std::uint64_t value) { map_.put(block, base, name, value); };
    put("STATUS", status_word(now));
    put("SW_ID", bootloader_ ? profile_.boot_sw_id : profile_.app_sw_id);
    put("RST_SRC", reset_source_);
    put("MODBUS_ADDRESS", static_cast<std::uint64_t>(address_));
    if (bootloader_) return block;

    double temp = temperature(now);
    min_temp_ = std::min(min_temp_, temp);
    max_temp_ = std::max(max_temp_, temp);
    double vin = input_voltage(now);
    put("ERROR_FLAGS", error_flags(now));
    put("FAILURE_FLAGS", failures_);
    put("COM_ERRORS", com_errors_);
    put("CONFIG_ERRORS", config_errors());
    bool output1_ready = (setting("OUTPUTS_CONF") >> 1 & 7) == 5;
    put("IO_STATE", output1_ready && ready(now) ? map_.flag_mask("IO_STATE", "Output 1") : 0);
    put("CPU_ID", profile_.cpu_id);
    put("INPUT_VOLTAGE", millivolts(vin));
    put("MIN_INPUT_VOLT", millivolts(nominal_input - 0.08));
    put("TEMPERATURE", signed_byte(temp));
    put("CAPACITOR_VOLTAGE", millivolts(capacitor_voltage(now)));
    put("MIN_TEMP", signed_byte(min_temp_));
    put("MAX_TEMP", signed_byte(max_temp_));
    if (last_flash_) {
        put("FLASH_ENERGY", hundredths(last_flash_->energy));
        put("PRE_VOLTAGE", millivolts(last_flash_->pre_voltage));
        put("POST_VOLTAGE", millivolts(last_flash_->post_voltage));
        put("FLASH_POWER", hundredths(last_flash_->power));
    }
    put("FLASH_ERR_COUNT", flash_errors_);
    auto minutes = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::minutes>(now - powered_at_).count());
    put("START_COUNT", start_count_);
    put("TIME_COUNT", minutes);
    put("TOT_TIME_CNT", time_before_ + minutes);
    put("FLASH_COUNT", flash_count_);
    put("TOT_FLASH_CNT", flashes_before_ + flash_count_);
    put("NVM_CORR_COUNT", nvm_corrupt_);
    put("NVM_RESET_COUNT", nvm_resets_);
    put("FTIME_MAX[0]", ftime_max_);
    put("MEAN_FREQUENCY[0]", static_cast<std::uint64_t>(std::lround(mean_frequency_)));
    put("FREQUENCY_MAX[0]", static_cast<std::uint64_t>(std::lround(max_frequency_)));
    put("MEAN_ENERGY", hundredths(mean_energy_));
    put("NOT_READY_COUNT", not_ready_count_);
    put("FIRST_EMPTY_AREA", static_cast<std::uint64_t>(saved_.counters.first_empty()));
    return block;
}

}  // namespace sim
