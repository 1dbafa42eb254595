// Ze-DAD register map, command list and flag table.
#include "devices/zedad_map.h"

#include "devices/map_rows.h"
#include "devices/zedad_device.h"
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
    {"VIN_MIN", 10, "rw", "16", "Min input voltage", "V", "/1000"},
    {"VIN_MAX", 11, "rw", "16", "Max input voltage", "V", "/1000"},
    {"POWER_LIMITS", 12, "rw", "16", "Power limits", "", "parts"},
    {"TARGET_VOLT.", 16, "rw", "16", "Target voltage", "V", "/1000"},
    {"CONTINUOUS_MODE", 17, "rw", "16", "Continuous Mode", "", "dec"},
    {"TRIGGER_MODE", 18, "rw", "16", "Trigger Width Mode", "", "dec"},
    {"FLASH_DELAY", 19, "rw", "16", "Flash Delay", "µs", "dec"},
    {"FTIME[0]", 20, "rw", "16", "Ftime 0", "µs", "dec"},
    {"FTIME[1]", 21, "rw", "16", "Ftime 1", "µs", "dec"},
    {"FTIME[2]", 22, "rw", "16", "Ftime 2", "µs", "dec"},
    {"FTIME[3]", 23, "rw", "16", "Ftime 3", "µs", "dec"},
    {"LED_CURRENT[0]", 24, "rw", "16", "LEDs current 0", "mA", "dec"},
    {"LED_CURRENT[1]", 25, "rw", "16", "LEDs current 1", "mA", "dec"},
    {"LED_CURRENT[2]", 26, "rw", "16", "LEDs current 2", "mA", "dec"},
    {"LED_CURRENT[3]", 27, "rw", "16", "LEDs current 3", "mA", "dec"},
    {"ALT_FTIME[0]", 28, "rw", "16", "ALT Ftime 0", "µs", "dec"},
    {"ALT_FTIME[1]", 29, "rw", "16", "ALT Ftime 1", "µs", "dec"},
    {"ALT_FTIME[2]", 30, "rw", "16", "ALT Ftime 2", "µs", "dec"},
    {"ALT_FTIME[3]", 31, "rw", "16", "ALT Ftime 3", "µs", "dec"},
    {"ALT_LED_CURRENT[0]", 32, "rw", "16", "ALT LEDs current 0", "mA", "dec"},
    {"ALT_LED_CURRENT[1]", 33, "rw", "16", "ALT LEDs current 1", "mA", "dec"},
    {"ALT_LED_CURRENT[2]", 34, "rw", "16", "ALT LEDs current 2", "mA", "dec"},
    {"ALT_LED_CURRENT[3]", 35, "rw", "16", "ALT LEDs current 3", "mA", "dec"},
    {"RESET_ON_FAIL", 40, "rw", "16", "Reset on failure", "s", "/10"},
    {"ENERGY_MONI", 41, "rw", "16", "Energy Monitoring", "", "dec"},
    {"GLITCH_FILTER", 42, "rw", "16", "Glitch filter", "µs", "dec8"},
    {"MODBUS ADD PRESET", 48, "rw", "16", "Modbus add. preset", "", "dec8"},
    {"FLASH_PERIOD", 49, "rw", "16", "Flash period", "ms", "dec"},
    {"SYNC_DELAY", 50, "rw", "16", "Sync pulse delay", "µs", "dec"},
    {"SYNC_PULSE_WIDTH", 51, "rw", "16", "Sync pulse width", "µs", "dec"},
    {"NEG_OFFSET", 52, "rw", "16", "Negative offset", "µs", "dec"},
    {"INPUTS_CONF", 62, "rw", "16", "Inputs config", "", "bin"},
    {"OUTPUTS_CONF", 63, "rw", "16", "outputs config", "", "bin"},
    {"ENERGY_HARD_SEL", 64, "rw", "16", "Energy hard select.", "", "input_select"},
    {"ADDR_HARD_SEL0", 65, "rw", "16", "Address hard sel. 0", "", "input_select"},
    {"ADDR_HARD_SEL1", 66, "rw", "16", "Address hard sel. 1", "", "input_select"},
    {"TRIGGERS_INPUT_SEL", 67, "rw", "16", "Triggers input select.", "", "trig_input_select"},
    {"MISC_INPUT_SEL", 68, "rw", "16", "Misc. input select.", "", "input_select"},

    {"STATUS", 256, "ro", "16", "Status flags", "", "bitfield"},
    {"ERROR_FLAGS", 257, "ro", "16", "Error flags", "", "bitfield"},
    {"FAILURE_FLAGS", 258, "ro", "16", "Failure flags", "", "bitfield"},
    {"COM_ERRORS", 259, "ro", "8lsb", "Com errors", "", "bitfield"},
    {"INT_ERRORS", 259, "ro", "8msb", "Internal errors", "", "bitfield"},
    {"CONFIG_ERRORS", 260, "ro", "16", "Configuration errors", "", "bitfield"},
    {"IO_STATE", 261, "ro", "16", "IO state", "", "bitfield"},
    {"CPU_ID", 262, "ro", "16", "CPU Id", "", "hex"},
    {"SW_ID", 263, "ro", "16", "Soft Id", "", "soft_id_rev"},
    {"RST_SRC", 264, "ro", "16", "Reset source", "", "dict"},
    {"MODBUS_ADDRESS", 265, "ro", "8lsb", "Modbus address", "", "dec"},
    {"FLASH_ENERGY", 266, "ro", "16", "Flash Energy", "J", "/100"},
    {"INPUT_VOLTAGE", 268, "ro", "16", "Input voltage", "V", "/1000"},
    {"TEMPERATURE", 269, "ro", "16", "Temperature", "°C", "dec8s"},
    {"MIN_INPUT_VOLT", 270, "ro", "16", "Min Input voltage", "V", "/1000"},
    {"CAPACITOR_VOLTAGE", 271, "ro", "16", "Capacitor voltage", "V", "/1000"},
    {"FLASH_VOLTAGES", 272, "ro", "32", "Flash voltages", "V", "2xdec16/10"},
    {"PRE_VOLTAGE", 272, "ro", "16", "Pre-Flash voltage", "V", "/1000"},
    {"POST_VOLTAGE", 273, "ro", "16", "Post-Flash voltage", "V", "/1000"},
    {"FLASH_POWER", 274, "ro", "16", "Flash power", "W", "/100"},
    {"FLASH_ERR_COUNT", 275, "ro", "16", "Flash errror count", "", "dec"},
    {"MIN_MAX_TEMP", 276, "ro", "16", "Min and Max temp.", "°C", "2xdec8"},
    {"MAX_TEMP", 276, "ro", "8lsb", "Max temperature", "°C", "dec8s"},
    {"MIN_TEMP", 276, "ro", "8msb", "Min temperature", "°C", "dec8s"},
    {"START_COUNT", 277, "ro", "32", "Start count", "", "dec"},
    {"TIME_COUNT", 279, "ro", "32", "Time count", "min", "dec"},
    {"TOT_TIME_CNT", 281, "ro", "32", "Total time count", "min", "dec"},
    {"FLASH_COUNT", 283, "ro", "32", "Flash count", "", "dec"},
    {"TOT_FLASH_CNT", 285, "ro", "32", "Total flash count", "", "dec"},
    {"NVM_CORR_COUNT", 287, "ro", "8lsb", "NVM corrupt count", "", "dec"},
    {"NVM_RESET_COUNT", 287, "ro", "8msb", "NVM reset count", "", "dec"},
    {"FTIME_MAX[0]", 288, "ro", "16", "Max Ftime 0", "µs", "dec"},
    {"FTIME_MAX[1]", 289, "ro", "16", "Max Ftime 1", "µs", "dec"},
    {"FTIME_MAX[2]", 290, "ro", "16", "Max Ftime 2", "µs", "dec"},
    {"FTIME_MAX[3]", 291, "ro", "16", "Max Ftime 3", "µs", "dec"},
    {"MEAN_FREQUENCY[0]", 292, "ro", "16", "Mean Frequency 0", "Hz", "dec"},
    {"MEAN_FREQUENCY[1]", 293, "ro", "16", "Mean Frequency 1", "Hz", "dec"},
    {"MEAN_FREQUENCY[2]", 294, "ro", "16", "Mean Frequency 2", "Hz", "dec"},
    {"MEAN_FREQUENCY[3]", 295, "ro", "16", "Mean Frequency 3", "Hz", "dec"},
    {"FREQUENCY_MAX[0]", 296, "ro", "16", "Max Frequency 0", "Hz", "dec"},
    {"FREQUENCY_MAX[1]", 297, "ro", "16", "Max Frequency 1", "Hz", "dec"},
    {"FREQUENCY_MAX[2]", 298, "ro", "16", "Max Frequency 2", "Hz", "dec"},
    {"FREQUENCY_MAX[3]", 299, "ro", "16", "Max Frequency 3", "Hz", "dec"},
    {"MEAN_ENERGY", 300, "ro", "16", "Mean Energy", "J", "/100"},
    {"GLITCH_COUNT", 301, "ro", "8lsb", "Glitch count", "", "dec"},
    {"HARD_SEL_ENERGY", 302, "ro", "8lsb", "Hard sel. Energy", "", "dec"},
    {"HARD_SEL_ADDR", 302, "ro", "8msb", "Hard selected Addr.", "", "dec"},
    {"HARD_SELECT", 302, "ro", "16", "Hard sel [Addr,NRG]", "", "2xdec8"},
    {"NOT_READY_COUNT", 303, "ro", "16", "Was not ready count", "", "dec"},
    {"FIRST_EMPTY_AREA", 304, "ro", "8msb", "First empty area", "", "dec"},
    {"SYNC_PERIOD", 305, "ro", "16", "Sync Period", "µs", "x16"},
};

