/*
 * Implements the firmware behaviour shared by every simulated kind, and builds a kind's factory
 * non-volatile memory. Each register address goes through place_of to find its region.
 * read_holding then reads through read_word, and write_holding checks every word with check_write
 * before store_word stores any. Coil writes are resolved through the map into commands. HEX
 * records are programmed into per-processor flash images held in saved_; setting saved_changed_
 * marks that content for take_saved_changed to report once. The kind's supervision() supplies the
 * computed block, and put_common fills in its shared values from the clock-driven temperature,
 * voltage and life counters.
 */
#include "sim/firmware_core.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/errors.h"
#include "devices/access_map.h"
#include "sim/hex_record.h"

namespace sim {

namespace {

using Seconds = std::chrono::duration<double>;

constexpr std::uint16_t reset_power_on = 1;
constexpr double ambient = 27.0;        // °C
constexpr double nominal_input = 24.0;  // V
// Accumulated heat decays by a factor of e every 300 s. For example, 10 °C above ambient falls to
// about 3.7 °C after five minutes.
constexpr double cooling_tau = 300.0;   // s

// COM_ERRORS bits, the same on every kind.
constexpr int framing_bit = 0;
constexpr int parity_bit = 1;
constexpr int overrun_bit = 3;
constexpr int frame_format_bit = 5;
// line_error turns each bit index into a mask, so a CRC error sets 0x40 in COM_ERRORS.
constexpr int crc_bit = 6;

// Throws a ModbusException carrying `code` and never returns. Callers still put a dummy return
// after it only to satisfy the compiler.
void refuse(std::uint8_t code) { throw ModbusException{code}; }

// Clamped to the 16-bit range: 24.03 V gives 24030, and a negative voltage gives 0.
std::uint16_t millivolts(double volts) { return static_cast<std::uint16_t>(std::clamp(volts * 1000, 0.0, 65535.0)); }
// Rounds to the nearest degree, clamps to -128..127 and stores the two's complement byte. For
// example, 27.6 gives 28, and -5.4 gives -5, stored as 0xFB.
std::uint8_t signed_byte(double celsius) {
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(std::lround(celsius), -128L, 127L)));
}
// A unit-amplitude sine wave that repeats every `period` seconds.
double slow_wave(double seconds, double period) { return std::sin(2 * std::numbers::pi * seconds / period); }

}  // namespace

// Any processor other than ht is reported as "bt".
const char* processor_name(Processor processor) { return processor == Processor::ht ? "ht" : "bt"; }

// Settings start zeroed at settings_words long, and each default is written at its map address;
// .at throws for an address beyond that length. Each default right is granted through the
// command's bit when the name is a command, otherwise through the register's bit. A name with
// neither bit throws ValueError.
NonVolatile factory_memory(const KindProfile& profile) {
    const MapView map(*profile.map);
    NonVolatile memory;
    memory.settings.assign(static_cast<std::size_t>(profile.settings_words), 0);
    for (const auto& [name, value] : profile.default_settings) memory.settings.at(map.address(name)) = value;
    const auto& layout = map.layout();
    memory.access.assign(static_cast<std::size_t>(layout.access_size), 0);
    const devices::AccessMap rights(layout);
    for (const auto& name : profile.default_rights) {
        auto cmd = std::find_if(profile.map->commands.begin(), profile.map->commands.end(),
                                [&](const auto& c) { return c.name == name; });
        const std::optional<int> bit =
            cmd != profile.map->commands.end() ? rights.command_bit(*cmd) : rights.register_bit(map.address(name));
        if (!bit) throw core::ValueError(name + " has no access right to grant");
        devices::grant(memory.access, *bit);
    }
    for (const auto& region : profile.tables) {
        auto content = profile.factory_tables.find(region.name);
        auto& words = memory.tables[region.name];
        words = content != profile.factory_tables.end() ? content->second : std::vector<std::uint16_t>{};
        // Factory content longer than the region is cut to the region's size, and shorter content
        // (or none) is padded with zeros.
        words.resize(static_cast<std::size_t>(region.size), 0);
    }
    for (const auto& record : profile.factory_history) memory.counters.save(record);
    // Every processor of the kind starts with an empty program memory.
    for (Processor p : profile.processors()) memory.programs[p] = ProgramMemory{};
    return memory;
}

