// Customer release for the Morvane: the settings a technician adjusts on
// site, the supervision values of its two half banks and of the last flash
// (energies in joules), its flags and the basic commands. No diagnostics;
// fits a 768-pixel screen.
#include "configs/configurations.h"
#include "configs/shared_lists.h"

namespace configs {

namespace {

Configuration make() {
    Configuration c;
    c.module = "morvane_customer_config";
    c.title = "Morvane Service software v2.0";
    c.LOG_HEIGHT = 6;
    c.RELEASE = "customer";
    c.DEVICE = "Morvane";
    c.SW_REV = std::nullopt;
    c.factory_reg_list = std::nullopt;

    // clang-format off
    c.setting_reg_list = {
        "SERIAL",           "DATE_CODE",       "HW_REV",       "TARGET_VOLT.",   "MODE",
        "FTIME_PRESET",     "FLASH_CURRENT",   "TRIGGER_SETTINGS", "RECOVERY_DELAYS", "FLASH_PERIOD",
        "BURST_SETTINGS",   "RESET_ON_FAIL",   "MODBUS ADD PRESET", "GLITCH_FILTER",
    };
    // clang-format on

    // clang-format off
    c.supervision_reg_list = {
        "STATUS",       "ERROR_FLAGS",  "FAILURE_FLAGS", "COM_ERRORS",   "IO_STATE",    "SW_ID",
        "HT1_VOLTAGE",  "HT2_VOLTAGE",  "TEMPERATURE",   "MIN_MAX_TEMP", "FTIME",       "ENERGY",
        "FLASH_ENERGY", "PRE_VOLTAGE",  "POST_VOLTAGE",  "START_COUNT",  "FLASH_COUNT", "TOT_FLASH_CNT",
        "TUBE_COUNT",
    };
    // clang-format on

    c.diag_reg_list = {"BUS_MSG",     "BUS_COM_ERR", "SRV_EXCEPTION", "SRV_MSG",
                       "SRV_NO RESP", "SRV_NAK",     "SRV_BUSY",      "SRV_OVER"};

    c.flags_groups = {
        {"STATUS", std::nullopt, 0, 0,
         names({"Initialized", "Ready", "Com error", "Error", "Failure", "Fully charged", "Bootloader",
                "Factory access"})},
        {"IO_STATE", std::nullopt, 0, 1,
         names({"Input 1", "Input 2", "Input 3", "Sel bit 0", "Sel bit 1", "Sel bit 2", "Sel bit 3", "Output 1",
                "DCDC_EN", "DCDC_GOOD"})},
        {"FAILURE_FLAGS", std::nullopt, 1, 0,
         names({"Flash failure", "Fan failure", "DCDC error", "Idle current err"})},
        {"ERROR_FLAGS", std::nullopt, 1, 1,
         names({"Was not ready", "Energy reg err", "Flash error", "Overtemp", "Memory error", "Config error",
                "Overload", "Execution error"})},
        com_errors_group(),
    };

    // No bootloader panel and no settings loader for this kind: its firmware
    // and settings files go in with flashsvc. The table editor is factory work.
    c.top_menu_list = {};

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

const Configuration& morvane_customer_config() {
    static const Configuration config = make();
    return config;
}

}  // namespace configs
