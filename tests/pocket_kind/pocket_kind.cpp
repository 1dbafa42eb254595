/*
 * Builds the Pocket device kind for the tests: register, flag-bit and list rows become a
 * devices::DeviceKind, a sim::KindProfile makes the simulator emulate it with TubeFirmware, and a
 * factory configs::Configuration describes its window. pocket_kind and pocket_config build their
 * objects once, in function-local statics, and return references, so callers can compare them by
 * address. register_pocket_kind adds all three to the program's registries once. pocket_profile
 * looks the profile up by kind id, so register_pocket_kind must have run before it is called.
 */
#include "tests/pocket_kind/pocket_kind.h"

#include "configs/configurations.h"
#include "configs/shared_lists.h"
#include "devices/device.h"
#include "devices/kinds.h"
#include "devices/map_rows.h"
#include "devices/shared_map_rows.h"
#include "sim/tube_firmware.h"

#include <memory>

namespace pocket {

namespace {

// clang-format off
const devices::RegRow register_rows[] = {
    {"SERIAL", 0, "rw", "16", "Serial number", "", "dec"},
    {"DATE_CODE", 1, "rw", "16", "Date code", "", "dec"},
    {"HW_REV", 2, "rw", "16", "Hardware revision", "", "hex"},
    {"STORE_CAPACITY", 4, "rw", "16", "Storage capacity", "µF", "dec"},
    {"MODE", 16, "rw", "16", "Operating mode", "", "dec"},
    {"MODBUS ADD PRESET", 17, "rw", "16", "Modbus add. preset", "", "dec8"},
    {"TARGET_VOLT.", 18, "rw", "16", "Target voltage", "V", "/10"},
    {"FTIME_PRESET", 19, "rw", "16", "Ftime_preset", "µs", "dec"},
    {"STATUS", 256, "ro", "16", "Status flags", "", "bitfield"},
    {"ERROR_FLAGS", 257, "ro", "16", "Error flags", "", "bitfield"},
    {"SW_ID", 258, "ro", "16", "Soft Id", "", "soft_id_rev"},
    {"MODBUS_ADDRESS", 259, "ro", "8lsb", "Modbus address", "", "dec"},
    {"TEMPERATURE", 261, "ro", "16", "Temperature", "°C", "dec8s"},
    {"FLASH_ENERGY", 262, "ro", "16", "Flash energy", "J", "dec"},
};
// The Pocket's own bits. build_kind places them between the shared first and last status bits.
const devices::FlagBitRow own_bits[] = {
    {"STATUS", 9, "Fully charged", "VERT"},
    {"ERROR_FLAGS", 2, "Was not ready", "JAUNE"},
    {"ERROR_FLAGS", 5, "Flash error", "JAUNE"},
};
// A text list attached to the SW_ID register.
const devices::ListRow list_rows[] = {{"SW_ID", {"Unknow", "Pocket", "Boot"}}};
// clang-format on

devices::DeviceKind build_kind() {
    devices::DeviceKind kind;
    kind.id = "pocket";
    kind.name = "Pocket";
    // The Pocket has no flash-time or current table; its only table is energy, below.
    kind.layout.ftime_size = 0;
    kind.layout.current_size = 0;
    const std::vector<devices::FlagBitRow> bits =
        devices::flag_bits({devices::status_first_bits(), own_bits, devices::status_last_bits()});
    kind.registers = devices::build_registers({register_rows, {}, bits, list_rows, {}});
    kind.commands = devices::command_list(
        {devices::lock_and_basic_commands(), devices::save_and_boot_commands(), devices::counter_and_test_commands()});
    // Named flags the program finds by name; bootloader_flag and factory_access_flag below refer
    // to two of them.
    kind.flags = {{"READY", {0, 2}}, {"BOOTLOADER", {0, 14}}, {"FACTORY_ACCESS", {0, 15}}};
    // The driver is the generic devices::Device bound to the static kind, so no Pocket-specific
    // driver class is needed.
    kind.make_driver = [](trov_modbus::Modbus* link, int address, std::optional<long> f_key) {
        return std::make_unique<devices::Device>(pocket_kind(), link, address, f_key);
    };
    kind.sw_id_register = "SW_ID";
    kind.bootloader_flag = "BOOTLOADER";
    kind.factory_access_flag = "FACTORY_ACCESS";
    kind.firmware = devices::one_processor_firmware();
    // Firmware file names must contain "POCKET". The command-line test rejects "other.hex" for
    // this reason.
    kind.firmware.name_pattern = "POCKET";
    kind.tables = {devices::Table::energy};
    // 1 << 10 | 100 = 1024 + 100 = 1124, the same value as the profile's app_sw_id, so a simulated
    // Pocket in application mode reads as expected.
    kind.expected_values = {{{"SW_ID"}, {1 << 10 | 100}}};
    kind.config_device = "Pocket";
    kind.factory_tools = {"access_view"};
    return kind;
}

// Energy (J), start, shortest and longest flash time (µs) of the 16 levels.
std::vector<std::uint16_t> energy_table() {
    std::vector<std::uint16_t> table;
    for (int level = 0; level < 16; ++level) {
        const auto start = static_cast<std::uint16_t>(100 + 20 * level);
        table.insert(table.end(), {static_cast<std::uint16_t>(level + 1), start, static_cast<std::uint16_t>(start - 50),
                                   static_cast<std::uint16_t>(start + 50)});
    }
    return table;
}

sim::KindProfile build_profile() {
    sim::KindProfile p;
    // The profile points at the static kind, so the simulator and the drivers share one register
    // map.
    p.map = &pocket_kind();
    p.make = [](const sim::KindProfile& profile, const sim::ModelConfig& config,
                std::optional<sim::NonVolatile> memory) -> std::unique_ptr<sim::SimulatedDevice> {
        return std::make_unique<sim::TubeFirmware>(profile, config, std::move(memory));
    };
    // DATE_CODE 26 << 8 | 11 = 6656 + 11 = 6667. SERIAL 77 appears in the backup file names, and
    // TARGET_VOLT. 2000 is the value the restore tests expect back.
    p.default_settings = {{"SERIAL", 77}, {"DATE_CODE", 26 << 8 | 11}, {"HW_REV", 0x0100},     {"STORE_CAPACITY", 3300},
                          {"MODE", 0},    {"MODBUS ADD PRESET", 1},    {"TARGET_VOLT.", 2000}, {"FTIME_PRESET", 200}};
    p.default_rights = {"MODE", "TARGET_VOLT.", "FTIME_PRESET", "RESET", "CLEAR", "FLASH", "SAVE_SETTINGS"};
    // The energy table's address and size come from the kind's layout, which build_kind leaves at
    // its defaults apart from the two zeroed sizes.
    p.tables = {{"energy", p.map->layout.energy_base_addr, p.map->layout.energy_size}};
    p.factory_tables["energy"] = energy_table();
    p.app_sw_id = 1 << 10 | 100;
    // 2 << 10 | 100 = 2148, which differs from the application's 1124.
    p.boot_sw_id = 2 << 10 | 100;
    p.cpu_id = 0x0C01;
    p.identity = {{0, "TROVIK"}, {1, "POCKET"}, {2, "1.00"}, {4, "Pocket flash controller"},
                  {5, "Pocket"}, {6, "Pocket"}};
    p.server_id = "Pocket 1.00";
    p.boot_server_id = "Boot 1.00";
    return p;
}

configs::Configuration build_config() {
    configs::Configuration c = configs::customer_skeleton(false);
    c.module = "pocket_factory_config";
    c.kind = "pocket";
    c.title = "Pocket Factory software v1.0";
    c.DEVICE = "Pocket";
    c.factory_reg_list = std::vector<std::string>{"SERIAL", "DATE_CODE", "HW_REV", "STORE_CAPACITY"};
    c.setting_reg_list = {"MODE", "MODBUS ADD PRESET", "TARGET_VOLT.", "FTIME_PRESET"};
    c.supervision_reg_list = {"STATUS", "ERROR_FLAGS", "SW_ID", "TEMPERATURE", "FLASH_ENERGY"};
    // Its lamps leave out "Bootloader" and "Factory access": the program
    // learns both from the kind, not from what the window shows.
    c.flags_groups = {
        {"STATUS", std::nullopt, 0, 0, configs::names({"Configured", "Initialized", "Ready", "Fully charged"})},
        {"ERROR_FLAGS", std::nullopt, 1, 0, configs::names({"Was not ready", "Flash error"})},
    };
    c.top_menu_list = {{"ACCESS", "Access rights"}};
    // make_factory runs after every list above is filled, so it works on the finished fields.
    configs::make_factory(c);
    return c;
}

}  // namespace

const devices::DeviceKind& pocket_kind() {
    // A function-local static is built on the first call only, and that initialisation is
    // thread-safe, so every caller gets the same object.
    static const devices::DeviceKind kind = build_kind();
    return kind;
}

// The returned profile is the registered copy, looked up by id, not the one build_profile returns.
const sim::KindProfile& pocket_profile() { return sim::profile_of(pocket_kind().id); }

const configs::Configuration& pocket_config() {
    static const configs::Configuration config = build_config();
    return config;
}

void register_pocket_kind() {
    // The lambda runs only while the static is being initialised, so repeated calls never register
    // anything twice.
    static const bool registered = [] {
        devices::add_kind(pocket_kind());
        sim::add_profile(build_profile());
        configs::add_configuration(pocket_config());
        return true;
    }();
    (void)registered;
}

}  // namespace pocket