// Used by the four 1-bit TRIGGER_MODE parts, one per trigger.
const ValueDict& off_on() {
    static const ValueDict d = {{"Off", 0}, {"On", 1}};
    return d;
}
// The outputs' polarity texts, worded apart from the inputs' input_polarity_dict.
const ValueDict& output_polarity() {
    static const ValueDict d = {{"Active low", 0}, {"Active high", 1}};
    return d;
}
// Seven texts for 0 to 6 in the 3-bit output mode fields; 7 has no text.
const ValueDict& output_mode() {
    static const ValueDict d = {{"Released", 0}, {"Forced Low", 1}, {"Synchronisation output", 2},
                                {"Done", 3},     {"Fault", 4},      {"Ready", 5},
                                {"Failure", 6}};
    return d;
}

// The two numbers of a row give the part's first bit and its width. Each of the four OUTPUTS_CONF
// outputs thus takes a 1-bit polarity and a 3-bit mode, at bits 0, 4, 8 and 12. The eight address
// selectors are split over ADDR_HARD_SEL0 and ADDR_HARD_SEL1, four 4-bit input_dict_2 fields in
// each. Value tables are given as function names, not called, so each table is built on its first
// use. INPUTS_CONF uses the 5V buffer texts here, though the driver also offers the 12V ones.
const PartRow part_rows[] = {
    {"DATE_CODE", "Week", 0, 8, "dec", "", std::pair{1, 52}, nullptr},
    {"DATE_CODE", "Year", 8, 8, "dec", "", std::nullopt, nullptr, years_2000_2099},
    {"POWER_LIMITS", "Overtemp threshold", 0, 8, "dec", "°C", std::pair{0, 100}, nullptr},
    {"POWER_LIMITS", "Maximum power", 8, 8, "dec", "W", std::pair{0, 255}, nullptr},
    {"TRIGGER_MODE", "Trigger 0 Width Mode", 0, 1, "dec", "", std::nullopt, off_on},
    {"TRIGGER_MODE", "Trigger 1 Width Mode", 1, 1, "dec", "", std::nullopt, off_on},
    {"TRIGGER_MODE", "Trigger 2 Width Mode", 2, 1, "dec", "", std::nullopt, off_on},
    {"TRIGGER_MODE", "Trigger 3 Width Mode", 3, 1, "dec", "", std::nullopt, off_on},
    {"INPUTS_CONF", "Input 1 Polarity", 0, 1, "dec", "", std::nullopt, input_polarity_dict},
    {"INPUTS_CONF", "Input 2 Polarity", 1, 1, "dec", "", std::nullopt, input_polarity_dict},
    {"INPUTS_CONF", "Input 3 Polarity", 2, 1, "dec", "", std::nullopt, input_polarity_dict},
    {"INPUTS_CONF", "Input 4 Polarity", 3, 1, "dec", "", std::nullopt, input_polarity_dict},
    {"INPUTS_CONF", "Input 5 Polarity", 4, 1, "dec", "", std::nullopt, input_polarity_dict},
    {"INPUTS_CONF", "Input 6 Polarity", 5, 1, "dec", "", std::nullopt, input_polarity_dict},
    {"INPUTS_CONF", "Input 1 buffer", 8, 1, "dec", "", std::nullopt, input_5V_buffer_dict},
    {"INPUTS_CONF", "Input 2 buffer", 9, 1, "dec", "", std::nullopt, input_5V_buffer_dict},
    {"INPUTS_CONF", "Input 3 buffer", 10, 1, "dec", "", std::nullopt, input_5V_buffer_dict},
    {"INPUTS_CONF", "Input 4 buffer", 11, 1, "dec", "", std::nullopt, input_5V_buffer_dict},
    {"INPUTS_CONF", "Input 5 buffer", 12, 1, "dec", "", std::nullopt, input_5V_buffer_dict},
    {"INPUTS_CONF", "Input 6 buffer", 13, 1, "dec", "", std::nullopt, input_5V_buffer_dict},
    {"OUTPUTS_CONF", "Output 1 polarity", 0, 1, "dec", "", std::nullopt, output_polarity},
    {"OUTPUTS_CONF", "output 1 Mode", 1, 3, "dec", "", std::nullopt, output_mode},
    {"OUTPUTS_CONF", "Output 5 polarity", 4, 1, "dec", "", std::nullopt, output_polarity},
    {"OUTPUTS_CONF", "output 5 Mode", 5, 3, "dec", "", std::nullopt, output_mode},
    {"OUTPUTS_CONF", "Output 7 polarity", 8, 1, "dec", "", std::nullopt, output_polarity},
    {"OUTPUTS_CONF", "output 7 Mode", 9, 3, "dec", "", std::nullopt, output_mode},
    {"OUTPUTS_CONF", "Output 8 polarity", 12, 1, "dec", "", std::nullopt, output_polarity},
    {"OUTPUTS_CONF", "output 8 Mode", 13, 3, "dec", "", std::nullopt, output_mode},
    {"ENERGY_HARD_SEL", "Energy Hsel bit0", 0, 4, "dec", "", std::nullopt, input_dict_2},
    {"ENERGY_HARD_SEL", "Energy Hsel bit1", 4, 4, "dec", "", std::nullopt, input_dict_2},
    {"ENERGY_HARD_SEL", "Energy Hsel bit2", 8, 4, "dec", "", std::nullopt, input_dict_2},
    {"ENERGY_HARD_SEL", "Energy Hsel bit3", 12, 4, "dec", "", std::nullopt, input_dict_2},
    {"ADDR_HARD_SEL0", "Address Hsel bit0", 0, 4, "dec", "", std::nullopt, input_dict_2},
    {"ADDR_HARD_SEL0", "Address Hsel bit1", 4, 4, "dec", "", std::nullopt, input_dict_2},
    {"ADDR_HARD_SEL0", "Address Hsel bit2", 8, 4, "dec", "", std::nullopt, input_dict_2},
    {"ADDR_HARD_SEL0", "Address Hsel bit3", 12, 4, "dec", "", std::nullopt, input_dict_2},
    {"ADDR_HARD_SEL1", "Address Hsel bit4", 0, 4, "dec", "", std::nullopt, input_dict_2},
    {"ADDR_HARD_SEL1", "Address Hsel bit5", 4, 4, "dec", "", std::nullopt, input_dict_2},
    {"ADDR_HARD_SEL1", "Address Hsel bit6", 8, 4, "dec", "", std::nullopt, input_dict_2},
    {"ADDR_HARD_SEL1", "Address Hsel bit7", 12, 4, "dec", "", std::nullopt, input_dict_2},
    {"TRIGGERS_INPUT_SEL", "Trigger 1 input", 0, 3, "dec", "", std::nullopt, input_dict_1},
    {"TRIGGERS_INPUT_SEL", "Trigger 2 input", 4, 3, "dec", "", std::nullopt, input_dict_1},
    {"TRIGGERS_INPUT_SEL", "Trigger 3 input", 8, 3, "dec", "", std::nullopt, input_dict_1},
    {"TRIGGERS_INPUT_SEL", "Trigger 4 input", 12, 3, "dec", "", std::nullopt, input_dict_1},
    {"MISC_INPUT_SEL", "Alt input", 0, 3, "dec", "", std::nullopt, input_dict_1},
};