std::unique_ptr<SimulatedDevice> make_device(const KindProfile& profile, const ModelConfig& config,
                                             std::optional<NonVolatile> memory) {
    return profile.make(profile, config, std::move(memory));
}

// With no memory found, the factory memory is used and saved_changed_ is set, so the first persist
// writes it out. try_emplace adds missing program entries without touching loaded ones.
FirmwareCore::FirmwareCore(const KindProfile& profile, const ModelConfig& config, std::optional<NonVolatile> memory)
    : profile_(profile), map_(*profile.map), config_(config), noise_(config.seed) {
    saved_ = memory ? std::move(*memory) : factory_memory(profile_);
    saved_changed_ = !memory;
    for (Processor p : profile_.processors()) saved_.programs.try_emplace(p);
}

// deaf_until_ is cleared after restart, so the device answers right after power-on whatever
// restart set.
void FirmwareCore::power_on() {
    restart(reset_power_on, false);
    deaf_until_ = {};
}

// Reports a change once and resets the flag, so two calls in a row return true then false.
bool FirmwareCore::take_saved_changed() { return std::exchange(saved_changed_, false); }

// Throws KeyError for a table this kind does not have.
const std::vector<std::uint16_t>& FirmwareCore::live_table(const std::string& name) const {
    auto it = tables_.find(name);
    if (it == tables_.end()) throw core::KeyError("the " + profile_.display_name + " has no " + name + " table");
    return it->second;
}

// Gives non-const access to a table through live_table's lookup, with the same error for a missing
// name.
std::vector<std::uint16_t>& FirmwareCore::table(const std::string& name) {
    return const_cast<std::vector<std::uint16_t>&>(live_table(name));
}

// Regions are tried in a fixed order: settings from 0, then supervision, access, tables and
// counters, and the first match wins. The offset is counted from the region's start, so with an
// access base of 0x500, address 0x503 is access offset 3. An address in no region returns a
// default Place with region none.
FirmwareCore::Place FirmwareCore::place_of(int address) const {
    const auto& l = map_.layout();
    auto within = [&](int base, int size) { return address >= base && address < base + size; };
    if (within(0, profile_.settings_words)) return {Region::settings, {}, address};
    if (within(map_.supervision_base(), map_.supervision_size()))
        return {Region::supervision, {}, address - map_.supervision_base()};
    if (within(l.access_base_addr, l.access_size)) return {Region::access, {}, address - l.access_base_addr};
    for (const auto& t : profile_.tables)
        if (within(t.base, t.size)) return {Region::table, t.name, address - t.base};
    if (within(l.nvm_counters_base_addr, CounterAreas::nb_areas * CounterAreas::area_size))
        return {Region::counters, {}, address - l.nvm_counters_base_addr};
    return {};
}

// Supervision, counter and unmapped addresses keep the value in overrides_, which read_holding
// lays over what it reads. Other regions are stored directly, without going through check_write's
// access checks.
void FirmwareCore::override_word(std::uint16_t address, std::uint16_t value) {
    const Place place = place_of(address);
    if (place.region == Region::supervision || place.region == Region::counters || place.region == Region::none)
        overrides_[address] = value;
    else store_word(place, value);
}

// Supervision words come from the block the caller computed once for the whole read.
std::uint16_t FirmwareCore::read_word(const Place& place, const std::vector<std::uint16_t>& supervision) {
    switch (place.region) {
        case Region::settings: return settings_.at(place.offset);
        case Region::supervision: return supervision.at(place.offset);
        case Region::access: return access_.at(place.offset);
        case Region::table: return tables_.at(place.table).at(place.offset);
        case Region::counters: return saved_.counters.words().at(place.offset);
        case Region::none: break;
    }
    refuse(exception_code::illegal_address);
    return 0;
}

