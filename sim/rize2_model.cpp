// Ri-ZE 2.x commands of its own, the HT relay and the flash of the tube.
#include "sim/rize2_model.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace sim {

namespace {

using Seconds = std::chrono::duration<double>;

// Temperature rise per joule of flash energy, passed to add_heat in flash.
constexpr double heating_per_joule = 0.02;  // °C
// Upper bound in µs given to ftime_for_energy, the largest value a 16-bit register can hold.
constexpr double longest_flash_us = 65535;
// Values of the low nibble of MODE that flash and flash_time test.
constexpr int bursts_mode = 1, regulated_mode = 2;
// Bits of INT_COM_ERRORS that HT's own link tests leave behind.
constexpr std::uint16_t ht_link_error_bits = 0x1F00;

// Turns a refusal into a ModbusException carrying the exception code for the caller to answer
// with.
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

}  // namespace

RiZE2Model::RiZE2Model(const KindProfile& profile, const ModelConfig& config, std::optional<NonVolatile> memory)
    : FirmwareCore(profile, config, std::move(memory)),
      ht_({config.ht_start_time, config.ht_switch_time}, config.no_ht) {
    // Called in this constructor, after ht_ is built, so that any virtual calls it makes reach
    // this class's overrides.
    power_on();
}

// Clears what does not survive a restart: the last flash and its power, the forced flash line, and
// BT's record of internal link errors. programs[Processor::ht] inserts a default, valid program
// when the memory has none, so a fresh device starts HT.
void RiZE2Model::on_restart(Clock::time_point now) {
    last_flash_.reset();
    last_power_ = 0;
    flash_line_forced_ = false;
    int_com_errors_ = 0;
    // The BT application starts HT; its bootloader leaves it off.
    if (bootloader_)
        ht_.stop();
    else
        ht_.start(now, saved_.programs[Processor::ht].valid);
}

// Handlers are tried in order: link faults, the flash line, the tube counter, then the HT
// commands. Returning false leaves the command to the caller. The coil value is not used.
bool RiZE2Model::kind_command(const std::string& name, std::uint16_t, Outcome& outcome) {
    if (auto fault = link_faults.find(name); fault != link_faults.end()) {
        // Kept for the next reply; a later link-fault command replaces this one.
        reply_fault_ = Fault{.kind = fault->second};
        return true;
    }
    if (name == "FORCE_FLASH_N" || name == "RELEASE_FLASH_N") {
        flash_line_forced_ = name == "FORCE_FLASH_N";
        return true;
    }
    if (name == "CLR_TUBE_COUNT") {
        // Stores the total so far as the new base, so TUBE_COUNT reads zero until the next flash:
        // at 1200 flashes, the base becomes 1200.
        tube_base_ = flashes_before_ + flash_count_;
        ++tube_replacements_;
        return true;
    }
    return ht_command(name, outcome);
}

bool RiZE2Model::ht_command(const std::string& name, Outcome& outcome) {
    // One time point serves the whole command, so a state check and the transition after it see
    // the same moment.
    const auto now = Clock::now();
    const bool ht_valid = saved_.programs[Processor::ht].valid;
    if (name == "START_HT") {
        ht_.start(now, ht_valid);
    } else if (name == "STOP_HT") {
        ht_.stop();
    } else if (name == "HT_BOOTLOADER") {
        // Refused with device_failure when HT cannot make the switch now.
        if (!ht_.to_bootloader(now)) refuse(exception_code::device_failure);
    } else if (name == "HT_APP") {
        // HT_APP also needs a valid HT program.
        if (!ht_valid || !ht_.to_application(now)) refuse(exception_code::device_failure);
    } else if (name == "HT_ERASE_NVPM") {
        // Only HT's bootloader erases HT's program.
        if (ht_.state(now) != HtProcessor::State::bootloader) refuse(exception_code::device_failure);
        erase_program(Processor::ht, outcome);
    } else if (name == "HT_RESET" || name == "HT_WDG_TEST" || name == "HT_STACK_OV" || name == "HT_STACK_UD") {
        // These commands restart a running HT; an HT that is off refuses them.
        if (!ht_.running(now)) refuse(exception_code::device_failure);
        ht_.start(now, ht_valid);
    } else if (name == "HT_ADD_ONE_BYTE" || name == "HT_MISS_ONE_BYTE" || name == "HT_CORRUPT_CRC" ||
               name == "HT_NO_ACK") {
        // BT notices the spoiled exchange on its internal link.
        int_com_errors_ |= map_.flag_mask("INT_COM_ERRORS", name == "HT_CORRUPT_CRC" ? "HT CRC error" : "HT Frame length");
    } else if (name == "HT_INIT_DONE" || name == "HT_CLEAR") {
        // HT_CLEAR drops only the HT link-test bits; HT_INIT_DONE is accepted and changes nothing.
        if (name == "HT_CLEAR") int_com_errors_ &= static_cast<std::uint16_t>(~ht_link_error_bits);
    } else {
        // Not an HT command either, so the caller decides.
        return false;
    }
    return true;
}