// STATUS bits between the shared first and last ones.
const FlagBitRow status_bits[] = {
    {"STATUS", 6, "Overrun", "JAUNE"},
    {"STATUS", 8, "ALT Trigger", "VERT"},
};

// This kind's own bits of the other registers.
const FlagBitRow own_bits[] = {
    {"ERROR_FLAGS", 0, "Vin out of range", "JAUNE"},
    {"ERROR_FLAGS", 2, "Was not ready", "JAUNE"},
    {"ERROR_FLAGS", 4, "Energy reg err", "JAUNE"},
    {"ERROR_FLAGS", 5, "Flash error", "JAUNE"},
    {"ERROR_FLAGS", 7, "Overtemp", "JAUNE"},
    {"ERROR_FLAGS", 8, "Internal error", "JAUNE"},
    {"ERROR_FLAGS", 9, "Config error", "JAUNE"},
    {"ERROR_FLAGS", 10, "Overload", "JAUNE"},
    {"FAILURE_FLAGS", 5, "Flash failure", "ROUGE"},
    {"FAILURE_FLAGS", 7, "DCDC error", "ROUGE"},
    {"COM_ERRORS", 0, "RS485 Frame error", "JAUNE"},
    {"COM_ERRORS", 1, "RS485 Parity error", "JAUNE"},
    {"COM_ERRORS", 2, "RS485 Fifo ovflow", "JAUNE"},
    {"COM_ERRORS", 3, "RS485 Buf. ovflow", "JAUNE"},
    {"COM_ERRORS", 5, "Modbus Frame err", "JAUNE"},
    {"COM_ERRORS", 6, "Modbus CRC error", "JAUNE"},
    {"INT_ERRORS", 1, "Memory error", "JAUNE"},
    {"INT_ERRORS", 3, "Execution error", "JAUNE"},
    {"CONFIG_ERRORS", 0, "Identity error", "JAUNE"},
    {"CONFIG_ERRORS", 1, "Hard. param. error", "JAUNE"},
    {"CONFIG_ERRORS", 2, "Op. param. error", "JAUNE"},
    {"CONFIG_ERRORS", 3, "Settings error", "JAUNE"},
    {"CONFIG_ERRORS", 4, "IOs settings error", "JAUNE"},
    {"CONFIG_ERRORS", 5, "Flash seq. error", "JAUNE"},
    {"CONFIG_ERRORS", 6, "Sync seq error", "JAUNE"},
    {"CONFIG_ERRORS", 7, "Ftime table error", "JAUNE"},
    {"CONFIG_ERRORS", 8, "Energy table error", "JAUNE"},
    {"CONFIG_ERRORS", 9, "Config CRC error", "JAUNE"},
};