std::vector<std::uint16_t> FirmwareCore::read_holding(std::uint16_t address, std::uint16_t count) {
    // A read of the settings that begins or ends where the map has no
    // setting is one of an address this device does not have.
    if (count > 0 && place_of(address).region == Region::settings &&
        (!map_.setting_at(address) || !map_.setting_at(address + count - 1)))
        refuse(exception_code::illegal_address);
    std::vector<Place> places;
    // Every address is placed and checked before any word is read, so a refused range never
    // computes the supervision block. A count of 0 returns an empty vector.
    for (int a = address; a < address + count; ++a) {
        Place place = place_of(a);
        // The bootloader knows its identity and status, nothing else.
        if (place.region == Region::none || (bootloader_ && place.region != Region::supervision))
            refuse(exception_code::illegal_address);
        places.push_back(std::move(place));
    }
    bool needs_supervision =
        std::any_of(places.begin(), places.end(), [](const Place& p) { return p.region == Region::supervision; });
    // The block is computed only when the range touches supervision, and once per request at a
    // single time point.
    auto block = needs_supervision ? supervision(Clock::now()) : std::vector<std::uint16_t>{};
    std::vector<std::uint16_t> words;
    for (int i = 0; i < count; ++i) {
        auto word = read_word(places[i], block);
        // An override replaces the word that was read for the same address.
        if (auto o = overrides_.find(static_cast<std::uint16_t>(address + i)); o != overrides_.end()) word = o->second;
        words.push_back(word);
    }
    return words;
}

// A setting needs a mapped address, and either factory access or its access bit granted. Access
// and table words need factory access. Any other region is refused as an illegal address. Writes
// that are denied for lack of rights answer illegal_function.
void FirmwareCore::check_write(int address, const Place& place) const {
    switch (place.region) {
        case Region::settings: {
            if (!map_.setting_at(address)) refuse(exception_code::illegal_address);
            const std::optional<int> bit = devices::AccessMap(map_.layout()).register_bit(address);
            if (!unlocked_ && !(bit && devices::granted(access_, *bit))) refuse(exception_code::illegal_function);
            return;
        }
        case Region::access:
        case Region::table:
            if (!unlocked_) refuse(exception_code::illegal_function);
            return;
        default: refuse(exception_code::illegal_address);
    }
}

void FirmwareCore::store_word(const Place& place, std::uint16_t value) {
    switch (place.region) {
        case Region::settings: settings_.at(place.offset) = value; break;
        case Region::access: access_.at(place.offset) = value; break;
        case Region::table: tables_.at(place.table).at(place.offset) = value; break;
        default: break;
    }
}

// Record registers are looked up first and accepted only in the bootloader. bt records are
// programmed here, and records for other processors are relayed. Outside the bootloader, every
// other address is refused while in bootloader mode.
void FirmwareCore::write_holding(std::uint16_t address, std::span<const std::uint16_t> values, Outcome& outcome) {
    for (const auto& record : profile_.record_registers) {
        if (record.address != address) continue;
        if (!bootloader_) refuse(exception_code::illegal_address);
        if (record.processor == Processor::bt) program_record(Processor::bt, values);
        else relay_record(record.processor, values, outcome);
        return;
    }
    if (bootloader_) refuse(exception_code::illegal_address);
    // All or nothing: every word is checked before any is stored.
    std::vector<Place> places;
    for (std::size_t i = 0; i < values.size(); ++i) {
        int a = address + static_cast<int>(i);
        places.push_back(place_of(a));
        check_write(a, places.back());
        // A slave address preset outside 1..247, for example 0 or 248, refuses the whole write,
        // and nothing is stored.
        if (a == map_.address("MODBUS ADD PRESET") && (values[i] < 1 || values[i] > 247))
            refuse(exception_code::illegal_value);
    }
    for (std::size_t i = 0; i < values.size(); ++i) store_word(places[i], values[i]);
}

