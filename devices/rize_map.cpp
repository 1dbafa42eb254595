// Ri-ZE 2.x register map, command list and flag table.
#include "devices/rize_map.h"

#include "devices/map_rows.h"
#include "devices/rize_device.h"
#include "devices/shared_map_rows.h"
#include "devices/value_tables.h"

namespace devices {

namespace {

// Settings (rw), then supervision (ro), in map order. Several records are
// views of the same words (byte halves, 32- and 64-bit groups).
const RegRow register_rows[] = {
    {"SERIAL", 0, "rw", "16", "Serial Number", "", "dec"},
    {"DATE_CODE", 1, "rw", "16", "Date code (YY,WW)", "", "wWW 20YY"},
    {"HW_REV", 2, "rw", "16", "Hardware rev.", "", "A.00"},
    {"PRODUCT_ID", 3, "rw", "16", "Product Id.", "U", "dec"},
    {"STORE_CAPACITY", 8, "rw", "16", "Storage capacity", "µF", "dec"},
    {"VIN_MIN", 10, "rw", "16", "Min input voltage", "V", "/1000"},
    {"VIN_MAX", 11, "rw", "16", "Max input voltage", "V", "/1000"},
    {"POWER_LIMITS", 12, "rw", "16", "Power limits", "", "parts"},
    {"MAX_CURRENT", 13, "rw", "16", "Max flash current", "A", "dec"},
    {"MODE", 16, "rw", "16", "Operating mode", "", "parts"},
    {"HT_START_TIMEOUT", 17, "rw", "16", "HT Start-up timeout", "ms", "dec"},
    {"TARGET_VOLT.", 18, "rw", "16", "Target voltage", "V", "/10"},
    {"SIMMER_CURRENT", 19, "rw", "16", "Simmer current", "mA", "dec"},
    {"IGBT_DELAY", 20, "rw", "16", "IGBT activation delay", "µs", "dec"},
    {"FLASH_CURRENT", 21, "rw", "16", "Flash current", "A", "parts"},
    {"MAX_FLASH_TIME", 22, "rw", "16", "Max Flash time", "µs", "dec"},
    {"TRIGGER_SETTINGS", 23, "rw", "16", "Trig. delay / width", "µs", "2xdec8"},
    {"RECOVERY_DELAYS", 24, "rw", "16", "Relax / Rearm times", "ms", "2xdec8"},
    {"FAN_SETTINGS", 32, "rw", "16", "Fan settings [Mode][%]", "", "parts"},
    {"FAN_FAULT_TH", 33, "rw", "16", "Fan fault threshold", "rpm", "dec"},
    {"GLITCH_FILTER", 34, "rw", "16", "Glitch filter", "µs", "dec8"},
    {"ENERGY_PASS_CRIT", 35, "rw", "16", "Energy pass criterias", "", "2xdec8"},
    {"MAX_ENERGY", 36, "rw", "16", "Max flash energy", "J", "/100"},
    {"MISS_FLASH_W", 37, "rw", "16", "Missed flash weight", "", "dec"},
    {"FLASH_HEALTH_TH", 38, "rw", "16", "Health threshold", "", "dec"},
    {"RESET_ON_FAIL", 39, "rw", "16", "Reset on failure", "s", "/10"},
    {"ALT_HOLDING_TIME", 40, "rw", "16", "Alt. Holding time", "ms", "dec"},
    {"MODBUS ADD PRESET", 48, "rw", "16", "Modbus add. preset", "", "dec8"},
    {"ENERGY_LV_PRESET_1", 49, "rw", "16", "Energy level preset 1", "", "2xdec8"},
    {"ENERGY_LV_PRESET_2", 50, "rw", "16", "Energy level preset 2", "", "2xdec8"},
    {"ENERGY_LV_PRESET_3", 51, "rw", "16", "Energy level preset 3", "", "2xdec8"},
    {"ENERGY_LV_PRESET_4", 52, "rw", "16", "Energy level preset 4", "", "2xdec8"},
    {"FTIME_PRESET", 53, "rw", "16", "Ftime_preset", "µs", "dec"},
    {"FLASH_DELAY", 54, "rw", "16", "Flash delay", "µs", "dec"},
    {"SYNC_DELAY", 55, "rw", "16", "Sync pulse delay", "µs", "dec"},
    {"SYNC_PULSE_WIDTH", 56, "rw", "16", "Sync pulse width", "µs", "dec"},
    {"FLASH_PERIOD", 57, "rw", "16", "Flash period", "ms", "dec"},
    {"BURST_SETTINGS", 58, "rw", "16", "Burst settings", "", "2xdec8"},
    {"NEG_OFFSET", 59, "rw", "16", "Negative offset", "µs", "dec"},
    {"INPUTS_CONF", 62, "rw", "16", "Inputs config", "", "bin"},
    {"OUTPUTS_CONF", 63, "rw", "16", "Outputs config", "", "bin"},
    {"ENERGY_HARD_SEL", 64, "rw", "16", "Energy hard select.", "", "input_select"},
    {"ADDR_HARD_SEL0", 65, "rw", "16", "Address hard sel. 0", "", "input_select"},
    {"ADDR_HARD_SEL1", 66, "rw", "16", "Address hard sel. 1", "", "input_select"},
    {"TRIGGERS_INPUT_SEL", 67, "rw", "16", "Triggers input select.", "", "trig_input_select"},
    {"MISC_INPUT_SEL", 68, "rw", "16", "Misc. input select.", "", "alt_input_select"},

    {"STATUS", 256, "ro", "16", "Status flags", "", "bitfield"},
    {"ERROR_FLAGS", 257, "ro", "16", "Error flags", "", "bitfield"},
    {"FAILURE_FLAGS", 258, "ro", "16", "Failure flags", "", "bitfield"},
    {"COM_ERRORS", 259, "ro", "8lsb", "Com errors", "", "bitfield"},
    {"INT_ERRORS", 259, "ro", "8msb", "Internal errors", "", "bitfield"},
    {"CONFIG_ERRORS", 260, "ro", "16", "Configuration errors", "", "bitfield"},
    {"INT_COM_ERRORS", 261, "ro", "16", "Int. com errors", "", "bitfield"},
    {"IO_STATE", 262, "ro", "16", "IO state", "", "bitfield"},
    {"HT_STATUS", 263, "ro", "16", "HT status flags", "", "bitfield"},
    {"HT_COM_ERRORS", 263, "ro", "16", "HT com errors", "", "bitfield"},
    {"BT_VCC_VOLTAGE", 264, "ro", "16", "BT Vcc voltage", "V", "/1000"},
    {"HT_SW_ID", 265, "ro", "16", "HT Soft Id", "", "soft_id_rev"},
    {"HT_RST_SRC", 266, "ro", "16", "HT rst src", "", "dict"},
    {"CPU_ID", 267, "ro", "16", "CPU Id", "", "hex"},
    {"BT_SW_ID", 268, "ro", "16", "Soft Id", "", "soft_id_rev"},
    {"BT_RST_SRC", 269, "ro", "16", "Reset source", "", "dict"},
    {"MODBUS_ADDRESS", 270, "ro", "8lsb", "Modbus address", "", "dec"},
    {"ENERGY_LEVEL_1", 271, "ro", "8lsb", "Energy level 1", "", "dec"},
    {"ENERGY_LEVEL_2", 271, "ro", "8msb", "Energy level 2", "", "dec"},
    {"ENERGY_LEVEL_3", 272, "ro", "8lsb", "Energy level 3", "", "dec"},
    {"ENERGY_LEVEL_4", 272, "ro", "8msb", "Energy level 4", "", "dec"},
    {"ENERGY_LEVELS", 271, "ro", "32", "Energy levels [1:4]", "", "4xdec8_rev"},
    {"INPUT_VOLTAGE", 273, "ro", "16", "Input voltage", "V", "/1000"},
    {"TEMPERATURE", 274, "ro", "16", "Temperature", "°C", "dec8s"},
    {"HT_VCC_VOLTAGE", 275, "ro", "16", "HT Vcc voltage", "V", "/1000"},
    {"HT_VOLTAGE", 276, "ro", "16", "HT voltage", "V", "/10"},
    {"FLASH_VOLTAGES", 277, "ro", "32", "Flash voltages", "V", "2xdec16/10"},
    {"FLASH_VOLTAGES_B", 277, "ro", "32", "Flash voltages", "", "dec"},
    {"PRE_VOLTAGE", 277, "ro", "16", "Pre-Flash voltage", "V", "/10"},
    {"POST_VOLTAGE", 278, "ro", "16", "Post-Flash voltage", "V", "/10"},
    {"FLASH_ENERGY", 279, "ro", "16", "Flash energy", "J", "/100"},
    {"FLASH_POWER", 280, "ro", "16", "Flash power", "W", "/100"},
    {"NOT_READY_COUNT", 281, "ro", "16", "Was not ready count", "", "dec"},
    {"FLASH_ERR_COUNT", 282, "ro", "16", "Flash errror count", "", "dec"},
    {"HEALTH", 283, "ro", "16", "Health indicator", "", "dec"},
    {"FAN_MOD", 284, "ro", "8lsb", "Fan modulation", "%", "dec"},
    {"FIRST_EMPTY_AREA", 284, "ro", "8msb", "First empty area", "", "dec"},
    {"FAN_SPEED", 285, "ro", "16", "Fan speed", "rpm", "dec"},
    {"MIN_INPUT_VOLT", 286, "ro", "16", "Min Input voltage", "V", "/1000"},
    {"TARGET_ENERGY", 287, "ro", "16", "Target energy", "J", "/100"},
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
    {"FTIME[0]", 305, "ro", "16", "Ftime 0", "µs", "dec"},
    {"FTIME[1]", 306, "ro", "16", "Ftime 1", "µs", "dec"},
    {"FTIME[2]", 307, "ro", "16", "Ftime 2", "µs", "dec"},
    {"FTIME[3]", 308, "ro", "16", "Ftime 3", "µs", "dec"},
    {"FTIME[0:1]", 305, "ro", "32", "Ftime 1 - Ftime 0", "µs", "2xdec16"},
    {"FTIME[2:3]", 307, "ro", "32", "Ftime 3 - Ftime 2", "µs", "2xdec16"},
    {"FTIME[0:3]", 305, "ro", "64", "Ftimes [1:4]", "µs", "4xdec16_rev"},
    {"HARD_SEL_ENERGY", 309, "ro", "8lsb", "Hard sel. Energy", "", "dec"},
    {"HARD_SEL_ADDR", 309, "ro", "8msb", "Hard selected Addr.", "", "dec"},
    {"HARD_SELECT", 309, "ro", "16", "HW sel Add & Energy", "", "2xdec8"},
    {"ENERGY[0]", 310, "ro", "16", "Energy 0", "µs", "dec"},
    {"ENERGY[1]", 311, "ro", "16", "Energy 1", "µs", "dec"},
    {"ENERGY[2]", 312, "ro", "16", "Energy 2", "µs", "dec"},
    {"ENERGY[3]", 313, "ro", "16", "Energy 3", "µs", "dec"},
    {"ENERGY[0:1]", 310, "ro", "32", "Energy 1 - Energy 0", "J", "2x/100"},
    {"ENERGY[2:3]", 312, "ro", "32", "Energy 3 - Energy 2", "J", "2x/100"},
    {"ENERGY[0:3]", 310, "ro", "64", "Energy [1:4]", "J", "4x/100_rev"},
    {"BT_HW_REV", 314, "ro", "16", "BT Hardware rev.", "", "A.00"},
    {"HT_HW_REV", 315, "ro", "16", "HT Hardware rev.", "", "A.00"},
    {"SYNC_PERIOD", 316, "ro", "16", "Sync Period", "µs", "x16"},
    {"SPARE[0]", 320, "ro", "16", "Spare 0", "", "dec"},
    {"SPARE[1]", 321, "ro", "16", "Spare 1", "", "dec"},
    {"SPARE[2]", 322, "ro", "16", "Spare 2", "", "dec"},
    {"SPARE[3]", 323, "ro", "16", "Spare 3", "", "dec"},
    {"SPARE[0:3]", 320, "ro", "64", "Spares [0:3]", "", "4xdec16_rev_just"},
};

// Each value table is a function-local static, built on the first call and returned by reference,
// so part_rows can hold the function itself rather than a table. These numbers are values of
// MODE's 4-bit "Flash mode" field (bits 0 to 3), so codes 3 to 15 have no name here. The setter
// table flash_mode_values gives the same numbers 0, 1 and 2 under other names ("ftime", "bursts",
// "energy_reg"), so renumbering a mode means changing both tables.
const ValueDict& flash_modes() {
    static const ValueDict d = {{"Ftime", 0}, {"Bursts", 1}, {"Reg.", 2}};
    return d;
}
// Values of MODE's 2-bit "Simmer mode" field at bits 6 and 7; of its four codes, 3 has no name.
// simmer_mode_values maps set_mode's names onto the same numbers 0 to 2.
const ValueDict& simmer_modes() {
    static const ValueDict d = {{"OFF", 0}, {"Pulsed", 1}, {"Relax", 2}};
    return d;
}
// Values of the four 1-bit polarity fields of OUTPUTS_CONF, at bits 0, 4, 8 and 12.
const ValueDict& output_polarity() {
    static const ValueDict d = {{"Active low", 0}, {"Active high", 1}};
    return d;
}
// Values of the four 3-bit mode fields of OUTPUTS_CONF (bits 1 to 3, 5 to 7, 9 to 11, 13 to 15),
// so all eight codes 0 to 7 have a name. Example: OUTPUTS_CONF = 0x000B has bit 0 = 1, "Active
// high", and bits 1 to 3 = 0b101 = 5, "Ready", for output 1, with the other three outputs at 0,
// "Active low" and "Released".
const ValueDict& output_mode() {
    static const ValueDict d = {{"Released", 0}, {"Forced Low", 1}, {"Synchronisation output", 2},
                                {"Done", 3},     {"Fault", 4},      {"Ready", 5},
                                {"Failure", 6},  {"Acknoledge", 7}};
    return d;
}
// Built once from levels_then with one extra name. It serves both fields of ENERGY_LV_PRESET_1 and
// the alternate field of presets 2 to 4. The primary field of presets 2 to 4 takes
// hardware_then_levels instead, so preset 1's primary level is the only primary field using this
// table.
const ValueDict& levels_hardware_last() {
    static const ValueDict d = levels_then("Hardware selection");
    return d;
}

// Each row splits one register of register_rows, named exactly as there, into a field: label,
// start bit, width, format, unit, optional (min, max) range and optional value-table function. A
// field covers bits start to start + width - 1: "Fan mode" at 8 with width 3 covers bits 8 to 10,
// and each 5-bit energy level field holds 0 to 31. Rows of one register need not follow bit order,
// as FAN_SETTINGS lists bit 8 before bit 0. FLASH_VOLTAGES_B's two 16-bit halves split the 32-bit
// view at word 277, which PRE_VOLTAGE and POST_VOLTAGE read as single words.
const PartRow part_rows[] = {
    {"DATE_CODE", "Week", 0, 8, "dec", "", std::pair{1, 52}, nullptr},
    {"DATE_CODE", "Year", 8, 8, "dec", "", std::nullopt, nullptr, years_2000_2099},
    {"POWER_LIMITS", "Overtemp threshold", 0, 8, "dec", "°C", std::pair{0, 100}, nullptr},
    {"POWER_LIMITS", "Maximum power", 8, 8, "dec", "W", std::pair{0, 255}, nullptr},
    {"MODE", "Flash mode", 0, 4, "dict", "", std::nullopt, flash_modes},
    {"MODE", "Boost mode", 4, 2, "dict", "", std::nullopt, boost_mode_dict},
    {"MODE", "Simmer mode", 6, 2, "dict", "", std::nullopt, simmer_modes},
    {"MODE", "Extra modes", 8, 4, "dict", "", std::nullopt, extra_mode_dict},
    {"FLASH_CURRENT", "Pri. current", 0, 8, "x10", "A", std::pair{0, 255}, nullptr},
    {"FLASH_CURRENT", "Alt. current", 8, 8, "x10", "A", std::pair{0, 255}, nullptr},
    {"TRIGGER_SETTINGS", "Trig width", 0, 8, "dec", "", std::pair{0, 255}, nullptr},
    {"TRIGGER_SETTINGS", "Trig delay", 8, 8, "dec", "", std::pair{0, 255}, nullptr},
    {"RECOVERY_DELAYS", "Rearm time", 0, 8, "dec", "", std::pair{0, 255}, nullptr},
    {"RECOVERY_DELAYS", "Relax time", 8, 8, "dec", "", std::pair{0, 255}, nullptr},
    {"FAN_SETTINGS", "Fan mode", 8, 3, "dict", "", std::nullopt, fan_mode_dict},
    {"FAN_SETTINGS", "Fan base level", 0, 8, "dec", "%", std::pair{0, 100}, nullptr},
    {"ENERGY_PASS_CRIT", "Max abs energy dev.", 0, 8, "dec", "J/10", std::pair{0, 255}, nullptr},
    {"ENERGY_PASS_CRIT", "Max energy dev. rate", 8, 8, "dec", "%", std::pair{0, 255}, nullptr},
    {"ENERGY_LV_PRESET_1", "Primary energy level", 0, 5, "dec", "", std::nullopt, levels_hardware_last},
    {"ENERGY_LV_PRESET_1", "Alternate energy level", 8, 5, "dec", "", std::nullopt, levels_hardware_last},
    {"ENERGY_LV_PRESET_2", "Primary energy level", 0, 5, "dec", "", std::nullopt, hardware_then_levels},
    {"ENERGY_LV_PRESET_2", "Alternate energy level", 8, 5, "dec", "", std::nullopt, levels_hardware_last},
    {"ENERGY_LV_PRESET_3", "Primary energy level", 0, 5, "dec", "", std::nullopt, hardware_then_levels},
    {"ENERGY_LV_PRESET_3", "Alternate energy level", 8, 5, "dec", "", std::nullopt, levels_hardware_last},
    {"ENERGY_LV_PRESET_4", "Primary energy level", 0, 5, "dec", "", std::nullopt, hardware_then_levels},
    {"ENERGY_LV_PRESET_4", "Alternate energy level", 8, 5, "dec", "", std::nullopt, levels_hardware_last},
    {"BURST_SETTINGS", "Flash intervals", 0, 8, "dec", "ms", std::pair{0, 255}, nullptr},
    {"BURST_SETTINGS", "Number of flashes", 8, 8, "dec", "", std::pair{0, 255}, nullptr},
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
    {"INPUTS_CONF", "Input 5 buffer", 12, 1, "dec", "", std::nullopt, input_12V_buffer_dict},
    {"INPUTS_CONF", "Input 6 buffer", 13, 1, "dec", "", std::nullopt, input_12V_buffer_dict},
    {"OUTPUTS_CONF", "Output 1 polarity", 0, 1, "dec", "", std::nullopt, output_polarity},
    {"OUTPUTS_CONF", "Output 1 Mode", 1, 3, "dec", "", std::nullopt, output_mode},
    {"OUTPUTS_CONF", "Output 5 polarity", 4, 1, "dec", "", std::nullopt, output_polarity},
    {"OUTPUTS_CONF", "Output 5 Mode", 5, 3, "dec", "", std::nullopt, output_mode},
    {"OUTPUTS_CONF", "Output 7 polarity", 8, 1, "dec", "", std::nullopt, output_polarity},
    {"OUTPUTS_CONF", "Output 7 Mode", 9, 3, "dec", "", std::nullopt, output_mode},
    {"OUTPUTS_CONF", "Output 8 polarity", 12, 1, "dec", "", std::nullopt, output_polarity},
    {"OUTPUTS_CONF", "Output 8 Mode", 13, 3, "dec", "", std::nullopt, output_mode},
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
    {"MISC_INPUT_SEL", "Alt input", 0, 3, "dec", "", std::nullopt, alt_input_dict},
    {"FLASH_VOLTAGES_B", "pre-voltage", 0, 16, "/10", "V", std::nullopt, nullptr},
    {"FLASH_VOLTAGES_B", "post-voltage", 16, 16, "/10", "V", std::nullopt, nullptr},
};

// STATUS bits between the shared first and last ones.
const FlagBitRow status_bits[] = {
    {"STATUS", 7, "HT started", "VERT"},
    {"STATUS", 8, "Alt. energy level", "VERT"},
    {"STATUS", 9, "Fully charged", "VERT"},
};

// This kind's own bits of the other registers.
const FlagBitRow own_bits[] = {
    {"ERROR_FLAGS", 0, "Vin out of range", "JAUNE"},
    {"ERROR_FLAGS", 1, "HT out of reg", "JAUNE"},
    {"ERROR_FLAGS", 2, "Was not ready", "JAUNE"},
    {"ERROR_FLAGS", 3, "Simmer lost", "JAUNE"},
    {"ERROR_FLAGS", 4, "Energy reg err", "JAUNE"},
    {"ERROR_FLAGS", 5, "Flash error", "JAUNE"},
    {"ERROR_FLAGS", 6, "Fan error", "JAUNE"},
    {"ERROR_FLAGS", 7, "Overtemp", "JAUNE"},
    {"ERROR_FLAGS", 8, "Internal error", "JAUNE"},
    {"ERROR_FLAGS", 9, "Config error", "JAUNE"},
    {"ERROR_FLAGS", 10, "Overload", "JAUNE"},
    {"FAILURE_FLAGS", 7, "DCDC error", "ROUGE"},
    {"FAILURE_FLAGS", 8, "Idle current err", "ROUGE"},
    {"INT_ERRORS", 0, "Vcc error", "JAUNE"},
    {"INT_ERRORS", 1, "Memory error", "JAUNE"},
    {"INT_ERRORS", 2, "Internal com error", "JAUNE"},
    {"INT_ERRORS", 3, "Execution error", "JAUNE"},
    {"INT_ERRORS", 4, "Internal 12V error", "JAUNE"},
    {"CONFIG_ERRORS", 0, "Identity error", "JAUNE"},
    {"CONFIG_ERRORS", 1, "Hard. param error", "JAUNE"},
    {"CONFIG_ERRORS", 2, "Op. param error", "JAUNE"},
    {"CONFIG_ERRORS", 3, "Settings error", "JAUNE"},
    {"CONFIG_ERRORS", 4, "IOs settings error", "JAUNE"},
    {"CONFIG_ERRORS", 5, "Flash seq error", "JAUNE"},
    {"CONFIG_ERRORS", 6, "Sync seq error", "JAUNE"},
    {"CONFIG_ERRORS", 7, "Ftime table error", "JAUNE"},
    {"CONFIG_ERRORS", 8, "Energy table error", "JAUNE"},
    {"CONFIG_ERRORS", 9, "Config CRC error", "JAUNE"},
    {"INT_COM_ERRORS", 0, "BT Framing error", "JAUNE"},
    {"INT_COM_ERRORS", 1, "BT Fifo ovflow", "JAUNE"},
    {"INT_COM_ERRORS", 2, "BT Buffer overflow", "JAUNE"},
    {"INT_COM_ERRORS", 3, "BT Timeout", "JAUNE"},
    {"INT_COM_ERRORS", 4, "BT CRC error", "JAUNE"},
    {"INT_COM_ERRORS", 5, "BT content error", "JAUNE"},
    {"INT_COM_ERRORS", 6, "Exception", "JAUNE"},
    {"INT_COM_ERRORS", 8, "HT Framing error", "JAUNE"},
    {"INT_COM_ERRORS", 9, "HT Fifo overflow", "JAUNE"},
    {"INT_COM_ERRORS", 10, "HT Buffer ovflow", "JAUNE"},
    {"INT_COM_ERRORS", 11, "HT Frame length", "JAUNE"},
    {"INT_COM_ERRORS", 12, "HT CRC error", "JAUNE"},
    {"HT_STATUS", 0, "Initialized", "VERT"},
    {"HT_STATUS", 1, "Bootloader", "VERT"},
    {"HT_STATUS", 2, "Idle current err", "ROUGE"},
    {"HT_STATUS", 3, "Simmer lost", "JAUNE"},
    {"HT_STATUS", 4, "COM error", "JAUNE"},
    {"HT_STATUS", 6, "Clock ref error", "ROUGE"},
    {"HT_STATUS", 7, "Flash request err", "ROUGE"},
    {"HT_COM_ERRORS", 8, "Framing error", "JAUNE"},
    {"HT_COM_ERRORS", 9, "Fifo overflow", "JAUNE"},
    {"HT_COM_ERRORS", 10, "Buffer overflow", "JAUNE"},
    {"HT_COM_ERRORS", 11, "Frame length err", "JAUNE"},
    {"HT_COM_ERRORS", 12, "CRC error", "JAUNE"},
};

// Name lists for HT_SW_ID and BT_SW_ID, the two registers formatted "soft_id_rev" in
// register_rows. Each list has three names, and the two lists share only the first.
const ListRow list_rows[] = {
    {"HT_SW_ID", {"Unknow", "ReVA_ZE", "Boot_HT"}},
    {"BT_SW_ID", {"Unknow", "RiZE", "Boot"}},
};
// Both reset-source registers, formatted "dict" in register_rows, decode through the one shared
// rst_dict table.
const DictRow dict_rows[] = {{"HT_RST_SRC", rst_dict}, {"BT_RST_SRC", rst_dict}};

// The "FACTORY" commands sit on coils 64 to 69, past the command rights of
// the access bitmap.
const CmdRow clear_tube_count[] = {{"CLR_TUBE_COUNT", "Clear tube count", 6, "ON", 0.2}};
// Coils 65 and 69 each carry two commands, told apart only by the value written ("ON" or "OFF"),
// and coil 68 has none here. Every row leaves the fifth value empty, unlike clear_tube_count's
// 0.2, and adds the "FACTORY" tag as a sixth.
const CmdRow factory_link_tests[] = {
    {"LINK_CORRUPT_CRC", "Link Corrupt CRC", 64, "ON", std::nullopt, "FACTORY"},
    {"LINK_ADD_ONE_BYTE", "Link Add one byte", 65, "ON", std::nullopt, "FACTORY"},
    {"LINK_MISS_ONE_BYTE", "Link Miss one byte", 65, "OFF", std::nullopt, "FACTORY"},
    {"LINK_NINE_BITS", "Link Nine bits", 66, "ON", std::nullopt, "FACTORY"},
    {"LINK_OVERFLOW", "Link Overflow", 67, "ON", std::nullopt, "FACTORY"},
    {"FORCE_FLASH_N", "Force FLASH_N", 69, "ON", std::nullopt, "FACTORY"},
    {"RELEASE_FLASH_N", "Release FLASH_N", 69, "OFF", std::nullopt, "FACTORY"},
};
// The "OFF" half of coil 57, whose "ON" half, HT_STACK_OV, comes from the shared ht_boot_and_test
// rows. commands() places it straight after that group, mirroring how STACK_OV and STACK_UD share
// coil 25 within one shared group.
const CmdRow ht_stack_underflow[] = {{"HT_STACK_UD", "HT stack ud test", 57, "OFF"}};

// Built once on the first call and kept for the program's life. Groups join in the order passed,
// which is not coil order: clear_tube_count's coil 6 follows coils 0 to 5, but the factory coils
// 64 to 69 come before the HT groups starting at coil 33. Several names share a coil with opposite
// values, so a coil number alone does not pick out a command.
const std::vector<Cmd>& commands() {
    // clang-format off
    static const std::vector<Cmd> list = command_list({
        lock_and_basic_commands(), clear_tube_count, save_and_boot_commands(), ht_start_stop_commands(),
        counter_and_test_commands(), factory_link_tests, ht_basic_commands(), ht_boot_and_test_commands(),
        ht_stack_underflow, ht_link_test_commands(),
    });
    // clang-format on
    return list;
}

// Word 4 (register 260) holds the internal-error flags here, although the
// map shows them in the high byte of word 259; the firmware reports them so.
const FlagsDict& flags() {
    // clang-format off
    static const FlagsDict table = {
        {"CONFIGURED", {0, 0}}, {"INITIALIZED", {0, 1}}, {"READY", {0, 2}},
        {"COM_ERROR", {0, 3}}, {"ERROR", {0, 4}}, {"FAILURE", {0, 5}},
        {"HT_STARTED", {0, 7}}, {"ALT_ENERGY", {0, 8}}, {"FULLY_CHARGED", {0, 9}},
        {"BOOTLOADER", {0, 14}}, {"FACTORY_ACCESS", {0, 15}}, {"VIN_OUT_OF_RANGE", {1, 0}},
        {"HT_OUT_OF_REG", {1, 1}}, {"WAS_NOT_READY", {1, 2}}, {"SIMMER_LOST", {1, 3}},
        {"ENERGY_REG_ERROR", {1, 4}}, {"FLASH_ERROR", {1, 5}}, {"FAN_ERROR", {1, 6}},
        {"OVERTEMP", {1, 7}}, {"INTERNAL_ERROR", {1, 8}}, {"CONFIG_ERROR", {1, 9}},
        {"FLASH_FAILURE", {2, 5}}, {"FAN_FAILURE", {2, 6}}, {"DCDC_ERROR", {2, 7}},
        {"RS485_FRAMING_ERROR", {3, 0}}, {"RS485_PARITY_ERROR", {3, 1}}, {"RS485_BUFFER_OV.", {3, 3}},
        {"MODBUS_FRAME_ERROR", {3, 4}}, {"MODBUS_CRC_ERROR", {3, 5}}, {"VCC_ERROR", {4, 0}},
        {"MEMORY_ERROR", {4, 1}}, {"INTERNAL_COM_ERROR", {4, 2}}, {"EXECUTION_ERROR", {4, 3}},
        {"INT12V_OUT_OF_RANGE", {4, 4}},
    };
    // clang-format on
    return table;
}

// Fills one DeviceKind field by field. Only rize2_kind calls it, once, through its static. The bit
// rows are merged by flag_bits before build_registers takes them with the other tables. The STATUS
// groups are passed in rising bit order (0 to 5, 7 to 9, 13 to 15), which leaves bits 6 and 10 to
// 12 without a name.
DeviceKind build() {
    DeviceKind kind;
    // The id "rize2" and the display name "Ri-ZE 2.x" are separate strings. Changing one leaves
    // the other as it is.
    kind.id = "rize2";
    kind.name = "Ri-ZE 2.x";
    // FAILURE_FLAGS 7 and 8 (own bits) follow the shared 0 to 6.
    const std::vector<FlagBitRow> bits =
        flag_bits({status_first_bits(), status_bits, status_last_bits(), tube_failure_bits(), com_error_bits(),
                   six_input_io_bits(), own_bits});
    // build_registers receives the register rows, their parts, the merged flag bits and the list
    // and dict rows together. Each of the last four refers to registers only by the names in
    // register_rows, for example "HT_SW_ID" in list_rows or "MODE" in part_rows.
    kind.registers = build_registers({register_rows, part_rows, bits, list_rows, dict_rows});
    kind.commands = commands();
    kind.flags = flags();
    // Each call creates a new 2.x driver, rize_device::RiZE, and returns it as
    // std::unique_ptr<Device>, so the caller owns it. The Modbus link pointer, address and
    // optional key are handed on unchanged. The 1.x driver in rize_device_1x has the same class
    // name, so the namespace alone decides which generation this kind builds.
    kind.make_driver = [](trov_modbus::Modbus* link, int address, std::optional<long> f_key) {
        return std::unique_ptr<Device>(std::make_unique<rize_device::RiZE>(link, address, f_key));
    };
    // "BOOTLOADER" and "FACTORY_ACCESS" name keys of flags() (word 0, bits 14 and 15), and
    // "BT_SW_ID" names a register of register_rows. Renaming any of them there means changing the
    // string here too.
    kind.sw_id_register = "BT_SW_ID";
    kind.bootloader_flag = "BOOTLOADER";
    kind.factory_access_flag = "FACTORY_ACCESS";
    // The two-processor defaults are copied first and two fields are overridden afterwards.
    // Assigning two_processor_firmware() again later would undo both overrides.
    kind.firmware = two_processor_firmware();
    kind.firmware.name_pattern = "VuVO_ZU";
    kind.firmware.high_speed_default = true;
    // The two tables match the FTIME[...] and ENERGY[...] registers, the ftime_widget and
    // energy_widget tools, and CONFIG_ERRORS bits 7 and 8 ("Ftime table error", "Energy table
    // error").
    kind.tables = {Table::ftime, Table::energy};
    kind.settings_folder = SettingsFolder::folder_tree;
    // Each entry pairs one or more register names with the values listed for them. BT_SW_ID and
    // HT_SW_ID share a single value, and HW_REV lists two.
    kind.expected_values = {
        {{"VIN_MIN"}, {9500}}, {{"VIN_MAX"}, {31000}}, {{"BT_SW_ID", "HT_SW_ID"}, {1226}}, {{"HW_REV"}, {773, 1026}}};
    // config_device and config_sw_rev hold "Ri-ZE" and "2.x", the two parts of kind.name, as
    // separate strings.
    kind.config_device = "Ri-ZE";
    kind.config_sw_rev = "2.x";
    kind.tools = {"ftime_widget", "energy_widget", "settings_loader_widget", "boot_widget"};
    // Tools are given as plain widget names. The factory ones are kept in a list apart from the
    // ordinary tools.
    kind.factory_tools = {"nvm_widget", "access_view", "seq_view", "loader_widget"};
    return kind;
}

}  // namespace

// A function-local static, so build() runs on the first call only. Under the C++ rules for such
// statics, it is initialised once even when several threads make that first call together. The
// returned reference stays valid for the rest of the program.
const DeviceKind& rize2_kind() {
    static const DeviceKind kind = build();
    return kind;
}

}  // namespace devices