// SW_ID, whose format is "soft_id_rev", takes its names from this three-entry list.
const ListRow list_rows[] = {{"SW_ID", {"Unknow", "ZeDAD", "Boot"}}};
// RST_SRC, whose format is "dict", takes its texts from rst_dict.
const DictRow dict_rows[] = {{"RST_SRC", rst_dict}};

// Coil 6 follows the RESET to SAVE_SETTINGS coils 1 to 5 of the shared basic rows, which is why
// this row sits right after them.
const CmdRow clear_tube_count[] = {{"CLR_TUBE_COUNT", "Clear tube count", 6, "ON", 0.2}};

// command_list joins the spans in the order given. No START_HT, STOP_HT or HT piece is included,
// so the Ze-DAD list has none of those commands. The list is built once and reused by every call.
const std::vector<Cmd>& commands() {
    static const std::vector<Cmd> list = command_list(
        {lock_and_basic_commands(), clear_tube_count, save_and_boot_commands(), counter_and_test_commands()});
    return list;
}

// Each flag name maps to a pair of numbers. The kind's bootloader_flag and factory_access_flag
// name the BOOTLOADER {0, 14} and FACTORY_ACCESS {0, 15} entries, so renaming either entry means
// changing those fields too. Only these 24 names can be looked up as flags; bits such as ALT
// Trigger have no name here.
const FlagsDict& flags() {
    // clang-format off
    static const FlagsDict table = {
        {"CONFIGURED", {0, 0}},        {"INITIALIZED", {0, 1}},        {"READY", {0, 2}},
        {"COM_ERROR", {0, 3}},         {"ERROR", {0, 4}},              {"FAILURE", {0, 5}},
        {"OVERRUN", {0, 6}},           {"BOOTLOADER", {0, 14}},        {"FACTORY_ACCESS", {0, 15}},
        {"VIN_OUT_OF_RANGE", {1, 0}},  {"WAS_NOT_READY", {1, 2}},      {"OVERTEMP", {1, 7}},
        {"INTERNAL_ERROR", {1, 8}},    {"CONFIG_ERROR", {1, 9}},       {"OVERLOAD", {1, 10}},
        {"FLASH_FAILURE", {2, 5}},     {"DCDC_ERROR", {2, 7}},         {"RS485_FRAME_ERROR", {3, 0}},
        {"RS485_PARITY_ERROR", {3, 1}}, {"RS485_BUFFER_OV.", {3, 3}},  {"MODBUS_FRAME_ERROR", {3, 4}},
        {"MODBUS_CRC_ERROR", {3, 5}},  {"MEMORY_ERROR", {4, 1}},       {"EXECUTION_ERROR", {4, 3}},
    };
    // clang-format on
    return table;
}

