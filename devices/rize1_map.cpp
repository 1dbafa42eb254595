// Ri-ZE 1.x register map, command list and flag table. This generation has
// no shared value tables: the parts of its configuration registers carry
// their own texts.
#include "devices/rize1_map.h"

#include "devices/map_rows.h"
#include "devices/rize_device_1x.h"
#include "logging/logging.h"
#include "devices/shared_map_rows.h"
#include "devices/value_tables.h"

namespace devices {

namespace {

// Settings (rw), then supervision (ro), in map order.
const RegRow register_rows[] = {
    {"SERIAL", 0, "rw", "16", "Serial Number", "", "dec"},
    {"DATE_CODE", 1, "rw", "16", "Date code (YY,WW)", "", "wWW 20YY"},
    {"HW_REV", 2, "rw", "16", "Hardware rev.", "", "A.00"},
    {"PRODUCT_ID", 3, "rw", "16", "Product Id.", "U", "dec"},
    {"STORE_CAPACITY", 8, "rw", "16", "Storage capacity", "µF", "dec"},
    {"FS_VOLTAGE", 9, "rw", "16", "Full Scale voltage", "V", "/10"},
    {"VIN_MIN", 10, "rw", "16", "Min input voltage", "V", "/1000"},
    {"VIN_MAX", 11, "rw", "16", "Max input voltage", "V", "/1000"},
    {"MODE", 16, "rw", "16", "Operating mode", "", "list"},
    {"KICK_OFF_TIME", 17, "rw", "16", "Kick off timeout", "ms", "dec"},
    {"TARGET_VOLT.", 18, "rw", "16", "Target voltage", "V", "/10"},
    {"SIMMER_CURRENT", 19, "rw", "16", "Simmer current", "mA", "dec"},
    {"SIMMER_TIME", 20, "rw", "16", "Simmer time", "µs", "dec"},
    {"SIM_SUP_DELAY", 21, "rw", "16", "Simmer superv. delay", "µs", "dec"},
    {"MAX_FLASH_TIME", 22, "rw", "16", "Max Flash time", "µs", "dec"},
    {"TRIGGER_TIME", 23, "rw", "16", "Trigger time", "µs", "dec"},
    {"RECOVERY_DELAYS", 24, "rw", "16", "Relax/Trig recharge", "ms", "2xdec8"},
    {"FAN_SETTINGS", 32, "rw", "16", "Fan settings [Mode][%]", "", "parts"},
    {"FAN_FAULT_TH", 33, "rw", "16", "Fan fault threshold", "rpm", "dec"},
    {"OVERTEMP_TH", 34, "rw", "16", "Overtemp threshold", "°C", "dec8s"},
    {"MIN_ENERGY", 35, "rw", "16", "Min flash energy", "J", "/100"},
    {"MAX_ENERGY", 36, "rw", "16", "Max flash energy", "J", "/100"},
    {"MISS_FLASH_W", 37, "rw", "16", "Missed flash weight", "", "dec"},
    {"FLASH_HEALTH_TH", 38, "rw", "16", "Flash health thres.", "", "dec"},
    {"RESET_ON_FAIL", 39, "rw", "16", "Reset on failure", "s", "/10"},
    {"MODBUS ADD PRESET", 48, "rw", "16", "Modbus add. preset", "", "dec"},
    {"ENERGY_LV_PRESET", 49, "rw", "16", "Energy level preset", "", "2xdec8"},
    {"FTIME_PRESET", 50, "rw", "16", "Ftime_preset", "µs", "dec"},
    {"TRIG_DELAY", 51, "rw", "16", "Trigger delay", "µs", "dec"},
    {"SYNC_SHIFT", 52, "rw", "16", "Sync shifth", "", "dec16s"},
    {"SYNC_PULSE_WIDTH", 53, "rw", "16", "Sync pulse time", "µs", "dec"},
    {"FLASH_PERIOD", 54, "rw", "16", "Flash period", "ms", "dec"},
    {"IO5_CONF", 62, "rw", "16", "Input 5 config.", "", "bin"},
    {"IO6_CONF", 63, "rw", "16", "IO6 config.", "", "bin"},
    {"IO7_CONF", 64, "rw", "16", "Output 7 config.", "", "bin"},

    {"STATUS", 256, "ro", "16", "Status flags", "", "bitfield"},
    {"ERROR_FLAGS", 257, "ro", "16", "Error flags", "", "bitfield"},
    {"FAILURE_FLAGS", 258, "ro", "16", "Failure flags", "", "bitfield"},
    {"COM_ERRORS", 259, "ro", "16", "Com errors", "", "bitfield"},
    {"INT_ERRORS", 260, "ro", "16", "Internal errors", "", "bitfield"},
    {"INT_COM_ERRORS", 261, "ro", "16", "Int. com errors", "", "bitfield"},
    {"IO_STATE", 262, "ro", "16", "IO state", "", "bitfield"},
    {"HT_STATUS", 263, "ro", "16", "HT status flags", "", "bitfield"},
    {"HT_COM_ERRORS", 264, "ro", "16", "HT com errors", "", "bitfield"},
    {"HT_SW_ID", 265, "ro", "16", "HT Soft Id", "", "soft_id_rev"},
    {"HT_RST_SRC", 266, "ro", "16", "HT rst src", "", "dict"},
    {"CPU_ID", 267, "ro", "16", "CPU Id", "", "hex"},
    {"BT_SW_ID", 268, "ro", "16", "BT Soft Id", "", "soft_id_rev"},
    {"BT_RST_SRC", 269, "ro", "16", "BT Reset source", "", "dict"},
    {"MODBUS_ADDRESS", 270, "ro", "16", "Modbus address", "", "dec"},
    {"ENERGY_LEVEL", 271, "ro", "16", "Energy level", "", "dec"},
    {"FTIME", 272, "ro", "16", "Ftime", "µs", "dec"},
    {"INPUT_VOLTAGE", 273, "ro", "16", "Input voltage", "V", "/1000"},
    {"TEMPERATURE", 274, "ro", "16", "Temperature", "°C", "dec8s"},
    {"HT_VCC_VOLTAGE", 275, "ro", "16", "HT Vcc voltage", "V", "/1000"},
    {"HT_VOLTAGE", 276, "ro", "16", "HT voltage", "V", "/10"},
    {"PRE_VOLTAGE", 277, "ro", "16", "Pre-Flash voltage", "V", "/10"},
    {"POST_VOLTAGE", 278, "ro", "16", "Post-Flash voltage", "V", "/10"},
    {"FLASH_ENERGY", 279, "ro", "16", "Flash Energy", "J", "/100"},
    {"FLASH_POWER", 280, "ro", "16", "Flash power", "W", "/100"},
    {"SIM_LOST_TIME", 281, "ro", "16", "Sim Lost time", "µs", "dec"},
    {"FLASH_ERR_COUNT", 282, "ro", "16", "Flash errror count", "", "dec"},
    {"HEALTH", 283, "ro", "16", "Health indicator", "", "dec"},
    {"FAN_MOD", 284, "ro", "8lsb", "Fan modulation", "%", "dec"},
    {"FIRST_EMPTY_AREA", 284, "ro", "8msb", "First empty area", "", "dec"},
    {"FAN_SPEED", 285, "ro", "16", "Fan speed", "rpm", "dec"},
    {"MIN_INPUT_VOLT", 286, "ro", "16", "Min Input voltage", "V", "/1000"},
    {"DEBUG", 287, "ro", "16", "Debug", "", "dec"},
    {"MIN_MAX_TEMP", 288, "ro", "16", "Min and Max temp.", "°C", "2xdec8"},
    {"MAX_TEMP", 288, "ro", "8lsb", "Max temperature", "°C", "dec8s"},
    {"MIN_TEMP", 288, "ro", "8msb", "Min temperature", "°C", "dec8s"},
    {"START_COUNT", 289, "ro", "32", "Start count", "", "dec"},
    {"TIME_COUNT", 291, "ro", "32", "Time count", "min", "dec"},
    {"TOT_TIME_CNT", 293, "ro", "32", "Total time count", "min", "dec"},
    {"FLASH_COUNT", 295, "ro", "32", "Flash count", "", "dec"},
    {"TOT_FLASH_CNT", 297, "ro", "32", "Total flash count", "", "dec"},
    {"TUBE_REPLACE", 299, "ro", "32", "Tube replace", "", "dec"},
    {"TUBE_COUNT", 301, "ro", "32", "Tube count", "", "dec"},
    {"NVM_CORR_COUNT", 303, "ro", "8lsb", "NVM corrupt count", "", "dec"},
    {"NVM_RESET_COUNT", 303, "ro", "8msb", "NVM reset count", "", "dec"},
    {"SPARE[0]", 304, "ro", "16", "Spare 0", "", "dec"},
    {"SPARE[1]", 305, "ro", "16", "Spare 1", "", "dec"},
    {"SPARE[2]", 306, "ro", "16", "Spare 2", "", "dec"},
    {"SPARE[3]", 307, "ro", "16", "Spare 3", "", "dec"},
    {"SPARE[4]", 308, "ro", "16", "Spare 4", "", "dec"},
    {"SPARE[5]", 309, "ro", "16", "Spare 5", "", "dec"},
    {"SPARE[6]", 310, "ro", "16", "Spare 6", "", "dec"},
    {"SPARE[7]", 311, "ro", "16", "Spare 7", "", "dec"},
};

// The mode is a plain number; its one part lets the register edit dialog
// offer the three modes by name.
const ValueDict& operating_modes() {
    // Each value table is a function-local static, built on its first call and kept for the
    // program's life. That lets part_rows hold the functions themselves, so no construction order
    // between tables matters. The three modes fill MODE's whole 16-bit part with the values 0 to
    // 2.
    static const ValueDict d = {{"Fixed ftime", 0}, {"Bursts", 1}, {"Energy regulation", 2}};
    return d;
}
// IO5_CONF and IO6_CONF both use this table for bit 0. A one-bit part can only hold 0 or 1, which
// is all this table names.
const ValueDict& polarity_edges() {
    static const ValueDict d = {{"Active high / Rising edge", 0}, {"Active low / Falling edge", 1}};
    return d;
}
// These are the values of IO5_CONF's mode part, which starts at bit 1 and is four bits wide. Any
// value up to 15 would fit, but only 0 to 2 are named.
const ValueDict& input5_modes() {
    static const ValueDict d = {{"Not used", 0}, {"Flash trigger", 1}, {"Alternate energy level selector", 2}};
    return d;
}
// Input 5's buffer choice is the single bit 5 of IO5_CONF, just above the mode part.
const ValueDict& input5_buffers() {
    static const ValueDict d = {{"12V levels (2.0V / 8.0V schmitt trigger)", 0}, {"5V compatible (1.6V / 4.0V)", 1}};
    return d;
}
const ValueDict& io6_modes() {
    // The numbers 3 to 7 are not named. The highest value, 10, still fits the four-bit mode part
    // of IO6_CONF (0 to 15).
    static const ValueDict d = {{"Not_used (high impedance with weak pull-up)", 0},
                                {"Flash trigger", 1},
                                {"Alternate energy level selector", 2},
                                {"Low", 8},
                                {"High", 9},
                                {"Synchronisation output", 10}};
    return d;
}
// This is bit 5 of IO6_CONF, the same position as Input 5's buffer bit but with other thresholds.
const ValueDict& io6_buffers() {
    static const ValueDict d = {{"Schmitt trigger (1.0V / 4.0V)", 0}, {"TTL (0.8V / 2.0V)", 1}};
    return d;
}
// This is Output 7's polarity at bit 0. IO7_CONF has no buffer part, so only its bits 0 to 4 are
// described.
const ValueDict& output7_polarities() {
    static const ValueDict d = {{"Active  high (open state)", 0}, {"Active low (closed state)", 1}};
    return d;
}
// Output 7 names 0 and 8 to 10, the same numbers io6_modes uses for its output states, inside
// IO7_CONF's four-bit mode part.
const ValueDict& output7_modes() {
    static const ValueDict d = {
        {"Not used (open state)", 0}, {"Open", 8}, {"Closed", 9}, {"Synchronisation output", 10}};
    return d;
}

// Each row splits one register named in register_rows. The third and fourth columns are the first
// bit and the bit count, as the IO5_CONF rows show by covering bits 0, 1 to 4 and 5 with no gap. A
// range is given only for rows with no value table. RECOVERY_DELAYS holds the relax time in its
// low byte and the recharge time in its high byte, each 0 to 255, matching its "2xdec8" format.
// FAN_SETTINGS keeps a 3-bit mode in the high byte and the 0 to 100 % level in the low byte.
// ENERGY_LV_PRESET's two 5-bit fields at bits 0 and 8 can each hold 0 to 31.
const PartRow part_rows[] = {
    {"MODE", "Operating mode", 0, 16, "dict", "", std::nullopt, operating_modes},
    {"RECOVERY_DELAYS", "Flash relax time (ms)", 0, 8, "dec", "", std::pair{0, 255}, nullptr},
    {"RECOVERY_DELAYS", "Trigger recharge time (ms)", 8, 8, "dec", "", std::pair{0, 255}, nullptr},
    {"FAN_SETTINGS", "Fan mode", 8, 3, "dict", "", std::nullopt, fan_mode_dict},
    {"FAN_SETTINGS", "Fan base level", 0, 8, "dec", "%", std::pair{0, 100}, nullptr},
    {"ENERGY_LV_PRESET", "Primary energy level", 0, 5, "dec", "", std::nullopt, hardware_then_levels},
    {"ENERGY_LV_PRESET", "Alternate energy level", 8, 5, "dec", "", std::nullopt, hardware_then_levels},
    {"IO5_CONF", "Polarity", 0, 1, "dec", "", std::nullopt, polarity_edges},
    {"IO5_CONF", "Mode", 1, 4, "dec", "", std::nullopt, input5_modes},
    {"IO5_CONF", "Input buffer", 5, 1, "dec", "", std::nullopt, input5_buffers},
    {"IO6_CONF", "Polarity", 0, 1, "dec", "", std::nullopt, polarity_edges},
    {"IO6_CONF", "Mode", 1, 4, "dec", "", std::nullopt, io6_modes},
    {"IO6_CONF", "Buffer", 5, 1, "dec", "", std::nullopt, io6_buffers},
    {"IO7_CONF", "Polarity", 0, 1, "dec", "", std::nullopt, output7_polarities},
    {"IO7_CONF", "Mode", 1, 4, "dec", "", std::nullopt, output7_modes},
};

// STATUS bits between the shared first and last ones.
const FlagBitRow status_bits[] = {
    {"STATUS", 6, "DCDC kick off", "JAUNE"},
    {"STATUS", 7, "HT started", "VERT"},
    {"STATUS", 8, "Alt. energy level", "VERT"},
};

// This kind's own bits of the other registers.
const FlagBitRow own_bits[] = {
    {"ERROR_FLAGS", 0, "Vin out of range", "JAUNE"},
    {"ERROR_FLAGS", 1, "HT unreached", "JAUNE"},
    {"ERROR_FLAGS", 2, "Was not ready", "JAUNE"},
    {"ERROR_FLAGS", 3, "Simmer lost", "JAUNE"},
    {"ERROR_FLAGS", 4, "Energy reg. err", "JAUNE"},
    {"ERROR_FLAGS", 5, "Flash error", "JAUNE"},
    {"ERROR_FLAGS", 6, "Fan error", "JAUNE"},
    {"ERROR_FLAGS", 7, "Overtemp", "JAUNE"},
    {"ERROR_FLAGS", 8, "Internal error", "JAUNE"},
    {"ERROR_FLAGS", 9, "Config error", "JAUNE"},
    {"ERROR_FLAGS", 10, "Sequence error", "JAUNE"},
    {"COM_ERRORS", 0, "RS485 Framing err", "JAUNE"},
    {"COM_ERRORS", 1, "RS485 Parity error", "JAUNE"},
    {"COM_ERRORS", 2, "RS485 FIFO ovflow", "JAUNE"},
    {"COM_ERRORS", 3, "RS485 Buf. ovflow", "JAUNE"},
    {"COM_ERRORS", 5, "Modbus Frame error", "JAUNE"},
    {"COM_ERRORS", 6, "Modbus CRC error", "JAUNE"},
    {"INT_ERRORS", 0, "VCC error", "JAUNE"},
    {"INT_ERRORS", 1, "Memory error", "JAUNE"},
    {"INT_ERRORS", 2, "Internal com error", "JAUNE"},
    {"INT_ERRORS", 3, "Execution error", "JAUNE"},
    {"INT_COM_ERRORS", 0, "BT Framing error", "JAUNE"},
    {"INT_COM_ERRORS", 1, "BT FIFO overflow", "JAUNE"},
    {"INT_COM_ERRORS", 2, "BT Buffer ovflow", "JAUNE"},
    {"INT_COM_ERRORS", 3, "BT Timeout", "JAUNE"},
    {"INT_COM_ERRORS", 4, "BT CRC error", "JAUNE"},
    {"INT_COM_ERRORS", 5, "HT Framing error", "JAUNE"},
    {"INT_COM_ERRORS", 6, "HT FIFO overflow", "JAUNE"},
    {"INT_COM_ERRORS", 7, "HT Buffer ovflow", "JAUNE"},
    {"INT_COM_ERRORS", 8, "HT Timeout", "JAUNE"},
    {"INT_COM_ERRORS", 9, "HT CRC error", "JAUNE"},
    {"INT_COM_ERRORS", 10, "Exception error", "JAUNE"},
    {"IO_STATE", 0, "Input 1", "VERT"},
    {"IO_STATE", 1, "Input 2", "VERT"},
    {"IO_STATE", 2, "Input 3", "VERT"},
    {"IO_STATE", 3, "Input 4", "VERT"},
    {"IO_STATE", 4, "Input 5", "VERT"},
    {"IO_STATE", 5, "IO6", "VERT"},
    {"IO_STATE", 6, "Output 7", "VERT"},
    {"IO_STATE", 7, "ALIVE", "VERT"},
    {"IO_STATE", 8, "REQ_PWR", "JAUNE"},
    {"IO_STATE", 9, "SYNC", "JAUNE"},
    {"IO_STATE", 10, "CHARGE", "JAUNE"},
    {"HT_STATUS", 0, "Initialized", "VERT"},
    {"HT_STATUS", 1, "Ready", "VERT"},
    {"HT_STATUS", 2, "Full charged", "VERT"},
    {"HT_STATUS", 3, "Vcc error", "JAUNE"},
    {"HT_STATUS", 4, "Was not ready", "JAUNE"},
    {"HT_STATUS", 5, "Simmer lost", "JAUNE"},
    {"HT_STATUS", 6, "Flash error", "JAUNE"},
    {"HT_STATUS", 7, "Simmer error", "ROUGE"},
    {"HT_STATUS", 8, "WNR at ftime", "JAUNE"},
    {"HT_STATUS", 9, "NRJ reg. error", "ROUGE"},
    {"HT_STATUS", 10, "Overtemp", "ROUGE"},
    {"HT_STATUS", 11, "Sequence error", "JAUNE"},
    {"HT_STATUS", 12, "COM error", "JAUNE"},
    {"HT_STATUS", 13, "Energy error", "JAUNE"},
    {"HT_STATUS", 14, "Execution error", "ROUGE"},
    {"HT_STATUS", 15, "Bootloader", "VERT"},
    {"HT_COM_ERRORS", 0, "Frame error", "JAUNE"},
    {"HT_COM_ERRORS", 1, "FIFO overflow", "JAUNE"},
    {"HT_COM_ERRORS", 2, "Buffer overflow", "JAUNE"},
    {"HT_COM_ERRORS", 3, "RX timeout", "JAUNE"},
    {"HT_COM_ERRORS", 4, "CRC error", "JAUNE"},
};

// These are the texts of the two software-id registers, by position. bring_ht_to_bootloader
// searches HT_SW_ID's text for "Boot", which the name "Boot_HT" contains. The expected_values
// entry in build names both registers.
const ListRow list_rows[] = {
    {"HT_SW_ID", {"Unknow", "ReVA_ZE", "Boot_HT"}},
    {"BT_SW_ID", {"Unknow", "RiZE", "Boot"}},
};
// Both reset-source registers, which use the "dict" format in register_rows, share the one
// rst_dict.
const DictRow dict_rows[] = {{"HT_RST_SRC", rst_dict}, {"BT_RST_SRC", rst_dict}};

// This is the only command row here with a fifth value. It joins the list right after the lock and
// basic commands.
const CmdRow clear_tube_count[] = {{"CLR_TUBE_COUNT", "Clr tube count", 6, "ON", 0.2}};
// Commands 36 and 37 follow ht_basic_commands in the list built by commands().
const CmdRow ht_flash_and_count[] = {
    {"HT_FLASH", "HT Flash", 36, "ON"},
    {"HT_CLR_FSH_CNT", "HT Clr flsh cnt", 37, "ON"},
};
// This generation names the command with a space.
const CmdRow ht_stack_underflow[] = {{"HT_STACK UD", "HT stack ud test", 57, "OFF"}};
// Both rows use command 61: "ON" forces HT ready and "OFF" releases it, so the number alone does
// not identify a row.
const CmdRow ht_ready[] = {
    {"HT_FORCE_READY", "HT Force ready", 61, "ON"},
    {"HT_RELEASE_READY", "HT Release ready", 61, "OFF"},
};

// The list is built on the first call only. command_list receives the groups in this order, and
// the header states that commands are in map order. A new group therefore goes where its command
// numbers belong, and this generation's own rows sit between the shared groups.
const std::vector<Cmd>& commands() {
    // clang-format off
    static const std::vector<Cmd> list = command_list({
        lock_and_basic_commands(), clear_tube_count, save_and_boot_commands(), ht_start_stop_commands(),
        counter_and_test_commands(), ht_basic_commands(), ht_flash_and_count, ht_boot_and_test_commands(),
        ht_stack_underflow, ht_link_test_commands(), ht_ready,
    });
    // clang-format on
    return list;
}

// The firmware reports the Modbus frame and CRC errors at bits 4 and 5 of
// word 3, and the DCDC kick-off as HT_KICK-OFF; the map's labels differ.
const FlagsDict& flags() {
    // clang-format off
    static const FlagsDict table = {
        {"CONFIGURED", {0, 0}}, {"INITIALIZED", {0, 1}}, {"READY", {0, 2}},
        {"COM_ERROR", {0, 3}}, {"ERROR", {0, 4}}, {"FAILURE", {0, 5}},
        {"HT_KICK-OFF", {0, 6}}, {"HT_STARTED", {0, 7}}, {"ALT_ENERGY", {0, 8}},
        {"BOOTLOADER", {0, 14}}, {"FACTORY_ACCESS", {0, 15}}, {"VIN_OUT_OF_RANGE", {1, 0}},
        {"HT_UNREACHED", {1, 1}}, {"WAS_NOT_READY", {1, 2}}, {"SIMMER_LOST", {1, 3}},
        {"FLASH_ERROR", {1, 5}}, {"FAN_ERROR", {1, 6}}, {"OVERTEMP", {1, 7}},
        {"INTERNAL_ERROR", {1, 8}}, {"CONFIG_ERROR", {1, 9}}, {"SEQUENCE_ERROR", {1, 10}},
        {"FLASH_FAILURE", {2, 5}}, {"FAN_FAILURE", {2, 6}}, {"RS485_FRAMING_ERROR", {3, 0}},
        {"RS485_PARITY_ERROR", {3, 1}}, {"RS485_BUFFER_OV.", {3, 3}}, {"MODBUS_FRAME_ERROR", {3, 4}},
        {"MODBUS_CRC_ERROR", {3, 5}}, {"VCC_ERROR", {4, 0}}, {"MEMORY_ERROR", {4, 1}},
        {"INTERNAL_COM_ERROR", {4, 2}},
    };
    // clang-format on
    return table;
}

// Fills a DeviceKind field by field. The part, bit, list and dict rows refer to registers by their
// map names, as do the driver's calls such as "IO5_CONF", "SYNC_SHIFT" or "IO_STATE". Renaming a
// row in register_rows therefore means renaming it in every one of these places.
DeviceKind build() {
    DeviceKind kind;
    // The id and display name are separate from config_device and config_sw_rev set near the end,
    // which give the product as "Ri-ZE" and "1.x".
    kind.id = "rize1";
    kind.name = "Ri-ZE 1.x";
    // The flag bits are joined in this order: the shared first STATUS bits, this kind's STATUS
    // bits 6 to 8, the shared last STATUS bits, the tube failure bits, and then the other
    // registers' own bits.
    const std::vector<FlagBitRow> bits =
        flag_bits({status_first_bits(), status_bits, status_last_bits(), tube_failure_bits(), own_bits});
    // build_registers gets the five tables together. Each part, bit, list and dict row names its
    // register with the same text as register_rows.
    kind.registers = build_registers({register_rows, part_rows, bits, list_rows, dict_rows});
    kind.commands = commands();
    kind.flags = flags();
    // The driver's constructor calls rize1_kind() itself, so this factory may only run after
    // build() has returned. Calling it inside build() would re-enter the initialization of
    // rize1_kind's static.
    kind.make_driver = [](trov_modbus::Modbus* link, int address, std::optional<long> f_key) {
        return std::unique_ptr<Device>(std::make_unique<rize_device_1x::RiZE>(link, address, f_key));
    };
    // These names must exist elsewhere in this kind. BT_SW_ID is a register row, and BOOTLOADER
    // and FACTORY_ACCESS are keys of flags(), at bits 14 and 15 of word 0.
    kind.sw_id_register = "BT_SW_ID";
    kind.bootloader_flag = "BOOTLOADER";
    kind.factory_access_flag = "FACTORY_ACCESS";
    // The shared two-processor settings are assigned first. The three lines after it each change
    // one field, and they would be lost if kind.firmware were assigned again after them.
    kind.firmware = two_processor_firmware();
    kind.firmware.retry_log_level = logging::INFO;
    kind.firmware.name_pattern = "VuVO_ZU";
    kind.firmware.high_speed_default = true;
    // The flash-time table is the one RiZEBase::write_ftime_table sends in 64-word blocks.
    kind.tables = {Table::ftime, Table::energy};
    kind.settings_folder = SettingsFolder::folder_tree;
    // The values are raw register words. With VIN_MIN's "/1000" format, 9500 reads as 9.5 V, and
    // VIN_MAX's 31000 reads as 31 V. An entry that lists two registers applies one set of values
    // to both, and HW_REV accepts either of two values.
    kind.expected_values = {
        {{"VIN_MIN"}, {9500}}, {{"VIN_MAX"}, {31000}}, {{"BT_SW_ID", "HT_SW_ID"}, {1224}}, {{"HW_REV"}, {514, 768}}};
    kind.config_device = "Ri-ZE";
    kind.config_sw_rev = "1.x";
    kind.tools = {"ftime_widget", "energy_widget", "settings_loader_widget", "boot_widget"};
    kind.factory_tools = {"nvm_widget", "access_view", "seq_view", "loader_widget"};
    return kind;
}

}  // namespace

// This is a function-local static, so build() runs on the first call only. C++11 initialization
// guards concurrent first calls. Every caller, the driver constructor included, gets the same
// object.
const DeviceKind& rize1_kind() {
    static const DeviceKind kind = build();
    return kind;
}

}  // namespace devices