// Refuses every relayed record; a kind with other processors supplies its own.
void FirmwareCore::relay_record(Processor, std::span<const std::uint16_t>, Outcome&) {
    refuse(exception_code::illegal_address);
}

// A record that does not decode is refused as illegal_value. Once a program is complete, data
// records are refused until erase_program runs. All placed bytes are checked before any is
// written, so a conflict leaves the image unchanged. Rewriting a byte with the value it already
// holds is accepted.
void FirmwareCore::program_record(Processor processor, std::span<const std::uint16_t> words) {
    auto decoded = decode_record(words_to_bytes(words));
    if (!decoded.record) refuse(exception_code::illegal_value);
    ProgramMemory& memory = saved_.programs[processor];
    ImageBuilder& builder = image_builders_[processor];
    // A complete program sits in unerased memory until it is erased.
    if (memory.valid && decoded.record->type == hex_type::data) refuse(exception_code::device_failure);
    auto placed = builder.place(*decoded.record);
    // Flash cells only go from erased to programmed.
    for (auto [address, byte] : placed) {
        auto cell = memory.image.find(address);
        if (cell != memory.image.end() && cell->second != byte) refuse(exception_code::device_failure);
    }
    for (auto [address, byte] : placed) memory.image[address] = byte;
    if (builder.finished()) memory.valid = true;
    // Only a finished image marks saved memory as changed; a record that leaves the image
    // unfinished does not set the flag by itself.
    saved_changed_ = saved_changed_ || builder.finished();
}

// Clears the image and restarts the record builder, so the next transfer starts fresh.
// outcome.busy is set to the configured erase time.
void FirmwareCore::erase_program(Processor processor, Outcome& outcome) {
    ProgramMemory& memory = saved_.programs[processor];
    memory.image.clear();
    memory.valid = false;
    saved_changed_ = true;
    image_builders_[processor].restart();
    outcome.busy = config_.erase_time;
}

void FirmwareCore::write_coil(std::uint16_t coil, std::uint16_t value, Outcome& outcome) {
    const devices::Cmd* cmd = map_.command(coil, value);
    // An unknown coil is an illegal address, while a known coil with a value it does not accept is
    // an illegal value.
    if (!cmd) refuse(map_.has_coil(coil) ? exception_code::illegal_value : exception_code::illegal_address);
    if (!command_allowed(*cmd)) refuse(exception_code::illegal_function);
    run_command(cmd->name, value, outcome);
}

IdentityObjects FirmwareCore::identification() const {
    IdentityObjects objects = profile_.identity;
    // In the bootloader, identity object 6 reads "Boot".
    if (bootloader_)
        for (auto& [id, text] : objects)
            if (id == 6) text = "Boot";
    return objects;
}

std::string FirmwareCore::server_id() const { return bootloader_ ? profile_.boot_server_id : profile_.server_id; }

// Each line error sets its bit, and nothing in this method clears it.
void FirmwareCore::line_error(LineError error) {
    int bit = 0;
    switch (error) {
        case LineError::parity: bit = parity_bit; break;
        case LineError::framing: bit = framing_bit; break;
        case LineError::overrun: bit = overrun_bit; break;
        case LineError::crc: bit = crc_bit; break;
        case LineError::frame_format: bit = frame_format_bit; break;
    }
    com_errors_ |= static_cast<std::uint16_t>(1u << bit);
}

// Hands the armed fault out once, leaving none behind.
std::optional<Fault> FirmwareCore::take_reply_fault() { return std::exchange(reply_fault_, std::nullopt); }

std::uint16_t FirmwareCore::setting(std::string_view name) const { return settings_.at(map_.address(name)); }

// Right after power-on with no heat, this is the ambient 27 °C. A slow ±1.5 °C wave over 600 s is
// added, plus the flash heat decayed since the last flash.
double FirmwareCore::temperature(Clock::time_point now) const {
    double t = Seconds(now - powered_at_).count();
    double heat = heat_ * std::exp(-Seconds(now - last_flash_at_).count() / cooling_tau);
    return ambient + 1.5 * slow_wave(t, 600) + heat;
}

