// The delivered build: a customer release for the Ze-DAD.
#include "configs/configurations.h"
#include "configs/shared_lists.h"

namespace configs {

namespace {

// Builds the Ze-DAD customer configuration on customer_skeleton. RELEASE stays "customer" as the
// skeleton set it, so tool_modules gives only the kind's own tools.
Configuration make() {
    // true adds START_HT and STOP_HT to the factory command list, though, as in any customer
    // build, that list belongs to no command group.
    Configuration c = customer_skeleton(true);
    c.module = "zedad_customer_config";
    // select_device matches "zedad" against each kind's id. If none matches, start-up ends with
    // ConfigurationError("Bad device name").
    c.kind = "zedad";
    c.title = "Ze-DAD Service software v2.0";
    // SW_REV is not set here, so it keeps the Configuration default. select_device compares it
    // only when the zedad kind sets config_sw_rev.
    c.DEVICE = "Ze-DAD";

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

    // The areas, commands and diagnostics stay as the skeleton made them: four main areas and only
    // the "Basics" command group.
    return c;
}

}  // namespace

const Configuration& zedad_customer_config() {
    // Built by make() on the first call only. Every later call returns a reference to the same
    // object.
    static const Configuration config = make();
    return config;
}

}  // namespace configs
