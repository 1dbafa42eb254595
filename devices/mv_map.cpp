// Morvane register map, command list and flag table. One processor, two
// balanced half banks, energies in joules, an energy table and no flash-time
// table; its commands are the Ze-DAD's.
#include "devices/mv_map.h"

#include "devices/map_rows.h"
#include "devices/mv_device.h"
#include "devices/shared_map_rows.h"
#include "devices/value_tables.h"
#include "devices/zedad_map.h"

namespace devices {

namespace {

// Settings (rw), then supervision (ro), in map order. Several records are
// views of the same words.
const RegRow register_rows[] = {
    {"SERIAL", 0, "rw", "16", "Serial Number", "", "dec"},
    {"DATE_CODE", 1, "rw", "16", "Date code (YY,WW)", "", "wWW 20YY"},
    {"HW_REV", 2, "rw", "16", "Hardware rev.", "", "A.00"},
    {"PRODUCT_ID", 3, "rw", "16", "Product Id.", "U", "dec"},
    {"STORE_CAPACITY", 8, "rw", "16", "Storage capacity", "µF", "dec"},
    {"POWER_LIMITS", 12, "rw", "16", "Power limits", "", "parts"},
    {"MODE", 16, "rw", "16", "Operating mode", "", "parts"},
    {"MODBUS ADD PRESET", 17, "rw", "16", "Modbus add. preset", "", "dec8"},
    {"TARGET_VOLT.", 18, "rw", "16", "Target voltage", "V", "/10"},
    {"FTIME_PRESET", 19, "rw", "16", "Ftime_preset", "µs", "dec"},
    {"IGBT_DELAY", 20, "rw", "16", "IGBT activation delay", "µs", "dec"},
    {"MAX_FLASH_TIME", 22, "rw", "16", "Max Flash time", "µs", "dec"},
    {"TRIGGER_SETTINGS", 23, "rw", "16", "Trig. delay / width", "µs", "2xdec8"},
    {"RECOVERY_DELAYS", 24, "rw", "16", "Relax / Reload", "ms", "2xdec8"},
    {"FLASH_CURRENT", 25, "rw", "16", "Flash current", "A", "dec8"},
    {"GLITCH_FILTER", 34, "rw", "16", "Glitch filter", "µs", "dec8"},
    {"ENERGY_PASS_CRIT", 35, "rw", "16", "Energy pass criterias", "", "2xdec8"},
    {"MAX_ENERGY", 36, "rw", "16", "Max flash energy", "J", "dec"},
    {"MISS_FLASH_W", 37, "rw", "16", "Missed flash weight", "", "dec"},
    {"FLASH_HEALTH_TH", 38, "rw", "16", "Health threshold", "", "dec"},
    {"RESET_ON_FAIL", 39, "rw", "16", "Reset on failure", "s", "/10"},
    {"FLASH_PERIOD", 57, "rw", "16", "Flash period", "ms", "dec"},
    {"BURST_SETTINGS", 58, "rw", "16", "Burst settings", "", "2xdec8"},

    {"STATUS", 256, "ro", "16", "Status flags", "", "bitfield"},
    {"ERROR_FLAGS", 257, "ro", "16", "Error flags", "", "bitfield"},
    {"FAILURE_FLAGS", 258, "ro", "16", "Failure flags", "", "bitfield"},
    {"COM_ERRORS", 259, "ro", "16", "Com errors", "", "bitfield"},
    {"CONFIG_ERRORS", 260, "ro", "16", "Configuration errors", "", "bitfield"},
    {"IO_STATE", 262, "ro", "16", "IO state", "", "bitfield"},
    {"HT1_VOLTAGE", 263, "ro", "16", "HT 1 voltage", "V", "/10"},
    {"MID1_VOLTAGE", 264, "ro", "16", "MID 1 voltage", "V", "/10"},
    {"HT2_VOLTAGE", 265, "ro", "16", "HT 2 voltage", "V", "/10"},
    {"MID2_VOLTAGE", 266, "ro", "16", "MID 2 voltage", "V", "/10"},
    {"CPU_ID", 267, "ro", "16", "CPU Id", "", "hex"},
    {"SW_ID", 268, "ro", "16", "Soft Id", "", "soft_id_rev"},
    {"RST_SRC", 269, "ro", "16", "Reset source", "", "dict"},
    {"MODBUS_ADDRESS", 270, "ro", "8lsb", "Modbus address", "", "dec"},
    {"TEMPERATURE", 274, "ro", "16", "Temperature", "°C", "dec8s"},
    {"FTIME", 275, "ro", "16", "Ftime", "µs", "dec"},
    {"ENERGY", 276, "ro", "16", "Energy", "J", "dec"},
    {"FLASH_VOLTAGES", 277, "ro", "32", "Flash voltages", "", "dec"},
    {"PRE_VOLTAGE", 277, "ro", "16", "Pre-Flash voltage", "V", "/10"},
    {"POST_VOLTAGE", 278, "ro", "16", "Post-Flash voltage", "V", "/10"},
    {"FLASH_ENERGY", 279, "ro", "16", "Flash energy", "J", "dec"},
    {"MIN_MAX_TEMP", 288, "ro", "16", "Min and Max temp.", "°C", "2xdec8"},
    {"MAX_TEMP", 288, "ro", "8lsb", "Max temperature", "°C", "dec8s"},
    {"MIN_TEMP", 288, "ro", "8msb", "Min temperature", "°C", "dec8s"},
    {"START_COUNT", 289, "ro", "32", "Start count", "", "dec"},
    {"TIME_COUNT", 291, "ro", "32", "Time count", "min", "dec"},
    {"TOT_TIME_CNT", 293, "ro", "32", "Total time count", "min", "dec"},
    {"FLASH_COUNT", 295, "ro", "32", "Flash count", "", "dec"},
    {"TOT_FLASH_CNT", 297, "ro", "32", "Total flash count", "", "dec"},
    {"TUBE_REPLACE", 299, "ro", "32", "Flash tube replace", "", "dec"},
    {"TUBE_COUNT", 301, "ro", "32", "Flash tube count", "", "dec"},
    {"NVM_CORR_COUNT", 303, "ro", "8lsb", "NVM corrupt count", "", "dec"},
    {"NVM_RESET_COUNT", 303, "ro", "8msb", "NVM reset count", "", "dec"},
    {"GLITCH_COUNT", 304, "ro", "8lsb", "Glitch count", "", "dec"},
    {"SPARE[0]", 308, "ro", "16", "Spare 0", "", "dec"},
    {"SPARE[1]", 309, "ro", "16", "Spare 1", "", "dec"},
    {"SPARE[2]", 310, "ro", "16", "Spare 2", "", "dec"},
    {"SPARE[3]", 311, "ro", "16", "Spare 3", "", "dec"},
    {"SPARE[0:3]", 308, "ro", "64", "Spares [0:3]", "", "4xdec16_rev_just"},
};

// Flash modes of this kind: no bursts in the mode word.
const ValueDict& flash_modes() {
    // Only values 0 and 2 have a text in the MODE word's 4-bit "Flash mode" field. The table is
    // built on first call, so a PartRow can hold this function while staying constant-only.
    static const ValueDict d = {{"Ftime", 0}, {"Reg.", 2}};
    return d;
}

// Each row is attached to the register whose name it repeats, in row order. DATE_CODE's week (bits
// 0-7, range 1..52) and year (bits 8-15, chosen from 2000-2099) split one word. The FLASH_VOLTAGES
// parts rely on the low-word-first assembly: pre-voltage at position 0 is the word at 277, the
// same word PRE_VOLTAGE shows. Post-voltage at position 16 is the word at 278.
const PartRow part_rows[] = {
    {"DATE_CODE", "Week", 0, 8, "dec", "", std::pair{1, 52}, nullptr},
    {"DATE_CODE", "Year", 8, 8, "dec", "", std::nullopt, nullptr, years_2000_2099},
    {"POWER_LIMITS", "Overtemp threshold", 0, 8, "dec", "°C", std::pair{0, 100}, nullptr},
    {"POWER_LIMITS", "Maximum power", 8, 8, "dec", "W", std::pair{0, 255}, nullptr},
    {"MODE", "Flash mode", 0, 4, "dict", "", std::nullopt, flash_modes},
    {"MODE", "Boost mode", 4, 2, "dict", "", std::nullopt, boost_mode_dict},
    {"MODE", "Extra modes", 8, 4, "dict", "", std::nullopt, extra_mode_dict},
    {"TRIGGER_SETTINGS", "Trig width", 0, 8, "dec", "", std::pair{0, 255}, nullptr},
    {"TRIGGER_SETTINGS", "Trig delay", 8, 8, "dec", "", std::pair{0, 255}, nullptr},
    {"RECOVERY_DELAYS", "Rearm time", 0, 8, "dec", "", std::pair{0, 255}, nullptr},
    {"RECOVERY_DELAYS", "Relax time", 8, 8, "dec", "", std::pair{0, 255}, nullptr},
    {"ENERGY_PASS_CRIT", "Max abs energy dev.", 0, 8, "dec", "J", std::pair{0, 255}, nullptr},
    {"ENERGY_PASS_CRIT", "Max energy dev. rate", 8, 8, "dec", "%", std::pair{0, 255}, nullptr},
    {"BURST_SETTINGS", "Flash intervals", 0, 8, "dec", "ms", std::pair{0, 255}, nullptr},
    {"BURST_SETTINGS", "Number of flashes", 8, 8, "dec", "", std::pair{0, 255}, nullptr},
    {"FLASH_VOLTAGES", "pre-voltage", 0, 16, "/10", "V", std::nullopt, nullptr},
    {"FLASH_VOLTAGES", "post-voltage", 16, 16, "/10", "V", std::nullopt, nullptr},
};

// STATUS bits between the shared first and last ones.
const FlagBitRow status_bits[] = {
    {"STATUS", 9, "Fully charged", "VERT"},
};

// This kind's own bits of the other registers.
const FlagBitRow own_bits[] = {
    {"ERROR_FLAGS", 2, "Was not ready", "JAUNE"},
    {"ERROR_FLAGS", 4, "Energy reg err", "JAUNE"},
    {"ERROR_FLAGS", 5, "Flash error", "JAUNE"},
    {"ERROR_FLAGS", 7, "Overtemp", "JAUNE"},
    {"ERROR_FLAGS", 8, "Memory error", "JAUNE"},
    {"ERROR_FLAGS", 9, "Config error", "JAUNE"},
    {"ERROR_FLAGS", 10, "Overload", "JAUNE"},
    {"ERROR_FLAGS", 11, "Execution error", "JAUNE"},
    {"FAILURE_FLAGS", 5, "Flash failure", "ROUGE"},
    {"FAILURE_FLAGS", 6, "Fan failure", "ROUGE"},
    {"FAILURE_FLAGS", 7, "DCDC error", "ROUGE"},
    {"FAILURE_FLAGS", 8, "Idle current err", "ROUGE"},
    {"CONFIG_ERRORS", 0, "Identity error", "JAUNE"},
    {"CONFIG_ERRORS", 1, "Hard. param error", "JAUNE"},
    {"CONFIG_ERRORS", 2, "Op. param error", "JAUNE"},
    {"CONFIG_ERRORS", 3, "Settings error", "JAUNE"},
    {"CONFIG_ERRORS", 4, "IOs settings error", "JAUNE"},
    {"CONFIG_ERRORS", 5, "Flash seq error", "JAUNE"},
    {"CONFIG_ERRORS", 6, "Sync seq error", "JAUNE"},
    {"CONFIG_ERRORS", 8, "Energy table error", "JAUNE"},
    {"CONFIG_ERRORS", 9, "Config CRC error", "JAUNE"},
    {"IO_STATE", 0, "Input 1", "VERT"},
    {"IO_STATE", 1, "Input 2", "VERT"},
    {"IO_STATE", 2, "Input 3", "VERT"},
    {"IO_STATE", 4, "Sel bit 0", "VERT"},
    {"IO_STATE", 5, "Sel bit 1", "VERT"},
    {"IO_STATE", 6, "Sel bit 2", "VERT"},
    {"IO_STATE", 7, "Sel bit 3", "VERT"},
    {"IO_STATE", 8, "Balance 1 L", "VERT"},
    {"IO_STATE", 9, "Balance 1 H", "VERT"},
    {"IO_STATE", 10, "Balance 2 L", "VERT"},
    {"IO_STATE", 11, "Balance 2 H", "VERT"},
    {"IO_STATE", 12, "Output 1", "VERT"},
    {"IO_STATE", 13, "DCDC_EN", "VERT"},
    {"IO_STATE", 14, "DCDC_GOOD", "VERT"},
};

// SW_ID texts indexed by identity number: 0 "Unknow", 1 "RiZE", 2 "Boot". The unused fourth slot
// is null and is dropped when the map is built.
const ListRow list_rows[] = {{"SW_ID", {"Unknow", "RiZE", "Boot"}}};
// RST_SRC shows its value through the shared reset-cause table.
const DictRow dict_rows[] = {{"RST_SRC", rst_dict}};

// As on the Ri-ZE, the firmware reports the Modbus frame and CRC errors at
// bits 4 and 5 of word 3 while the map shows them at 5 and 6.
const FlagsDict& flags() {
    // clang-format off
    static const FlagsDict table = {
        {"CONFIGURED", {0, 0}}, {"INITIALIZED", {0, 1}}, {"READY", {0, 2}},
        {"COM_ERROR", {0, 3}}, {"ERROR", {0, 4}}, {"FAILURE", {0, 5}},
        {"FULLY_CHARGED", {0, 9}}, {"FORCE_READY", {0, 13}}, {"BOOTLOADER", {0, 14}},
        {"FACTORY_ACCESS", {0, 15}}, {"WAS_NOT_READY", {1, 2}}, {"ENERGY_REG_ERROR", {1, 4}},
        {"FLASH_ERROR", {1, 5}}, {"OVERTEMP", {1, 7}}, {"MEMORY_ERROR", {1, 8}},
        {"CONFIG_ERROR", {1, 9}}, {"OVERLOAD", {1, 10}}, {"EXECUTION_ERROR", {1, 11}},
        {"FLASH_FAILURE", {2, 5}}, {"FAN_FAILURE", {2, 6}}, {"DCDC_ERROR", {2, 7}},
        {"IDLE_CURRENT_ERROR", {2, 8}}, {"RS485_FRAMING_ERROR", {3, 0}}, {"RS485_PARITY_ERROR", {3, 1}},
        {"RS485_BUFFER_OV.", {3, 3}}, {"MODBUS_FRAME_ERROR", {3, 4}}, {"MODBUS_CRC_ERROR", {3, 5}},
    };
    // clang-format on
    return table;
}

// Called once, from mv_kind's static initialiser. The kind is plain data plus a driver factory.
DeviceKind build() {
    DeviceKind kind;
    kind.id = "morvane";
    kind.name = "Morvane";
    // No flash-time table on this kind.
    kind.layout.ftime_size = 0;
    // Pieces are joined in the order given. Because only the order within one register matters,
    // this kind's own STATUS bit (9) sits between the shared first and last STATUS pieces, keeping
    // STATUS in bit order.
    const std::vector<FlagBitRow> bits =
        flag_bits({status_first_bits(), status_bits, status_last_bits(), com_error_bits(), own_bits});
    // MapRows fields in declaration order: registers, parts, bits, lists, dicts. The diagnostic
    // counters are appended by build_registers.
    kind.registers = build_registers({register_rows, part_rows, bits, list_rows, dict_rows});
    // A copy of the Ze-DAD kind's commands. Calling zedad_kind() here builds that kind first if it
    // does not exist yet.
    kind.commands = zedad_kind().commands;
    // Each flag names a {word, bit} pair that agrees with the flag rows above. For example,
    // FULLY_CHARGED {0, 9} is the STATUS row at position 9, and FLASH_ERROR {1, 5} is the
    // ERROR_FLAGS row at position 5.
    kind.flags = flags();
    kind.make_driver = [](trov_modbus::Modbus* link, int address, std::optional<long> f_key) {
        // The MV pointer is converted to unique_ptr<Device>, so the factory returns the base type
        // that all kinds share.
        return std::unique_ptr<Device>(std::make_unique<MV>(link, address, f_key));
    };
    // These three names must match entries of this kind's map and flags table: SW_ID above, and
    // BOOTLOADER {0, 14} and FACTORY_ACCESS {0, 15} in flags().
    kind.sw_id_register = "SW_ID";
    kind.bootloader_flag = "BOOTLOADER";
    kind.factory_access_flag = "FACTORY_ACCESS";
    // Any firmware file name, at normal speed.
    kind.firmware = one_processor_firmware();
    // Only the energy table is listed in `tables`, in line with ftime_size 0. table_rights still
    // names both tables.
    kind.tables = {Table::energy};
    kind.table_rights = {Table::ftime, Table::energy};
    kind.settings_folder = SettingsFolder::folder_tree;
    // Pairs the SW_ID register with the one value listed for it.
    kind.expected_values = {{{"SW_ID"}, {1224}}};
    kind.config_device = "Morvane";
    // No bootloader panel and no settings loader: flashsvc programs and loads it.
    kind.tools = {"energy_widget"};
    // Tools reserved for factory access, kept apart from the one in `tools`.
    kind.factory_tools = {"nvm_widget", "access_view", "seq_view"};
    return kind;
}

}  // namespace

const DeviceKind& mv_kind() {
    // Built on the first call; the language makes that initialisation thread-safe. The returned
    // reference stays valid for the program, which is what the kind list's stored pointer needs.
    static const DeviceKind kind = build();
    return kind;
}

}  // namespace devices
