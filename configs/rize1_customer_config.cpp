// Customer release for the Ri-ZE 1.x: the settings a technician adjusts on
// site (with the three input/output configurations of this generation), the
// supervision values and flags that tell whether the flash works, and the
// basic commands. No diagnostics; fits a 768-pixel screen.
#include "configs/configurations.h"
#include "configs/shared_lists.h"

namespace configs {

namespace {

Configuration make() {
    Configuration c;
    c.module = "rize1_customer_config";
    c.title = "Ri-ZE Service software v1.0";
    c.LOG_HEIGHT = 6;
    c.RELEASE = "customer";
    c.DEVICE = "Ri-ZE";
    c.SW_REV = "1.x";
    c.factory_reg_list = std::nullopt;

    // clang-format off
    c.setting_reg_list = {
        "SERIAL",          "DATE_CODE",        "HW_REV",       "TARGET_VOLT.",      "MODE",
        "FTIME_PRESET",    "ENERGY_LV_PRESET", "RECOVERY_DELAYS", "FLASH_PERIOD",   "FAN_SETTINGS",
        "RESET_ON_FAIL",   "MODBUS ADD PRESET", "TRIG_DELAY",  "SYNC_SHIFT",        "SYNC_PULSE_WIDTH",
        "IO5_CONF",        "IO6_CONF",         "IO7_CONF",
    };
    // clang-format on

    // clang-format off
    c.supervision_reg_list = {
        "STATUS",        "ERROR_FLAGS",   "FAILURE_FLAGS", "COM_ERRORS",   "IO_STATE",
        "BT_SW_ID",      "HT_SW_ID",      "INPUT_VOLTAGE", "HT_VOLTAGE",   "TEMPERATURE",
        "MIN_MAX_TEMP",  "ENERGY_LEVEL",  "FTIME",         "FLASH_ENERGY", "PRE_VOLTAGE",
        "POST_VOLTAGE",  "FLASH_POWER",   "FAN_SPEED",     "HEALTH",       "START_COUNT",
        "FLASH_COUNT",   "TOT_FLASH_CNT", "TUBE_COUNT",
    };
    // clang-format on

    c.diag_reg_list = {"BUS_MSG",     "BUS_COM_ERR", "SRV_EXCEPTION", "SRV_MSG",
                       "SRV_NO RESP", "SRV_NAK",     "SRV_BUSY",      "SRV_OVER"};

    c.flags_groups = {
        {"STATUS", std::nullopt, 0, 0,
         names({"Initialized", "Ready", "Com error", "Error", "Failure", "DCDC kick off", "HT started",
                "Alt. energy level", "Bootloader", "Factory access"})},
        {"IO_STATE", std::nullopt, 0, 1,
         names({"Input 1", "Input 2", "Input 3", "Input 4", "Input 5", "IO6", "Output 7"})},
        {"FAILURE_FLAGS", std::nullopt, 1, 0, names({"HT start failure", "HT lost", "Flash failure", "Fan failure"})},
        {"ERROR_FLAGS", std::nullopt, 1, 1,
         names({"Vin out of range", "HT unreached", "Was not ready", "Simmer lost", "Energy reg. err", "Flash error",
                "Fan error", "Overtemp", "Internal error", "Config error"})},
        rize1_com_errors_group(),
    };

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

    c.area_list = {
        {"SETTING_AREA", "Setting registers", 0, 0},
        {"SUPERV_AREA", "Supervision registers", 1, 0},
        {"FLAGS_AREA", "Flags", 2, 0},
        {"COMMANDS", "Commands", 3, 0},
    };
    return c;
}

}  // namespace

const Configuration& rize1_customer_config() {
    static const Configuration config = make();
    return config;
}

}  // namespace configs
