// Commands of the tube kinds, the HT relay and the flash of the tube.
#include "sim/tube_firmware.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace sim {

namespace {

using Seconds = std::chrono::duration<double>;

constexpr double heating_per_joule = 0.02;  // °C
constexpr double longest_flash_us = 65535;
constexpr int bursts_mode = 1, regulated_mode = 2;

void refuse(std::uint8_t code) { throw ModbusException{code}; }

// The factory's link-fault commands spoil the next reply as the line would.
const std::map<std::string, FaultKind> link_faults = {
    {"LINK_CORRUPT_CRC", FaultKind::bad_crc},
    {"LINK_ADD_ONE_BYTE", FaultKind::add_one_byte},
    {"LINK_MISS_ONE_BYTE", FaultKind::miss_one_byte},
    // A ninth bit garbles the reply: the master finds its CRC wrong.
    {"LINK_NINE_BITS", FaultKind::bad_crc},
    {"LINK_OVERFLOW", FaultKind::extra_bytes},
};

bool has_processor(const KindProfile& profile, Processor p) {
    const auto list = profile.processors();
    return std::find(list.begin(), list.end(), p) != list.end();
}

// J per unit of the FLASH_ENERGY register: hundredths ("/100") or joules.
double energy_unit(const MapView& map) { return map.reg("FLASH_ENERGY").pformat == "/100" ? 0.01 : 1.0; }

}  // namespace

TubeFirmware::TubeFirmware(const KindProfile& profile, const ModelConfig& config, std::optional<NonVolatile> memory)
    : FirmwareCore(profile, config, std::move(memory)),
      two_processors_(has_processor(profile, Processor::ht)),
      energy_per_unit_(energy_unit(map_)),
      ht_({config.ht_start_time, config.ht_switch_time}, config.no_ht) {
    power_on();
}

std::uint16_t TubeFirmware::mask_or_zero(std::string_view reg, std::string_view label) const {
    return map_.flag_mask_or_zero(reg, label);
}

void TubeFirmware::put_if(std::vector<std::uint16_t>& block, std::string_view name, std::uint64_t value) const {
    if (has(name)) map_.put(block, map_.supervision_base(), name, value);
}

void TubeFirmware::on_restart(Clock::time_point now) {
    last_flash_.reset();
    last_power_ = 0;
    last_ftime_ = 0;
    flash_line_forced_ = false;
    int_com_errors_ = 0;
    if (!two_processors_) return;
    // The BT application starts HT; its bootloader leaves it off.
    if (bootloader_) ht_.stop();
    else ht_.start(now, saved_.programs[Processor::ht].valid);
}

bool TubeFirmware::ht_in_application(Clock::time_point now) const {
    return !two_processors_ || ht_.state(now) == HtProcessor::State::application;
}

bool TubeFirmware::kind_command(const std::string& name, std::uint16_t, Outcome& outcome) {
    if (auto fault = link_faults.find(name); fault != link_faults.end()) {
        reply_fault_ = Fault{.kind = fault->second};
        return true;
    }
    if (name == "FORCE_FLASH_N" || name == "RELEASE_FLASH_N") {
        flash_line_forced_ = name == "FORCE_FLASH_N";
        return true;
    }
    if (name == "CLR_TUBE_COUNT") {
        tube_base_ = flashes_before_ + flash_count_;
        ++tube_replacements_;
        return true;
    }
    return two_processors_ && ht_command(name, outcome);
}

bool TubeFirmware::ht_command(const std::string& name, Outcome& outcome) {
    const auto now = Clock::now();
    const bool ht_valid = saved_.programs[Processor::ht].valid;
    if (name == "START_HT") {
        ht_.start(now, ht_valid);
    } else if (name == "STOP_HT") {
        ht_.stop();
    } else if (name == "HT_BOOTLOADER") {
        if (!ht_.to_bootloader(now)) refuse(exception_code::device_failure);
    } else if (name == "HT_APP") {
        if (!ht_valid || !ht_.to_application(now)) refuse(exception_code::device_failure);
    } else if (name == "HT_ERASE_NVPM") {
        // Only HT's bootloader erases HT's program.
        if (ht_.state(now) != HtProcessor::State::bootloader) refuse(exception_code::device_failure);
        erase_program(Processor::ht, outcome);
    } else if (name == "HT_RESET" || name == "HT_WDG_TEST" || name == "HT_STACK_OV" || name == "HT_STACK_UD" ||
               name == "HT_STACK UD") {
        if (!ht_.running(now)) refuse(exception_code::device_failure);
        ht_.start(now, ht_valid);
    } else if (name == "HT_ADD_ONE_BYTE" || name == "HT_MISS_ONE_BYTE" || name == "HT_CORRUPT_CRC" ||
               name == "HT_NO_ACK") {
        // BT notices the spoiled exchange on its internal link.
        const bool crc = name == "HT_CORRUPT_CRC";
        int_com_errors_ |=
            crc ? mask_or_zero("INT_COM_ERRORS", "HT CRC error")
                : mask_or_zero("INT_COM_ERRORS", "HT Frame length") | mask_or_zero("INT_COM_ERRORS", "HT Timeout");
    } else if (name == "HT_CLEAR") {
        int_com_errors_ = 0;
    } else if (name == "HT_FLASH") {
        flash(now);
    } else if (name == "HT_FORCE_READY" || name == "HT_RELEASE_READY") {
        forced_ready_ = name == "HT_FORCE_READY";
    } else if (name != "HT_INIT_DONE" && name != "HT_CLR_FSH_CNT") {
        return false;
    }
    return true;
}