void RiZE2Model::relay_record(Processor processor, std::span<const std::uint16_t> words, Outcome& outcome) {
    // Records go only to HT, and only while its bootloader runs.
    if (processor != Processor::ht || ht_.state(Clock::now()) != HtProcessor::State::bootloader)
        refuse(exception_code::device_failure);
    program_record(Processor::ht, words);
    // The reply waits out the relay time of one record.
    outcome.busy = config_.ht_record_time;
}

std::uint16_t RiZE2Model::energy_entry(int level, int field) const {
    // Each level has a row of four words, with the level clamped to 0..15, so level 3, field 2
    // reads word 14. A table shorter than that throws std::out_of_range.
    return live_table("energy").at(static_cast<std::size_t>(4 * std::clamp(level, 0, 15) + field));
}

double RiZE2Model::flash_time(double voltage) const {
    const int mode = setting("MODE") & 0x0F;
    // Outside regulated mode, the preset flash time applies unchanged.
    if (mode != regulated_mode) return setting("FTIME_PRESET");
    // Regulated: the flash time that gives the level's energy, within its limits.
    const int level = primary_level();
    // Field 0 is divided by 100 before ftime_for_energy turns it into a flash time for this
    // capacitance and voltage.
    const double wanted = ftime_for_energy(setting("STORE_CAPACITY"), voltage, energy_entry(level, 0) / 100.0,
                                           longest_flash_us);
    const double shortest = energy_entry(level, 2), longest = energy_entry(level, 3);
    // std::clamp needs its lower bound at most equal to its upper, so swapped limits leave the
    // computed time unclamped.
    return longest >= shortest ? std::clamp(wanted, shortest, longest) : wanted;
}

void RiZE2Model::flash(Clock::time_point now) {
    // A flash requested while not ready is counted and latched, and nothing fires.
    if (!ready(now)) {
        latched_errors_ |= map_.flag_mask("ERROR_FLAGS", "Was not ready");
        ++not_ready_count_;
        return;
    }
    // A forced flash line counts as a flash error and leaves the bank untouched.
    if (flash_line_forced_) {
        ++flash_errors_;
        latched_errors_ |= map_.flag_mask("ERROR_FLAGS", "Flash error");
        return;
    }
    const double capacitance = setting("STORE_CAPACITY");
    const double voltage = bank_voltage(now);
    // Uses the bank voltage at this moment, before last_flash_ is replaced, so the charge gained
    // since the previous flash counts.
    TubeFlash result = tube_flash(capacitance, voltage, flash_time(voltage));
    // What the energy measurement shows: about ±1 %.
    result.energy *= 1 + std::uniform_real_distribution<double>(-0.01, 0.01)(noise_);
    // There is no interval before the first flash, so its power reads 0.
    const double interval = last_flash_ ? Seconds(now - last_flash_at_).count() : 0.0;
    last_power_ = interval > 0 ? result.energy / interval : 0.0;
    add_heat(heating_per_joule * result.energy, now);
    // In burst mode, the number of flashes counted is the high byte of BURST_SETTINGS, at least
    // one: 0x0500 counts 5. Heat and power still use the energy of the single computed flash.
    const int flashes = (setting("MODE") & 0x0F) == bursts_mode ? std::max(1, setting("BURST_SETTINGS") >> 8) : 1;
    flash_count_ += static_cast<std::uint32_t>(flashes);
    last_flash_ = result;
    // The time from which bank_voltage charges.
    last_flash_at_ = now;
}

}  // namespace sim
