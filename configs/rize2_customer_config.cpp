// Customer release for the Ri-ZE 2.x: the settings a technician adjusts on
// site, the supervision values and flags that tell whether the flash works,
// and the basic commands. No diagnostics; fits a 768-pixel screen.
#include "configs/configurations.h"
#include "configs/shared_lists.h"

namespace configs {

namespace {

// Builds the customer configuration on top of customer_skeleton, which supplies the command lists,
// diagnostics and areas. This function sets only the names and the lists that belong to the Ri-ZE
// 2.x.
Configuration make() {
    // true puts START_HT and STOP_HT into the factory command list, after ERASE_NVPM and before
    // the counter commands.
    Configuration c = customer_skeleton(true);
    c.module = "rize2_customer_config";
    // select_device looks this id up in devices::all_kinds() and throws ConfigurationError("Bad
    // device name") when no kind has it.
    c.kind = "rize2";
    c.title = "Ri-ZE Service software v2.0";
    // Must equal the kind's config_device. SW_REV is compared only when the kind sets
    // config_sw_rev.
    c.DEVICE = "Ri-ZE";
    c.SW_REV = "2.x";

    // clang-format off
    c.setting_reg_list = {
        "SERIAL",           "DATE_CODE",          "HW_REV",             "TARGET_VOLT.",
        "MODE",             "FTIME_PRESET",       "ENERGY_LV_PRESET_1", "FLASH_CURRENT",
        "TRIGGER_SETTINGS", "RECOVERY_DELAYS",    "FLASH_DELAY",        "FLASH_PERIOD",
        "BURST_SETTINGS",   "FAN_SETTINGS",       "RESET_ON_FAIL",      "MODBUS ADD PRESET",
        "GLITCH_FILTER",    "INPUTS_CONF",        "OUTPUTS_CONF",       "TRIGGERS_INPUT_SEL",
        "MISC_INPUT_SEL",
    };
    // clang-format on

    // clang-format off
    c.supervision_reg_list = {
        "STATUS",        "ERROR_FLAGS",   "FAILURE_FLAGS", "COM_ERRORS",    "IO_STATE",
        "BT_SW_ID",      "HT_SW_ID",      "INPUT_VOLTAGE", "HT_VOLTAGE",    "TEMPERATURE",
        "MIN_MAX_TEMP",  "ENERGY_LEVELS", "TARGET_ENERGY", "FLASH_ENERGY",  "FLASH_VOLTAGES",
        "FLASH_POWER",   "FAN_SPEED",     "HEALTH",        "START_COUNT",   "FLASH_COUNT",
        "TOT_FLASH_CNT", "TUBE_COUNT",
    };
    // clang-format on

    // clang-format off
    c.flags_groups = {
        {"STATUS", std::nullopt, 0, 0,
         names({"Initialized", "Ready", "Com error", "Error", "Failure", "HT started", "Alt. energy level",
                "Fully charged", "Bootloader", "Factory access"})},
        {"IO_STATE", std::nullopt, 0, 1,
         names({"Input 1", "Input 2", "Input 3", "Input 4", "Input 5", "Input 6", "Sel bit 0", "Sel bit 1",
                "Sel bit 2", "Sel bit 3", "Output 1", "Output 5", "Output 7", "Output 8"})},
        {"FAILURE_FLAGS", std::nullopt, 1, 0,
         names({"HT start failure", "HT lost", "Flash failure", "Fan failure", "DCDC error"})},
        {"ERROR_FLAGS", std::nullopt, 1, 1,
         names({"Vin out of range", "HT out of reg", "Was not ready", "Simmer lost", "Energy reg err",
                "Flash error", "Fan error", "Overtemp", "Internal error", "Config error"})},
        com_errors_group(),
    };
    // clang-format on

    c.top_menu_list = {
        {"BOOTLOADER", "Bootloader"},
        {"SETTINGS_LOADER", "Settings' Loader"},
    };

    // basic_cmd_list and the "Basics" group stay as the skeleton made them, so this build shows
    // those five basic commands and no other command group.
    return c;
}

}  // namespace

const Configuration& rize2_customer_config() {
    // Built once, on the first call. rize2_factory_config copies this object as its starting
    // point.
    static const Configuration config = make();
    return config;
}

}  // namespace configs