void TubeFirmware::relay_record(Processor processor, std::span<const std::uint16_t> words, Outcome& outcome) {
    if (!two_processors_ || processor != Processor::ht || ht_.state(Clock::now()) != HtProcessor::State::bootloader)
        refuse(exception_code::device_failure);
    program_record(Processor::ht, words);
    outcome.busy = config_.ht_record_time;
}

std::uint16_t TubeFirmware::energy_entry(int level, int field) const {
    return live_table("energy").at(static_cast<std::size_t>(4 * std::clamp(level, 0, 15) + field));
}

namespace {

// How the primary field (bits 0..4) of an energy level preset names a table
// level, as the presets' value lists read. The 2.x's first preset counts
// levels from 0 and puts "Hardware selection" after them (16); the 1.x's
// preset, like the 2.x's other three, starts with "0 : Hardware selection"
// and counts levels from 1.
struct PresetCoding {
    const char* name;
    bool hardware_first;
};
constexpr PresetCoding preset_codings[] = {{"ENERGY_LV_PRESET_1", false}, {"ENERGY_LV_PRESET", true}};
constexpr int preset_field_mask = 0x1F;
// Hardware selection takes the level the energy inputs give; the simulated
// inputs are all low.
constexpr int hardware_selected_level = 0;
constexpr int highest_level = 15;

int preset_level(int field, bool hardware_first) {
    const int hardware_value = hardware_first ? 0 : highest_level + 1;
    if (field == hardware_value) return hardware_selected_level;
    return std::min(hardware_first ? field - 1 : field, highest_level);
}

}  // namespace

// The primary level of the first energy preset; a kind without presets uses level 0.
int TubeFirmware::primary_level() const {
    for (const PresetCoding& preset : preset_codings)
        if (has(preset.name)) return preset_level(setting(preset.name) & preset_field_mask, preset.hardware_first);
    return 0;
}

double TubeFirmware::flash_time(double voltage) const {
    const int mode = setting("MODE") & 0x0F;
    if (mode != regulated_mode) return setting("FTIME_PRESET");
    // Regulated: the flash time that gives the level's energy, within its limits.
    const int level = primary_level();
    const double wanted = ftime_for_energy(setting("STORE_CAPACITY"), voltage, level_energy(level), longest_flash_us);
    const double shortest = energy_entry(level, 2), longest = energy_entry(level, 3);
    return longest >= shortest ? std::clamp(wanted, shortest, longest) : wanted;
}

void TubeFirmware::flash(Clock::time_point now) {
    if (!ready(now)) {
        latched_errors_ |= map_.flag_mask("ERROR_FLAGS", "Was not ready");
        ++not_ready_count_;
        return;
    }
    if (flash_line_forced_) {
        ++flash_errors_;
        latched_errors_ |= map_.flag_mask("ERROR_FLAGS", "Flash error");
        return;
    }
    const double capacitance = setting("STORE_CAPACITY");
    const double voltage = bank_voltage(now);
    last_ftime_ = flash_time(voltage);
    TubeFlash result = tube_flash(capacitance, voltage, last_ftime_);
    // What the energy measurement shows: about ±1 %.
    result.energy *= 1 + std::uniform_real_distribution<double>(-0.01, 0.01)(noise_);
    const double interval = last_flash_ ? Seconds(now - last_flash_at_).count() : 0.0;
    last_power_ = interval > 0 ? result.energy / interval : 0.0;
    add_heat(heating_per_joule * result.energy, now);
    const bool bursts = (setting("MODE") & 0x0F) == bursts_mode && has("BURST_SETTINGS");
    const int flashes = bursts ? std::max(1, setting("BURST_SETTINGS") >> 8) : 1;
    flash_count_ += static_cast<std::uint32_t>(flashes);
    last_flash_ = result;
    last_flash_at_ = now;
}

}  // namespace sim
