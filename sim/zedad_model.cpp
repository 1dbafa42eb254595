/*
 * Flash handling of the simulated Ze-DAD. A flash is refused and latched as an error unless the
 * device is ready. Otherwise it runs the flash model with the current settings and capacitor
 * voltage, heats the device, and updates the running energy and frequency statistics that
 * supervision reports.
 */
#include "sim/zedad_model.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

using Seconds = std::chrono::duration<double>;

// Degrees added per joule of flash energy: a 10 J flash raises the temperature by 0.5 °C through
// add_heat.
constexpr double heating_per_joule = 0.05;  // °C

}  // namespace

ZeDadModel::ZeDadModel(const KindProfile& profile, const ModelConfig& config, std::optional<NonVolatile> memory)
    : FirmwareCore(profile, config, std::move(memory)) {
    power_on();
}

// Forgetting the last flash makes the capacitor read as fully charged and makes the next flash
// leave the frequency statistics unchanged.
void ZeDadModel::on_restart(Clock::time_point) { last_flash_.reset(); }

void ZeDadModel::flash(Clock::time_point now) {
    if (!ready(now)) {
        latched_errors_ |= map_.flag_mask("ERROR_FLAGS", "Was not ready");
        ++not_ready_count_;
        return;
    }
    double interval = last_flash_ ? Seconds(now - last_flash_at_).count() : 0.0;
    auto result =
        flash_once(setting("STORE_CAPACITY"), capacitor_voltage(now), setting("LED_CURRENT[0]"), setting("FTIME[0]"));
    add_heat(heating_per_joule * result.energy, now);
    if (result.starved) {
        ++flash_errors_;
        latched_errors_ |= map_.flag_mask("ERROR_FLAGS", "Flash error");
    }
    ++flash_count_;
    // This is a plain average over the first 16 flashes; after that, each flash moves the mean
    // 1/16 of the way. With a mean of 2.0 J, a 20th flash at 3.6 J gives 2.1 J.
    mean_energy_ += (result.energy - mean_energy_) / std::min<double>(flash_count_, 16);
    ftime_max_ = std::max(ftime_max_, setting("FTIME[0]"));
    if (interval > 0) {
        double frequency = 1.0 / interval;
        mean_frequency_ += (frequency - mean_frequency_) / std::min<double>(flash_count_, 16);
        max_frequency_ = std::max(max_frequency_, frequency);
    }
    last_flash_ = result;
    last_flash_at_ = now;
}

}  // namespace sim
