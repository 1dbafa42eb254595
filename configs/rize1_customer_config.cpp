// Customer release for the Ri-ZE 1.x: the settings a technician adjusts on
// site (with the three input/output configurations of this generation), the
// supervision values and flags that tell whether the flash works, and the
// basic commands. No diagnostics; fits a 768-pixel screen.
#include "configs/configurations.h"
#include "configs/shared_lists.h"

namespace configs {

namespace {

Configuration make() {
    Configuration c = customer_skeleton(true);
    c.module = "rize1_customer_config";
    c.kind = "rize1";
    c.title = "Ri-ZE Service software v1.0";
    c.DEVICE = "Ri-ZE";
    c.SW_REV = "1.x";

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

    return c;
}

}  // namespace

const Configuration& rize1_customer_config() {
    static const Configuration config = make();
    return config;
}

}  // namespace configs
