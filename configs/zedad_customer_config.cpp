// The delivered build: a customer release for the Ze-DAD.
#include "configs/configurations.h"
#include "configs/shared_lists.h"

namespace configs {

namespace {

Configuration make() {
    Configuration c;
    c.module = "zedad_customer_config";
    c.title = "Ze-DAD Service software v2.0";
    c.LOG_HEIGHT = 6;
    c.RELEASE = "customer";
    c.DEVICE = "Ze-DAD";
    c.factory_reg_list = std::nullopt;

    // clang-format off
    c.setting_reg_list = {
        "SERIAL",          "DATE_CODE",          "HW_REV",             "PRODUCT_ID",
        "TARGET_VOLT.",    "STORE_CAPACITY",     "POWER_LIMITS",       "VIN_MIN",
        "VIN_MAX",         "CONTINUOUS_MODE",    "TRIGGER_MODE",       "FLASH_DELAY",
        "NEG_OFFSET",      "MODBUS ADD PRESET",  "FTIME[0]",           "FTIME[1]",
        "FTIME[2]",        "FTIME[3]",           "LED_CURRENT[0]",     "LED_CURRENT[1]",
        "LED_CURRENT[2]",  "LED_CURRENT[3]",     "ALT_FTIME[0]",       "ALT_FTIME[1]",
        "ALT_FTIME[2]",    "ALT_FTIME[3]",       "ALT_LED_CURRENT[0]", "ALT_LED_CURRENT[1]",
        "ALT_LED_CURRENT[2]", "ALT_LED_CURRENT[3]", "GLITCH_FILTER",    "INPUTS_CONF",
        "TRIGGERS_INPUT_SEL", "MISC_INPUT_SEL",
    };
    // clang-format on

    // clang-format off
    c.supervision_reg_list = {
        "STATUS",           "FAILURE_FLAGS",    "ERROR_FLAGS",      "COM_ERRORS",
        "IO_STATE",         "INPUT_VOLTAGE",    "CAPACITOR_VOLTAGE", "TEMPERATURE",
        "MIN_MAX_TEMP",     "FTIME_MAX[0]",     "FTIME_MAX[1]",     "FTIME_MAX[2]",
        "FTIME_MAX[3]",     "FREQUENCY_MAX[0]", "FREQUENCY_MAX[1]", "FREQUENCY_MAX[2]",
        "FREQUENCY_MAX[3]", "FLASH_ENERGY",     "FLASH_VOLTAGES",   "START_COUNT",
        "FLASH_COUNT",      "TOT_FLASH_CNT",    "SYNC_PERIOD",
    };
    // clang-format on

    c.diag_reg_list = {"BUS_MSG",     "BUS_COM_ERR", "SRV_EXCEPTION", "SRV_MSG",
                       "SRV_NO RESP", "SRV_NAK",     "SRV_BUSY",      "SRV_OVER"};

    // clang-format off
    c.flags_groups = {
        {"STATUS", std::nullopt, 0, 0,
         names({"Initialized", "Ready", "Com error", "Error", "Failure", "ALT Trigger", "Bootloader",
                "Factory access"})},
        {"IO_STATE", std::nullopt, 0, 1,
         names({"Input 1", "Input 2", "Input 3", "Input 4", "Input 5", "Sel bit 0", "Sel bit 1",
                "Sel bit 2", "Sel bit 3", "Output 1", "Output 5", "Input 6", "Output 7", "Output 8"})},
        {"FAILURE_FLAGS", std::nullopt, 1, 0, names({"Flash failure", "DCDC error"})},
        {"ERROR_FLAGS", std::nullopt, 1, 1,
         names({"Vin out of range", "Was not ready", "Energy reg err", "Flash error", "Overtemp",
                "Internal error", "Config error"})},
        zedad_com_errors_group(),
    };
    // clang-format on

    c.top_menu_list = {
        {"BOOTLOADER", "Bootloader"},
        {"SETTINGS_LOADER", "Settings' Loader"},
    };

    c.diag_cmd_list = diag_commands();

    c.basic_cmd_list = basic_commands();

    c.factory_cmd_list = {
        {"UNLOCK", "Unlock"},
        {"LOCK", "Lock"},
        {"SAVE_ACCESS", "Save access"},
        {"SAVE_TABLES", "Save tables"},
        {"BOOTLOADER", "Go To Bootloader"},
        {"APP", "Go To App."},
        {"ERASE_NVPM", "Erase NVPM"},
        {"START_HT", "Start HT"},
        {"STOP_HT", "Stop HT"},
        {"CLR_COUNTERS", "Clear counters"},
        {"SAVE_COUNTERS", "Save counters"},
    };

    // clang-format off
    c.hacks_cmd_list = {
        {"WDG_TEST", "Watchdog test"},
        {"STACK_OV", "Stack ov. test"},
        {"STACK_UD", "Stack ud. test"},
        {"ADD_ONE_BYTE", "Add one byte"},
        {"MISS_ONE_BYTE", "Miss one byte"},
        {"CORRUPT_CRC", "Corrupt CRC"},
        {"NO_ACK", "Do not ack"},
        {"CORR_COUNTERS", "Corrupt counters"},
    };
    // clang-format on

    // The factory and hacks lists are defined but shown in no group.
    c.cmd_area_list = {{"BASICS", "Basics", 0, 0, c.basic_cmd_list}};

    c.diag_area_list = {
        {"DIAG_COUNTERS", "Diagnostic counters", 0, 0},
        {"DIAG_COMMANDS", "Diagnostic commands", 0, 1},
        {"CLIENT_COUNTERS", "Client side counters", 0, 2},
    };

    // clang-format off
    c.modbus_hack_button_list = {
        {"Query data", std::nullopt},
        {"Corrupted CRC", "corrupt_crc"},
        {"Add one byte", "add_one_byte"},
        {"Add two bytes", "add_two_bytes"},
        {"Miss one byte", "miss_one_byte"},
        {"Bad parity", "bad_parity"},
        {"Serial overflow", "serial_overflow"},
    };
    // clang-format on

    // No "DIAG_AREA": the customer build shows no diagnostics.
    c.area_list = {
        {"SETTING_AREA", "Setting registers", 0, 0},
        {"SUPERV_AREA", "Supervision registers", 1, 0},
        {"FLAGS_AREA", "Flags", 2, 0},
        {"COMMANDS", "Commands", 3, 0},
    };
    return c;
}

}  // namespace

const Configuration& zedad_customer_config() {
    static const Configuration config = make();
    return config;
}

}  // namespace configs
