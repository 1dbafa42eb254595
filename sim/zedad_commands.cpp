// Ze-DAD commands (coil writes) and the restarts they cause.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "sim/zedad_model.h"

namespace sim {

namespace {

using Seconds = std::chrono::duration<double>;

// Reset-cause codes the device reports in RST_SRC.
constexpr std::uint16_t reset_software = 5;
// Cause codes only; each crash test passes its own to restart.
constexpr std::uint16_t reset_watchdog = 3;
constexpr std::uint16_t reset_stack_overflow = 6;
constexpr std::uint16_t reset_stack_underflow = 7;

// HIGH_SPEED sets this baud rate; NORMAL_SPEED and every restart go back to config_.baudrate.
constexpr long high_speed_baudrate = 460800;
// Busy time reported after each SAVE_* command.
constexpr std::chrono::milliseconds save_time{20};
// Added to heat_ per joule of flash energy.
constexpr double heating_per_joule = 0.05;  // °C

// What the bootloader understands; everything else is refused there.
const std::set<std::string> bootloader_commands = {"UNLOCK", "LOCK",        "RESET",        "BOOTLOADER",
                                                   "APP",    "ERASE_NVPM",  "HIGH_SPEED",   "NORMAL_SPEED"};
// Erasing the program memory under the running application would kill it.
const std::set<std::string> bootloader_only = {"ERASE_NVPM"};
// Reachable whatever the access bitmap says.
const std::set<std::string> always_allowed = {"UNLOCK", "LOCK"};

// These commands only spoil the next reply, through reply_fault_; NO_ACK makes it silent.
const std::map<std::string, FaultKind> self_test_faults = {
    {"ADD_ONE_BYTE", FaultKind::add_one_byte},
    {"MISS_ONE_BYTE", FaultKind::miss_one_byte},
    {"CORRUPT_CRC", FaultKind::bad_crc},
    {"NO_ACK", FaultKind::silent},
};

// Each crash test restarts the device at once with its own reset cause and sends no reply.
const std::map<std::string, std::uint16_t> crash_tests = {
    {"WDG_TEST", reset_watchdog},
    {"STACK_OV", reset_stack_overflow},
    {"STACK_UD", reset_stack_underflow},
};

void refuse(std::uint8_t code) { throw ModbusException{code}; }

}  // namespace

// Checks run in order: the bootloader allows only its own list; the application never allows
// ERASE_NVPM; then unlock or UNLOCK/LOCK pass; otherwise the command's bit in the access words
// decides. Example: offset 0 and address 21 give bit 21, which is word 1, bit 5.
bool ZeDadModel::command_allowed(const devices::Cmd& cmd) const {
    if (bootloader_) return bootloader_commands.count(cmd.name) > 0;
    if (bootloader_only.count(cmd.name)) return false;
    if (unlocked_ || always_allowed.count(cmd.name)) return true;
    int bit = map_.layout().cmd_access_flags_offset + cmd.address;
    return access_.at(static_cast<std::size_t>(bit / 16)) >> (bit % 16) & 1;
}

void ZeDadModel::run_command(const std::string& name, std::uint16_t value, Outcome& outcome) {
    using Action = void (*)(ZeDadModel&, std::uint16_t, Outcome&);
    // Built once. Restarts and baud changes are not done in place but handed to outcome.after, and
    // capture the model by reference, so the model must outlive that outcome.
    static const std::map<std::string, Action> actions = {
        {"UNLOCK", [](ZeDadModel& m, std::uint16_t key, Outcome&) { m.unlock(key); }},
        {"LOCK", [](ZeDadModel& m, std::uint16_t, Outcome&) { m.unlocked_ = false; }},
        {"RESET", [](ZeDadModel& m, std::uint16_t, Outcome& o) { o.after = [&m] { m.restart(reset_software, false); }; }},
        {"INIT_DONE", [](ZeDadModel& m, std::uint16_t, Outcome&) { m.initialized_ = true; }},
        {"CLEAR", [](ZeDadModel& m, std::uint16_t, Outcome&) { m.latched_errors_ = m.com_errors_ = m.failures_ = 0; }},
        {"FLASH", [](ZeDadModel& m, std::uint16_t, Outcome&) { m.flash(Clock::now()); }},
        {"SAVE_SETTINGS", [](ZeDadModel& m, std::uint16_t, Outcome& o) { m.save(m.saved_.settings, m.settings_, o); }},
        {"SAVE_ACCESS", [](ZeDadModel& m, std::uint16_t, Outcome& o) { m.save(m.saved_.access, m.access_, o); }},
        {"SAVE_TABLES", [](ZeDadModel& m, std::uint16_t, Outcome& o) { m.save(m.saved_.current_table, m.table_, o); }},
        {"HIGH_SPEED",
         [](ZeDadModel& m, std::uint16_t, Outcome& o) { o.after = [&m] { m.baudrate_ = high_speed_baudrate; }; }},
        {"NORMAL_SPEED",
         [](ZeDadModel& m, std::uint16_t, Outcome& o) { o.after = [&m] { m.baudrate_ = m.config_.baudrate; }; }},
        {"BOOTLOADER",
         [](ZeDadModel& m, std::uint16_t, Outcome& o) {
             // BOOTLOADER while already in the bootloader does nothing.
             if (!m.bootloader_) o.after = [&m] { m.restart(reset_software, true); };
         }},
        {"APP",
         [](ZeDadModel& m, std::uint16_t, Outcome& o) {
             // Refused before anything is scheduled, so with no valid image the device stays where
             // it is.
             if (!m.saved_.image_valid) refuse(exception_code::device_failure);
             o.after = [&m] { m.restart(reset_software, false); };
         }},
        {"ERASE_NVPM", [](ZeDadModel& m, std::uint16_t, Outcome& o) { m.erase_program(o); }},
        {"CLR_COUNTERS", [](ZeDadModel& m, std::uint16_t, Outcome&) { m.clear_counters(Clock::now()); }},
        {"SAVE_COUNTERS", [](ZeDadModel& m, std::uint16_t, Outcome&) { m.save_counters(Clock::now()); }},
        {"CORR_COUNTERS",
         [](ZeDadModel& m, std::uint16_t, Outcome&) {
             // Marks the saved state changed so the damaged counter record is persisted like a
             // real save.
             m.saved_.counters.corrupt_last();
             m.saved_changed_ = true;
         }},
        {"FORCE_READY", [](ZeDadModel& m, std::uint16_t, Outcome&) { m.forced_ready_ = true; }},
        {"RELEASE_READY", [](ZeDadModel& m, std::uint16_t, Outcome&) { m.forced_ready_ = false; }},
    };
    // Fault commands are matched first and do nothing else.
    if (auto fault = self_test_faults.find(name); fault != self_test_faults.end()) {
        reply_fault_ = Fault{.kind = fault->second};
        return;
    }
    // Unlike RESET, this restart is immediate, not deferred, and the reply is suppressed.
    if (auto crash = crash_tests.find(name); crash != crash_tests.end()) {
        // The device dies before it can answer.
        outcome.reply = false;
        restart(crash->second, false);
        return;
    }
    // Other commands of the map (sequence, tube count) have nothing to act on here.
    if (auto action = actions.find(name); action != actions.end()) action->second(*this, value, outcome);
}

// Copies the live words into the saved image and flags it for persisting; nothing takes effect
// until the next restart reloads it.
void ZeDadModel::save(std::vector<std::uint16_t>& saved, const std::vector<std::uint16_t>& live, Outcome& outcome) {
    saved = live;
    saved_changed_ = true;
    outcome.busy = save_time;
}

// Also restarts the image builder, so a new program has to be sent from its first record.
void ZeDadModel::erase_program(Outcome& outcome) {
    saved_.image.clear();
    saved_.image_valid = false;
    saved_changed_ = true;
    image_builder_.restart();
    outcome.busy = config_.erase_time;
}

// Min and max temperature restart from the current reading rather than from 0.
void ZeDadModel::clear_counters(Clock::time_point now) {
    start_count_ = time_before_ = flashes_before_ = flash_count_ = 0;
    powered_at_ = now;
    flash_errors_ = not_ready_count_ = 0;
    min_temp_ = max_temp_ = temperature(now);
}

// A wrong key throws illegal_value and leaves the lock state unchanged.
void ZeDadModel::unlock(std::uint16_t key) {
    if (key != config_.factory_key) refuse(exception_code::illegal_value);
    unlocked_ = true;
}

void ZeDadModel::flash(Clock::time_point now) {
    if (!ready(now)) {
        latched_errors_ |= map_.flag_mask("ERROR_FLAGS", "Was not ready");
        ++not_ready_count_;
        return;
    }
    // 0 on the first flash after a restart, which skips the frequency update below.
    double interval = last_flash_ ? Seconds(now - last_flash_at_).count() : 0.0;
    auto result = flash_once(setting("STORE_CAPACITY"), capacitor_voltage(now), setting("LED_CURRENT[0]"),
                             setting("FTIME[0]"));
    // Heat decays with a 300 s time constant, e.g. a 300 s gap keeps e⁻¹ ≈ 37 % of it.
    heat_ = heat_ * std::exp(-interval / 300.0) + heating_per_joule * result.energy;
    // A starved flash still counts as a flash and still updates the means.
    if (result.starved) {
        ++flash_errors_;
        latched_errors_ |= map_.flag_mask("ERROR_FLAGS", "Flash error");
    }
    ++flash_count_;
    // True mean over the first 16 flashes, then an exponential mean of weight 1/16; flash 1 sets
    // it to that flash's energy.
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

CounterRecord ZeDadModel::counter_record(Clock::time_point now) const {
    // Whole minutes since power-up, truncated, added to the time restored at restart.
    auto minutes = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::minutes>(now - powered_at_).count());
    return {start_count_, time_before_ + minutes, flashes_before_ + flash_count_,
            static_cast<std::int8_t>(std::lround(min_temp_)), static_cast<std::int8_t>(std::lround(max_temp_))};
}

void ZeDadModel::save_counters(Clock::time_point now) {
    // A true result from save counts an NVM reset.
    if (saved_.counters.save(counter_record(now))) ++nvm_resets_;
    saved_changed_ = true;
}

void ZeDadModel::power_down() { save_counters(Clock::now()); }

void ZeDadModel::restart(std::uint16_t cause, bool to_bootloader) {
    auto now = Clock::now();
    // The live settings, access and table go back to their saved copies, dropping unsaved edits.
    settings_ = saved_.settings;
    access_ = saved_.access;
    table_ = saved_.current_table;
    unlocked_ = false;
    forced_ready_ = false;
    initialized_ = true;
    latched_errors_ = com_errors_ = failures_ = 0;
    reply_fault_.reset();
    // Without a complete program the bootloader stays in charge.
    bootloader_ = to_bootloader || !saved_.image_valid;
    reset_source_ = cause;
    baudrate_ = config_.baudrate;
    int preset = settings_.at(map_.address("MODBUS ADD PRESET"));
    // A configured address overrides the preset; a preset outside 1..247, e.g. 0, gives address 1.
    address_ = config_.address ? *config_.address : (preset >= 1 && preset <= 247 ? preset : 1);
    image_builder_.restart();
    // The device ignores the bus for restart_time.
    deaf_until_ = now + config_.restart_time;

    auto restored = saved_.counters.restore();
    nvm_corrupt_ = static_cast<std::uint8_t>(restored.corrupt);
    CounterRecord record = restored.record.value_or(CounterRecord{});
    // Each restart counts one more start over the restored record.
    start_count_ = record.start_count + 1;
    time_before_ = record.time_count;
    flashes_before_ = record.flash_count;
    flash_count_ = 0;
    powered_at_ = now;
    last_flash_.reset();
    heat_ = 0;
    double temp = temperature(now);
    min_temp_ = std::min<double>(record.min_temp, temp);
    max_temp_ = std::max<double>(record.max_temp, temp);
    // With no readable record, min and max both start at the current temperature.
    if (!restored.record) min_temp_ = max_temp_ = temp;
    // Counters are saved on each application start, but not when staying in the bootloader.
    if (!bootloader_) save_counters(now);
}

}  // namespace sim