// Runs once, from the static in zedad_kind. The driver factory it stores only constructs a ZeDAD
// when called later, so there is no start-up loop with the ZeDAD constructor, which itself calls
// zedad_kind.
DeviceKind build() {
    DeviceKind kind;
    kind.id = "zedad";
    kind.name = "Ze-DAD";
    // Joined in this order: shared STATUS bits 0 to 5, this kind's bits 6 and 8, shared bits 13 to
    // 15, the six-input IO_STATE bits, then this kind's bits of the other registers. STATUS bits 7
    // and 9 to 12 get no row.
    const std::vector<FlagBitRow> bits =
        flag_bits({status_first_bits(), status_bits, status_last_bits(), six_input_io_bits(), own_bits});
    // Parts, bits, lists and dicts name their register by its text, so renaming a register row
    // means renaming it in those rows as well. Some rows share one address: COM_ERRORS and
    // INT_ERRORS split 259 into low and high bytes. MAX_TEMP and MIN_TEMP do the same at 276, and
    // the 32-bit FLASH_VOLTAGES covers PRE_VOLTAGE and POST_VOLTAGE at 272 and 273.
    kind.registers = build_registers({register_rows, part_rows, bits, list_rows, dict_rows});
    kind.commands = commands();
    kind.flags = flags();
    // Captures nothing and returns the driver as unique_ptr<Device>, so callers hold only the base
    // type.
    kind.make_driver = [](trov_modbus::Modbus* link, int address, std::optional<long> f_key) {
        return std::unique_ptr<Device>(std::make_unique<ZeDAD>(link, address, f_key));
    };
    // SW_ID is the read-only register at 263.
    kind.sw_id_register = "SW_ID";
    kind.bootloader_flag = "BOOTLOADER";
    kind.factory_access_flag = "FACTORY_ACCESS";
    // This assignment replaces the whole firmware setting, so the three changes below must come
    // after it or they would be overwritten.
    kind.firmware = one_processor_firmware();
    kind.firmware.retry_log_level = logging::INFO;
    kind.firmware.final_error_has_text = true;
    kind.firmware.name_pattern = "Do-DOR-Izaz";
    // Only the current table is listed, which matches write_current_table; the Ze-DAD driver has
    // no energy table writer.
    kind.tables = {Table::current};
    kind.settings_folder = SettingsFolder::one_folder;
    // Raw register values: with the "/1000" format, 9500 and 31000 show as 9.5 V and 31 V. HW_REV
    // may be either of the two values.
    kind.expected_values = {{{"VIN_MIN"}, {9500}}, {{"VIN_MAX"}, {31000}}, {{"HW_REV"}, {1280, 1281}}};
    kind.config_device = "Ze-DAD";
    // Tools are named by text, in the order given.
    kind.tools = {"current_widget", "settings_loader_widget_LED", "boot_widget_LED"};
    kind.factory_tools = {"nvm_widget", "access_view"};
    return kind;
}

}  // namespace

// A function-local static, so the kind is built on the first call, thread-safely, and every later
// call returns the same object.
const DeviceKind& zedad_kind() {
    static const DeviceKind kind = build();
    return kind;
}

}  // namespace devices