// The result stays within 24 V ± 0.06 V: a ±0.05 V wave over 120 s plus uniform noise of ±0.01 V.
// noise_ is mutable so this const method can draw from it.
double FirmwareCore::input_voltage(Clock::time_point now) const {
    double t = Seconds(now - powered_at_).count();
    double noise = std::uniform_real_distribution<double>(-0.01, 0.01)(noise_);
    return nominal_input + 0.05 * slow_wave(t, 120) + noise;
}

// The existing heat is first decayed to `now`, then the new heating is added. For example, 4 °C
// from 300 s ago becomes about 1.47 °C plus the new heating. No decay is applied before the first
// flash. The decay is measured from last_flash_at_, which this method reads but does not set.
void FirmwareCore::add_heat(double heating, Clock::time_point now) {
    double since = last_flash_at_ == Clock::time_point{} ? 0.0 : Seconds(now - last_flash_at_).count();
    heat_ = heat_ * std::exp(-since / cooling_tau) + heating;
}

// Counts whole minutes since power-on, truncated; 119 s gives 1.
std::uint32_t FirmwareCore::minutes_on(Clock::time_point now) const {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::minutes>(now - powered_at_).count());
}

// Each label's mask is taken from the map only when its condition holds. Configured is set when
// config_errors is zero.
std::uint16_t FirmwareCore::common_status(Clock::time_point now, std::uint16_t config_errors) const {
    auto flag = [&](const char* label, bool on) { return on ? map_.flag_mask("STATUS", label) : 0; };
    return static_cast<std::uint16_t>(
        flag("Configured", !config_errors) | flag("Initialized", initialized_) | flag("Ready", ready(now)) |
        flag("Com error", com_errors_ != 0) | flag("Error", error_flags(now) != 0) | flag("Failure", failures_ != 0) |
        flag("Force ready", forced_ready_) | flag("Bootloader", bootloader_) | flag("Factory access", unlocked_));
}

// Fields missing from a kind's map are skipped silently.
void FirmwareCore::put_common(std::vector<std::uint16_t>& block, Clock::time_point now) {
    const int base = map_.supervision_base();
    // Every kind's map has the counters; some lack the input voltage or the error counts.
    auto put = [&](std::string_view name, std::uint64_t value) {
        if (map_.has(name)) map_.put(block, base, name, value);
    };
    double temp = temperature(now);
    // The minimum and maximum temperatures follow every supervision read that reaches this method.
    min_temp_ = std::min(min_temp_, temp);
    max_temp_ = std::max(max_temp_, temp);
    put("ERROR_FLAGS", error_flags(now));
    put("FAILURE_FLAGS", failures_);
    put("COM_ERRORS", com_errors_);
    put("CPU_ID", profile_.cpu_id);
    put("INPUT_VOLTAGE", millivolts(input_voltage(now)));
    // A fixed 23.92 V, stored as 23920.
    put("MIN_INPUT_VOLT", millivolts(nominal_input - 0.08));
    put("TEMPERATURE", signed_byte(temp));
    put("MIN_TEMP", signed_byte(min_temp_));
    put("MAX_TEMP", signed_byte(max_temp_));
    put("FLASH_ERR_COUNT", flash_errors_);
    const std::uint32_t minutes = minutes_on(now);
    put("START_COUNT", start_count_);
    put("TIME_COUNT", minutes);
    // The total adds the minutes banked before this power-on to the minutes of the current one.
    put("TOT_TIME_CNT", time_before_ + minutes);
    put("FLASH_COUNT", flash_count_);
    put("TOT_FLASH_CNT", flashes_before_ + flash_count_);
    put("NVM_CORR_COUNT", nvm_corrupt_);
    put("NVM_RESET_COUNT", nvm_resets_);
    put("NOT_READY_COUNT", not_ready_count_);
    put("FIRST_EMPTY_AREA", static_cast<std::uint64_t>(saved_.counters.first_empty()));
}

}  // namespace sim
