// Customer release for the Morvane: the settings a technician adjusts on
// site, the supervision values of its two half banks and of the last flash
// (energies in joules), its flags and the basic commands. No diagnostics;
// fits a 768-pixel screen.
#include "configs/configurations.h"
#include "configs/shared_lists.h"

namespace configs {

namespace {

Configuration make() {
    Configuration c = customer_skeleton(false);
    c.module = "morvane_customer_config";
    c.kind = "morvane";
    c.title = "Morvane Service software v2.0";
    c.DEVICE = "Morvane";
    c.SW_REV = std::nullopt;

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

    return c;
}

}  // namespace

const Configuration& morvane_customer_config() {
    static const Configuration config = make();
    return config;
}

}  // namespace configs
