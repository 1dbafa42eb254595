// Supervision values of the tube kinds: computed when read, from the
// settings, the tables, the tube and its charger, and the processors. A
// value goes where the kind's map has its register.
#include <algorithm>
#include <cmath>

#include "sim/tube_firmware.h"

namespace sim {

namespace {

using Seconds = std::chrono::duration<double>;

// Charger power assumed between flashes; bank_voltage hands it to charge().
constexpr double charger_power = 150;    // W
// ready() needs the bank within 2 % of TARGET_VOLT., charged() within 0.5 %, so a bank can be
// ready before it counts as fully charged.
constexpr double ready_fraction = 0.98;  // of the target voltage
constexpr double charged_fraction = 0.995;
constexpr double supply_voltage = 3.3;  // V, each processor's Vcc
constexpr double rpm_per_percent = 40;
constexpr std::uint16_t ht_power_on = 1;

// Register values saturate at 0..65535 rather than wrap; millivolts truncates, while tenths and
// in_units round.
std::uint16_t millivolts(double volts) { return static_cast<std::uint16_t>(std::clamp(volts * 1000, 0.0, 65535.0)); }
std::uint16_t tenths(double value) {
    return static_cast<std::uint16_t>(std::clamp(std::round(value * 10), 0.0, 65535.0));
}
std::uint16_t in_units(double value, double unit) {
    return static_cast<std::uint16_t>(std::clamp(std::round(value / unit), 0.0, 65535.0));
}

}  // namespace

// Before any flash the bank is taken to be at its target. After one, it recharges from the flash's
// post voltage for the time since then; it is recomputed on each read, not stored.
double TubeFirmware::bank_voltage(Clock::time_point now) const {
    if (!last_flash_) return target_voltage();
    return charge(setting("STORE_CAPACITY"), last_flash_->post_voltage, target_voltage(), charger_power,
                  Seconds(now - last_flash_at_).count());
}

// On a two-processor kind, a bank with HT outside its application never counts as charged.
bool TubeFirmware::charged(Clock::time_point now) const {
    return ht_in_application(now) && bank_voltage(now) >= charged_fraction * target_voltage();
}

// Recomputed on every call, so error_flags, ready and status_word follow setting and table edits
// at once without a save or restart.
std::vector<const char*> TubeFirmware::config_problems() const {
    std::vector<const char*> problems;
    // VIN_MIN and VIN_MAX are only checked on maps that have VIN_MIN.
    if (has("VIN_MIN") && setting("VIN_MIN") >= setting("VIN_MAX")) problems.push_back("Op. param error");
    if (setting("TARGET_VOLT.") == 0) problems.push_back("Settings error");
    // A level whose flash-time limits do not hold its start time cannot be regulated.
    for (int level = 0; level < 16; ++level) {
        // A level with energy 0 is skipped; one bad level is enough, and the loop stops at the
        // first.
        const auto start = energy_entry(level, 1), shortest = energy_entry(level, 2), longest = energy_entry(level, 3);
        if (energy_entry(level, 0) != 0 && (shortest > longest || start < shortest || start > longest)) {
            problems.push_back("Energy table error");
            break;
        }
    }
    return problems;
}

std::uint16_t TubeFirmware::config_errors() const {
    std::uint16_t errors = 0;
    // Each problem label sets its CONFIG_ERRORS bit; a label the map lacks contributes 0 through
    // mask_or_zero.
    for (const char* label : config_problems()) errors |= mask_or_zero("CONFIG_ERRORS", label);
    return errors;
}

std::uint16_t TubeFirmware::error_flags(Clock::time_point now) const {
    std::uint16_t flags = latched_errors_;
    // Input voltage in mV, the unit the VIN_MIN/VIN_MAX settings are compared in.
    const double vin = input_voltage(now) * 1000;
    if (has("VIN_MIN") && (vin < setting("VIN_MIN") || vin > setting("VIN_MAX")))
        flags |= mask_or_zero("ERROR_FLAGS", "Vin out of range");
    // The overtemperature threshold: a byte of POWER_LIMITS, or a signed setting of its own.
    int threshold = 0;
    // When both registers exist, OVERTEMP_TH wins because it is read last. Its low byte is signed,
    // e.g. 0xF6 gives −10; any threshold of 0 or below disables the overtemperature flag.
    if (has("POWER_LIMITS")) threshold = setting("POWER_LIMITS") & 0xFF;
    if (has("OVERTEMP_TH")) threshold = static_cast<std::int8_t>(setting("OVERTEMP_TH") & 0xFF);
    if (threshold > 0 && temperature(now) > threshold) flags |= mask_or_zero("ERROR_FLAGS", "Overtemp");
    if (!config_problems().empty()) flags |= mask_or_zero("ERROR_FLAGS", "Config error");
    // Any bit in int_com_errors_ raises the one Internal error flag; HT_CLEAR is what zeroes it.
    if (int_com_errors_) flags |= mask_or_zero("ERROR_FLAGS", "Internal error");
    return flags;
}

// FORCE/HT_FORCE_READY overrides every condition, including an empty bank or a configuration
// problem.
bool TubeFirmware::ready(Clock::time_point now) const {
    if (forced_ready_) return true;
    return config_problems().empty() && initialized_ && failures_ == 0 && ht_in_application(now) &&
           bank_voltage(now) >= ready_fraction * target_voltage();
}

std::uint16_t TubeFirmware::status_word(Clock::time_point now) const {
    auto flag = [&](const char* label, bool on) { return on ? mask_or_zero("STATUS", label) : 0; };
    const bool ht_running = two_processors_ && ht_.running(now);
    // Passed to common_status as 0 when the configuration has no problems and 1 otherwise.
    const std::uint16_t configured = config_problems().empty() ? 0 : 1;
    return static_cast<std::uint16_t>(common_status(now, configured) | flag("HT started", ht_running) |
                                      flag("Fully charged", charged(now)));
}

std::uint16_t TubeFirmware::io_state(Clock::time_point now) const {
    auto flag = [&](const char* label, bool on) { return on ? mask_or_zero("IO_STATE", label) : 0; };
    // Output 1 shows ready only when bits 1..3 of OUTPUTS_CONF are 5, e.g. OUTPUTS_CONF = 0x0A.
    const bool output1_ready = has("OUTPUTS_CONF") && (setting("OUTPUTS_CONF") >> 1 & 7) == 5;
    return static_cast<std::uint16_t>(flag("Output 1", output1_ready && ready(now)) | flag("ALIVE", true) |
                                      flag("CHARGE", !charged(now)) | flag("DCDC_EN", true) |
                                      flag("DCDC_GOOD", charged(now)));
}

void TubeFirmware::put_identity(std::vector<std::uint16_t>& block, Clock::time_point now) const {
    std::uint16_t bt_id = profile_.app_sw_id;
    // In the bootloader, a configured BT boot revision r is reported as 2 << 10 | r, e.g. r = 3
    // gives 0x0803; otherwise the profile's boot id is used.
    if (bootloader_)
        bt_id = config_.bt_boot_revision ? static_cast<std::uint16_t>(2 << 10 | *config_.bt_boot_revision)
                                         : profile_.boot_sw_id;
    put_if(block, two_processors_ ? "BT_SW_ID" : "SW_ID", bt_id);
    put_if(block, two_processors_ ? "BT_RST_SRC" : "RST_SRC", reset_source_);
    put_if(block, "MODBUS_ADDRESS", static_cast<std::uint64_t>(address_));
    if (!two_processors_) return;
    const auto ht = ht_.state(now);
    // An old BT bootloader cannot ask HT who it is.
    const bool blind = bootloader_ && config_.bt_boot_revision && *config_.bt_boot_revision == 3;
    std::uint16_t ht_id = 0;
    if (ht == HtProcessor::State::application) ht_id = profile_.ht_app_sw_id;
    if (ht == HtProcessor::State::bootloader) ht_id = profile_.ht_boot_sw_id;
    put_if(block, "HT_SW_ID", blind ? 0 : ht_id);
    std::uint16_t ht_status = 0;
    // Initialized means HT is powered in either bootloader or application; Ready also requires the
    // whole ready() test.
    if (ht != HtProcessor::State::off) ht_status |= mask_or_zero("HT_STATUS", "Initialized");
    if (ht == HtProcessor::State::bootloader) ht_status |= mask_or_zero("HT_STATUS", "Bootloader");
    if (ht == HtProcessor::State::application && ready(now)) ht_status |= mask_or_zero("HT_STATUS", "Ready");
    if (charged(now)) ht_status |= mask_or_zero("HT_STATUS", "Full charged");
    put_if(block, "HT_STATUS", ht_status);
    // HT reports its power-on cause whenever it is not off, and 0 when off.
    put_if(block, "HT_RST_SRC", ht == HtProcessor::State::off ? 0 : ht_power_on);
}

// The preset levels, with their energy and start flash time from the energy table.
void TubeFirmware::put_levels(std::vector<std::uint16_t>& block) const {
    put_if(block, "ENERGY_LEVEL", static_cast<std::uint64_t>(primary_level()));
    put_if(block, "TARGET_ENERGY", energy_entry(primary_level(), 0));
    // The target energy in the unit of the map's energies.
    put_if(block, "ENERGY", in_units(level_energy(primary_level()), energy_per_unit_));
    if (!has("ENERGY_LEVELS")) return;
    std::uint64_t levels = 0, ftimes = 0, energies = 0;
    // Packs the four presets: preset i's level in byte i of ENERGY_LEVELS, and its start flash
    // time and energy in 16-bit slot i of FTIME[0:3] and ENERGY[0:3]. The level is the raw 5-bit
    // field here, not the primary_level() mapping.
    for (int i = 0; i < 4; ++i) {
        const int level = setting("ENERGY_LV_PRESET_" + std::to_string(i + 1)) & 0x1F;
        levels |= std::uint64_t(level) << (8 * i);
        ftimes |= std::uint64_t(energy_entry(level, 1)) << (16 * i);
        energies |= std::uint64_t(energy_entry(level, 0)) << (16 * i);
    }
    put_if(block, "ENERGY_LEVELS", levels);
    put_if(block, "FTIME[0:3]", ftimes);
    put_if(block, "ENERGY[0:3]", energies);
}

// The bank and the last flash, in the map's units.
void TubeFirmware::put_flash(std::vector<std::uint16_t>& block, Clock::time_point now) const {
    // Bank and half-bank voltages read 0 unless HT runs its application; the halves and quarters
    // assume a balanced bank.
    const double bank = ht_in_application(now) ? bank_voltage(now) : 0;
    put_if(block, "HT_VOLTAGE", tenths(bank));
    // Two balanced half banks.
    put_if(block, "HT1_VOLTAGE", tenths(bank / 2));
    put_if(block, "HT2_VOLTAGE", tenths(bank / 2));
    put_if(block, "MID1_VOLTAGE", tenths(bank / 4));
    put_if(block, "MID2_VOLTAGE", tenths(bank / 4));
    // Before the first flash, FTIME shows FTIME_PRESET; afterwards it shows the time actually
    // used.
    put_if(block, "FTIME",
           static_cast<std::uint64_t>(std::lround(last_flash_ ? last_ftime_ : setting("FTIME_PRESET"))));
    // The per-flash registers stay 0, from the zero-filled block, until a flash happens after the
    // last restart.
    if (!last_flash_) return;
    put_if(block, "PRE_VOLTAGE", tenths(last_flash_->pre_voltage));
    put_if(block, "POST_VOLTAGE", tenths(last_flash_->post_voltage));
    put_if(block, "FLASH_ENERGY", in_units(last_flash_->energy, energy_per_unit_));
    // Mean power in hundredths of a watt; 0 for the first flash, which has no interval.
    put_if(block, "FLASH_POWER", in_units(last_power_, 0.01));
}

std::vector<std::uint16_t> TubeFirmware::supervision(Clock::time_point now) {
    // Zero-filled, so any register the kind's map has but this code does not set reads 0.
    std::vector<std::uint16_t> block(static_cast<std::size_t>(map_.supervision_size()), 0);
    put_if(block, "STATUS", status_word(now));
    put_identity(block, now);
    // The bootloader shows only STATUS and the identities.
    if (bootloader_) return block;

    put_common(block, now);
    put_if(block, "CONFIG_ERRORS", config_errors());
    put_if(block, "INT_COM_ERRORS", int_com_errors_);
    put_if(block, "IO_STATE", io_state(now));
    put_if(block, "BT_VCC_VOLTAGE", millivolts(supply_voltage));
    put_if(block, "HT_VCC_VOLTAGE", two_processors_ && ht_.running(now) ? millivolts(supply_voltage) : 0);
    put_flash(block, now);
    if (has("FAN_SETTINGS")) {
        const int fan_level = setting("FAN_SETTINGS") & 0xFF;
        put_if(block, "FAN_MOD", static_cast<std::uint64_t>(fan_level));
        put_if(block, "FAN_SPEED", static_cast<std::uint64_t>(std::lround(fan_level * rpm_per_percent)));
    }
    const std::uint32_t total = flashes_before_ + flash_count_;
    // The min keeps the count at 0 rather than wrapping if the replacement base exceeds the total.
    put_if(block, "TUBE_COUNT", total - std::min(total, tube_base_));
    put_if(block, "TUBE_REPLACE", tube_replacements_);
    put_levels(block);
    put_if(block, "BT_HW_REV", setting("HW_REV"));
    put_if(block, "HT_HW_REV", setting("HW_REV"));
    return block;
}

}  // namespace sim
