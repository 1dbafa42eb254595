#include "sim/zedad_model.h"

#include <algorithm>

#include "core/errors.h"
#include "sim/hex_record.h"

namespace sim {

namespace {

constexpr std::uint16_t reset_power_on = 1;

void refuse(std::uint8_t code) { throw ModbusException{code}; }

NonVolatile factory_memory(const KindProfile& profile, const MapView& map) {
    NonVolatile memory;
    memory.settings.assign(static_cast<std::size_t>(profile.settings_words), 0);
    for (const auto& [name, value] : profile.default_settings) memory.settings.at(map.address(name)) = value;
    const auto& layout = map.layout();
    memory.access.assign(static_cast<std::size_t>(layout.access_size), 0);
    for (const auto& name : profile.default_rights) {
        auto cmd = std::find_if(profile.map->commands.begin(), profile.map->commands.end(),
                                [&](const auto& c) { return c.name == name; });
        int bit = cmd != profile.map->commands.end() ? layout.cmd_access_flags_offset + cmd->address
                                                     : map.address(name);
        memory.access.at(bit / 16) |= static_cast<std::uint16_t>(1u << (bit % 16));
    }
    memory.current_table.assign(static_cast<std::size_t>(layout.current_size), 0);
    for (std::size_t j = 0; j * 3 < memory.current_table.size(); ++j) {
        memory.current_table[3 * j] = static_cast<std::uint16_t>(1000 * (j + 1));    // mA
        memory.current_table[3 * j + 1] = static_cast<std::uint16_t>(200 - 10 * j);  // Hz
        memory.current_table[3 * j + 2] = static_cast<std::uint16_t>(2000);          // µs
    }
    for (const auto& record : profile.factory_history) memory.counters.save(record);
    return memory;
}

}  // namespace

ZeDadModel::ZeDadModel(const KindProfile& profile, const ModelConfig& config, std::optional<NonVolatile> memory)
    : profile_(profile), map_(*profile.map), config_(config), noise_(config.seed) {
    saved_ = memory ? std::move(*memory) : factory_memory(profile_, map_);
    saved_changed_ = !memory;
    restart(reset_power_on, false);
    deaf_until_ = {};
}

bool ZeDadModel::take_saved_changed() { return std::exchange(saved_changed_, false); }

void ZeDadModel::override_word(std::uint16_t address, std::uint16_t value) {
    switch (region_of(address)) {
        case Region::settings: settings_.at(address) = value; break;
        case Region::access: access_.at(address - map_.layout().access_base_addr) = value; break;
        case Region::table: table_.at(address - map_.layout().current_base_addr) = value; break;
        default: overrides_[address] = value; break;
    }
}

ZeDadModel::Region ZeDadModel::region_of(int address) const {
    const auto& l = map_.layout();
    auto within = [&](int base, int size) { return address >= base && address < base + size; };
    if (within(0, profile_.settings_words)) return Region::settings;
    if (within(map_.supervision_base(), map_.supervision_size())) return Region::supervision;
    if (within(l.access_base_addr, l.access_size)) return Region::access;
    if (within(l.current_base_addr, l.current_size)) return Region::table;
    if (within(l.nvm_counters_base_addr, CounterAreas::nb_areas * CounterAreas::area_size)) return Region::counters;
    return Region::none;
}

std::uint16_t ZeDadModel::read_word(Region region, int address, const std::vector<std::uint16_t>& supervision) {
    const auto& l = map_.layout();
    switch (region) {
        case Region::settings: return settings_.at(address);
        case Region::supervision: return supervision.at(address - map_.supervision_base());
        case Region::access: return access_.at(address - l.access_base_addr);
        case Region::table: return table_.at(address - l.current_base_addr);
        case Region::counters: return saved_.counters.words().at(address - l.nvm_counters_base_addr);
        case Region::none: break;
    }
    refuse(exception_code::illegal_address);
    return 0;
}

std::vector<std::uint16_t> ZeDadModel::read_holding(std::uint16_t address, std::uint16_t count) {
    std::vector<Region> regions;
    for (int a = address; a < address + count; ++a) {
        Region region = region_of(a);
        // The bootloader knows its identity and status, nothing else.
        if (region == Region::none || (bootloader_ && region != Region::supervision))
            refuse(exception_code::illegal_address);
        regions.push_back(region);
    }
    bool needs_supervision = std::find(regions.begin(), regions.end(), Region::supervision) != regions.end();
    auto block = needs_supervision ? supervision(Clock::now()) : std::vector<std::uint16_t>{};
    std::vector<std::uint16_t> words;
    for (int i = 0; i < count; ++i) {
        int a = address + i;
        auto word = read_word(regions[i], a, block);
        if (auto o = overrides_.find(static_cast<std::uint16_t>(a)); o != overrides_.end()) word = o->second;
        words.push_back(word);
    }
    return words;
}

void ZeDadModel::check_write(int address) const {
    switch (region_of(address)) {
        case Region::settings: {
            if (!map_.setting_at(address)) refuse(exception_code::illegal_address);
            bool granted = access_.at(address / 16) >> (address % 16) & 1;
            if (!unlocked_ && !granted) refuse(exception_code::illegal_function);
            return;
        }
        case Region::access:
        case Region::table:
            if (!unlocked_) refuse(exception_code::illegal_function);
            return;
        default: refuse(exception_code::illegal_address);
    }
}

void ZeDadModel::store_word(int address, std::uint16_t value) {
    const auto& l = map_.layout();
    switch (region_of(address)) {
        case Region::settings: settings_.at(address) = value; break;
        case Region::access: access_.at(address - l.access_base_addr) = value; break;
        case Region::table: table_.at(address - l.current_base_addr) = value; break;
        default: break;
    }
}

void ZeDadModel::write_holding(std::uint16_t address, std::span<const std::uint16_t> values, Outcome&) {
    if (address == profile_.record_register) {
        if (!bootloader_) refuse(exception_code::illegal_address);
        write_record(values);
        return;
    }
    if (bootloader_) refuse(exception_code::illegal_address);
    // All or nothing: every word is checked before any is stored.
    for (std::size_t i = 0; i < values.size(); ++i) {
        int a = address + static_cast<int>(i);
        check_write(a);
        if (a == map_.address("MODBUS ADD PRESET") && (values[i] < 1 || values[i] > 247))
            refuse(exception_code::illegal_value);
    }
    for (std::size_t i = 0; i < values.size(); ++i) store_word(address + static_cast<int>(i), values[i]);
}

void ZeDadModel::write_record(std::span<const std::uint16_t> words) {
    auto decoded = decode_record(words_to_bytes(words));
    if (!decoded.record) refuse(exception_code::illegal_value);
    // A complete program sits in unerased memory until ERASE_NVPM.
    if (saved_.image_valid && decoded.record->type == hex_type::data) refuse(exception_code::device_failure);
    auto placed = image_builder_.place(*decoded.record);
    // Flash cells only go from erased to programmed.
    for (auto [address, byte] : placed) {
        auto cell = saved_.image.find(address);
        if (cell != saved_.image.end() && cell->second != byte) refuse(exception_code::device_failure);
    }
    for (auto [address, byte] : placed) saved_.image[address] = byte;
    if (image_builder_.finished()) saved_.image_valid = true;
    saved_changed_ = saved_changed_ || image_builder_.finished();
}

void ZeDadModel::write_coil(std::uint16_t coil, std::uint16_t value, Outcome& outcome) {
    const devices::Cmd* cmd = map_.command(coil, value);
    if (!cmd) refuse(map_.has_coil(coil) ? exception_code::illegal_value : exception_code::illegal_address);
    if (!command_allowed(*cmd)) refuse(exception_code::illegal_function);
    run_command(cmd->name, value, outcome);
}

IdentityObjects ZeDadModel::identification() const {
    IdentityObjects objects = profile_.identity;
    if (bootloader_)
        for (auto& [id, text] : objects)
            if (id == 6) text = "Boot";
    return objects;
}

std::string ZeDadModel::server_id() const { return bootloader_ ? profile_.boot_server_id : profile_.server_id; }

void ZeDadModel::line_error(LineError error) {
    const char* label = "";
    switch (error) {
        case LineError::parity: label = "RS485 Parity error"; break;
        case LineError::framing: label = "RS485 Frame error"; break;
        case LineError::overrun: label = "RS485 Buf. ovflow"; break;
        case LineError::crc: label = "Modbus CRC error"; break;
        case LineError::frame_format: label = "Modbus Frame err"; break;
    }
    com_errors_ |= map_.flag_mask("COM_ERRORS", label);
}

std::optional<Fault> ZeDadModel::take_reply_fault() { return std::exchange(reply_fault_, std::nullopt); }

std::uint16_t ZeDadModel::setting(std::string_view name) const { return settings_.at(map_.address(name)); }

}  // namespace sim

namespace sim {

// One model so far; further kinds pick theirs by profile here.
std::unique_ptr<SimulatedDevice> make_device(const KindProfile& profile, const ModelConfig& config,
                                             std::optional<NonVolatile> memory) {
    return std::make_unique<ZeDadModel>(profile, config, std::move(memory));
}

}  // namespace sim
