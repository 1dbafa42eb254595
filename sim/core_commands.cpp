// Commands every kind's firmware runs alike (coil writes), the restarts
// they cause and the life-counter backups.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "devices/access_map.h"
#include "sim/firmware_core.h"

namespace sim {

namespace {

// Reset-cause codes the device reports.
constexpr std::uint16_t reset_software = 5;
// Causes handed to restart and stored as reset_source_; the crash tests below use these three.
constexpr std::uint16_t reset_watchdog = 3;
constexpr std::uint16_t reset_stack_overflow = 6;
constexpr std::uint16_t reset_stack_underflow = 7;

// HIGH_SPEED switches to this rate only after its reply has left; NORMAL_SPEED and any restart go
// back to the configured rate.
constexpr long high_speed_baudrate = 460800;
// The busy time each save reports; the engine holds back the reply for that long.
constexpr std::chrono::milliseconds save_time{20};

// What every bootloader understands; a kind's profile may add more.
const std::set<std::string> bootloader_commands = {"UNLOCK", "LOCK",       "RESET",      "BOOTLOADER",
                                                   "APP",    "ERASE_NVPM", "HIGH_SPEED", "NORMAL_SPEED"};
// Erasing the program memory under the running application would kill it.
const std::set<std::string> bootloader_only = {"ERASE_NVPM"};
// Reachable whatever the access bitmap says.
const std::set<std::string> always_allowed = {"UNLOCK", "LOCK"};

// These commands do nothing on their own. They arm a one-shot fault in reply_fault_, which the
// engine takes after the request and applies to a later reply.
const std::map<std::string, FaultKind> self_test_faults = {
    {"ADD_ONE_BYTE", FaultKind::add_one_byte},
    {"MISS_ONE_BYTE", FaultKind::miss_one_byte},
    {"CORRUPT_CRC", FaultKind::bad_crc},
    {"NO_ACK", FaultKind::silent},
};

// Each of these restarts the device with its cause before it can reply.
const std::map<std::string, std::uint16_t> crash_tests = {
    {"WDG_TEST", reset_watchdog},
    {"STACK_OV", reset_stack_overflow},
    {"STACK_UD", reset_stack_underflow},
};

// Thrown out of the handlers; the exception code is what the device sends back in place of the
// normal reply.
void refuse(std::uint8_t code) { throw ModbusException{code}; }

}  // namespace

// The checks are ordered. In the bootloader only the common bootloader set and the profile's
// additions pass, and the lock state is ignored. In the application ERASE_NVPM is refused even
// when unlocked. Next come the unlock state and UNLOCK/LOCK, and last the command's bit in the
// live access words.
bool FirmwareCore::command_allowed(const devices::Cmd& cmd) const {
    if (bootloader_)
        return bootloader_commands.count(cmd.name) > 0 ||
               std::count(profile_.bootloader_commands.begin(), profile_.bootloader_commands.end(), cmd.name) > 0;
    if (bootloader_only.count(cmd.name)) return false;
    if (unlocked_ || always_allowed.count(cmd.name)) return true;
    // A command without a right bit (a coil past the command rights) runs
    // only on an unlocked device.
    const std::optional<int> bit = devices::AccessMap(map_.layout()).command_bit(cmd);
    return bit && devices::granted(access_, *bit);
}

// Returning true makes run_command stop before the common handling; this version never does.
bool FirmwareCore::kind_command(const std::string&, std::uint16_t, Outcome&) { return false; }

// The kind hook goes first, so it can take over any name, including the self-test and crash
// commands. Then come the self-test faults, the crash tests and the action map. A name found
// nowhere is acknowledged with no effect.
void FirmwareCore::run_command(const std::string& name, std::uint16_t value, Outcome& outcome) {
    if (kind_command(name, value, outcome)) return;
    using Action = void (*)(FirmwareCore&, std::uint16_t, Outcome&);
    // Built once, from capture-free lambdas. A restart or speed change goes into o.after, so the
    // reply still leaves from the old state at the old speed.
    static const std::map<std::string, Action> actions = {
        {"UNLOCK", [](FirmwareCore& m, std::uint16_t key, Outcome&) { m.unlock(key); }},
        {"LOCK", [](FirmwareCore& m, std::uint16_t, Outcome&) { m.unlocked_ = false; }},
        {"RESET",
         [](FirmwareCore& m, std::uint16_t, Outcome& o) { o.after = [&m] { m.restart(reset_software, false); }; }},
        {"INIT_DONE", [](FirmwareCore& m, std::uint16_t, Outcome&) { m.initialized_ = true; }},
        {"CLEAR",
         [](FirmwareCore& m, std::uint16_t, Outcome&) { m.latched_errors_ = m.com_errors_ = m.failures_ = 0; }},
        {"FLASH", [](FirmwareCore& m, std::uint16_t, Outcome&) { m.flash(Clock::now()); }},
        {"SAVE_SETTINGS",
         [](FirmwareCore& m, std::uint16_t, Outcome& o) { m.save(m.saved_.settings, m.settings_, o); }},
        {"SAVE_ACCESS", [](FirmwareCore& m, std::uint16_t, Outcome& o) { m.save(m.saved_.access, m.access_, o); }},
        {"SAVE_TABLES", [](FirmwareCore& m, std::uint16_t, Outcome& o) { m.save_tables(o); }},
        {"HIGH_SPEED",
         [](FirmwareCore& m, std::uint16_t, Outcome& o) { o.after = [&m] { m.baudrate_ = high_speed_baudrate; }; }},
        {"NORMAL_SPEED",
         [](FirmwareCore& m, std::uint16_t, Outcome& o) { o.after = [&m] { m.baudrate_ = m.config_.baudrate; }; }},
        {"BOOTLOADER",
         [](FirmwareCore& m, std::uint16_t, Outcome& o) {
             // Already in the bootloader, the command changes nothing but is still answered.
             if (!m.bootloader_) o.after = [&m] { m.restart(reset_software, true); };
         }},
        {"APP",
         [](FirmwareCore& m, std::uint16_t, Outcome& o) {
             // Without a valid BT program the request is refused with device_failure, and no
             // restart is queued.
             if (!m.saved_.programs[Processor::bt].valid) refuse(exception_code::device_failure);
             o.after = [&m] { m.restart(reset_software, false); };
         }},
        {"ERASE_NVPM", [](FirmwareCore& m, std::uint16_t, Outcome& o) { m.erase_program(Processor::bt, o); }},
        {"CLR_COUNTERS", [](FirmwareCore& m, std::uint16_t, Outcome&) { m.clear_counters(Clock::now()); }},
        {"SAVE_COUNTERS", [](FirmwareCore& m, std::uint16_t, Outcome&) { m.save_counters(Clock::now()); }},
        {"CORR_COUNTERS",
         [](FirmwareCore& m, std::uint16_t, Outcome&) {
             // The next restore skips the damaged area and counts it in nvm_corrupt_; the saved
             // state is flagged as changed even when no area was written.
             m.saved_.counters.corrupt_last();
             m.saved_changed_ = true;
         }},
        {"FORCE_READY", [](FirmwareCore& m, std::uint16_t, Outcome&) { m.forced_ready_ = true; }},
        {"RELEASE_READY", [](FirmwareCore& m, std::uint16_t, Outcome&) { m.forced_ready_ = false; }},
    };
    if (auto fault = self_test_faults.find(name); fault != self_test_faults.end()) {
        reply_fault_ = Fault{.kind = fault->second};
        // The self-test command has no other effect.
        return;
    }
    if (auto crash = crash_tests.find(name); crash != crash_tests.end()) {
        // The device dies before it can answer.
        outcome.reply = false;
        // The restart runs at once, not in outcome.after, and reply=false keeps the engine from
        // sending anything.
        restart(crash->second, false);
        return;
    }
    // Other commands of the map (sequences) have nothing to act on here.
    if (auto action = actions.find(name); action != actions.end()) action->second(*this, value, outcome);
}

// Each call sets busy to save_time rather than adding to it, so SAVE_TABLES with three tables
// still reports 20 ms.
void FirmwareCore::save(std::vector<std::uint16_t>& saved, const std::vector<std::uint16_t>& live, Outcome& outcome) {
    saved = live;
    saved_changed_ = true;
    outcome.busy = save_time;
}

void FirmwareCore::save_tables(Outcome& outcome) {
    for (const auto& [name, live] : tables_) save(saved_.tables[name], live, outcome);
}

// The counters are only cleared in memory; they reach the backup areas at the next save_counters.
// The minimum and maximum restart from the present temperature.
void FirmwareCore::clear_counters(Clock::time_point now) {
    start_count_ = time_before_ = flashes_before_ = flash_count_ = 0;
    powered_at_ = now;
    flash_errors_ = not_ready_count_ = 0;
    min_temp_ = max_temp_ = temperature(now);
}

// A wrong key refuses with illegal_value and leaves the lock state as it was.
void FirmwareCore::unlock(std::uint16_t key) {
    if (key != config_.factory_key) refuse(exception_code::illegal_value);
    unlocked_ = true;
}

// Time and flash counts add this run's share to the totals restored at restart. Temperatures are
// rounded to the nearest whole degree, with halves away from zero, so 23.5 is stored as 24.
CounterRecord FirmwareCore::counter_record(Clock::time_point now) const {
    return {start_count_, time_before_ + minutes_on(now), flashes_before_ + flash_count_,
            static_cast<std::int8_t>(std::lround(min_temp_)), static_cast<std::int8_t>(std::lround(max_temp_))};
}

void FirmwareCore::save_counters(Clock::time_point now) {
    // A true result means the ring was full and the area memory was erased first, which counts as
    // one more NVM reset.
    if (saved_.counters.save(counter_record(now))) ++nvm_resets_;
    saved_changed_ = true;
}

// Writes the counters one last time so that this run's time and flashes survive.
void FirmwareCore::power_down() { save_counters(Clock::now()); }

void FirmwareCore::on_restart(Clock::time_point) {}

// All live state is reloaded from the saved copy. A table the profile names but the saved copy
// lacks makes at() throw std::out_of_range.
void FirmwareCore::restart(std::uint16_t cause, bool to_bootloader) {
    auto now = Clock::now();
    settings_ = saved_.settings;
    access_ = saved_.access;
    tables_.clear();
    for (const auto& region : profile_.tables) tables_[region.name] = saved_.tables.at(region.name);
    unlocked_ = false;
    forced_ready_ = false;
    initialized_ = true;
    latched_errors_ = com_errors_ = failures_ = 0;
    reply_fault_.reset();
    // Without a complete program the bootloader stays in charge.
    bootloader_ = to_bootloader || !saved_.programs[Processor::bt].valid;
    reset_source_ = cause;
    baudrate_ = config_.baudrate;
    int preset = settings_.at(map_.address("MODBUS ADD PRESET"));
    // An --address option wins. Otherwise the saved preset is used if it lies in 1..247, and
    // anything else falls back to 1, so a preset of 0 answers at 1.
    address_ = config_.address ? *config_.address : (preset >= 1 && preset <= 247 ? preset : 1);
    for (auto& [processor, builder] : image_builders_) builder.restart();
    // Frames arriving before this time are dropped by the engine.
    deaf_until_ = now + config_.restart_time;

    auto restored = saved_.counters.restore();
    nvm_corrupt_ = static_cast<std::uint8_t>(restored.corrupt);
    CounterRecord record = restored.record.value_or(CounterRecord{});
    // With no valid record everything starts from zero, so the start count becomes 1.
    start_count_ = record.start_count + 1;
    time_before_ = record.time_count;
    flashes_before_ = record.flash_count;
    flash_count_ = 0;
    powered_at_ = now;
    heat_ = 0;
    last_flash_at_ = {};
    double temp = temperature(now);
    // The saved extremes are widened by the present temperature: a record of 10..30 at 35 degrees
    // gives 10..35.
    min_temp_ = std::min<double>(record.min_temp, temp);
    max_temp_ = std::max<double>(record.max_temp, temp);
    if (!restored.record) min_temp_ = max_temp_ = temp;
    on_restart(now);
    // Only an application start writes a backup area, so each one uses an area, and the 129th such
    // start wraps and erases the ring.
    if (!bootloader_) save_counters(now);
}

}  // namespace sim
