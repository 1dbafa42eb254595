// Factory release for the Ze-DAD: the customer build's lists, plus the
// identity registers in their own frame, every supervision register and
// flag, the factory tools, factory and fault-test commands, diagnostics.
#include "configs/configurations.h"
#include "configs/shared_lists.h"

namespace configs {

namespace {

// Builds the factory configuration; zedad_factory_config is its only caller, through the static
// below.
Configuration make() {
    // Copy-initialised from the customer configuration, so edits here never reach that object, and
    // every field not assigned below keeps its customer value.
    Configuration c = zedad_customer_config();
    c.module = "zedad_factory_config";
    c.title = "Ze-DAD Factory software v2.0";

    // Each list here is assigned outright, replacing what the customer copy held rather than
    // adding to it. The setting list below is replaced the same way, and its names are kept
    // verbatim, including "TARGET_VOLT." and "MODBUS ADD PRESET".
    c.factory_reg_list = std::vector<std::string>{
        "SERIAL", "DATE_CODE", "HW_REV", "PRODUCT_ID", "STORE_CAPACITY", "POWER_LIMITS", "VIN_MIN", "VIN_MAX",
    };
    // clang-format off
    c.setting_reg_list = {
        "TARGET_VOLT.",       "CONTINUOUS_MODE",    "TRIGGER_MODE",       "FLASH_DELAY",
        "FTIME[0]",           "FTIME[1]",           "FTIME[2]",           "FTIME[3]",
        "LED_CURRENT[0]",     "LED_CURRENT[1]",     "LED_CURRENT[2]",     "LED_CURRENT[3]",
        "ALT_FTIME[0]",       "ALT_FTIME[1]",       "ALT_FTIME[2]",       "ALT_FTIME[3]",
        "ALT_LED_CURRENT[0]", "ALT_LED_CURRENT[1]", "ALT_LED_CURRENT[2]", "ALT_LED_CURRENT[3]",
        "RESET_ON_FAIL",      "ENERGY_MONI",        "GLITCH_FILTER",      "MODBUS ADD PRESET",
        "FLASH_PERIOD",       "SYNC_DELAY",         "SYNC_PULSE_WIDTH",   "NEG_OFFSET",
        "INPUTS_CONF",        "OUTPUTS_CONF",       "ENERGY_HARD_SEL",    "ADDR_HARD_SEL0",
        "ADDR_HARD_SEL1",     "TRIGGERS_INPUT_SEL", "MISC_INPUT_SEL",
    };
    // The supervision list is likewise replaced, and the flag groups after it are a new vector
    // too, so no customer group survives; zedad_com_errors_group() supplies one group from the
    // shared lists. Only the top menu is extended: insert at end() keeps every customer entry and
    // appends the three factory screens after them, in that order.
    c.supervision_reg_list = {
        "STATUS",            "ERROR_FLAGS",       "FAILURE_FLAGS",     "COM_ERRORS",
        "INT_ERRORS",        "CONFIG_ERRORS",     "IO_STATE",          "CPU_ID",
        "SW_ID",             "RST_SRC",           "MODBUS_ADDRESS",    "INPUT_VOLTAGE",
        "MIN_INPUT_VOLT",    "CAPACITOR_VOLTAGE", "TEMPERATURE",       "MIN_MAX_TEMP",
        "FLASH_ENERGY",      "MEAN_ENERGY",       "FLASH_VOLTAGES",    "FLASH_POWER",
        "FLASH_ERR_COUNT",   "START_COUNT",       "TIME_COUNT",        "TOT_TIME_CNT",
        "FLASH_COUNT",       "TOT_FLASH_CNT",     "NVM_CORR_COUNT",    "NVM_RESET_COUNT",
        "FTIME_MAX[0]",      "FTIME_MAX[1]",      "FTIME_MAX[2]",      "FTIME_MAX[3]",
        "MEAN_FREQUENCY[0]", "MEAN_FREQUENCY[1]", "MEAN_FREQUENCY[2]", "MEAN_FREQUENCY[3]",
        "FREQUENCY_MAX[0]",  "FREQUENCY_MAX[1]",  "FREQUENCY_MAX[2]",  "FREQUENCY_MAX[3]",
        "GLITCH_COUNT",      "HARD_SELECT",       "NOT_READY_COUNT",   "FIRST_EMPTY_AREA",
        "SYNC_PERIOD",
    };
    // clang-format on

    // clang-format off
    c.flags_groups = {
        {"STATUS", std::nullopt, 0, 0,
         names({"Configured", "Initialized", "Ready", "Com error", "Error", "Failure", "Overrun",
                "ALT Trigger", "Force ready", "Bootloader", "Factory access"})},
        {"IO_STATE", std::nullopt, 0, 1,
         names({"Input 1", "Input 2", "Input 3", "Input 4", "Input 5", "Input 6", "Sel bit 0",
                "Sel bit 1", "Sel bit 2", "Sel bit 3", "Output 1", "Output 5", "Output 7", "Output 8"})},
        {"FAILURE_FLAGS", std::nullopt, 1, 0, names({"Flash failure", "DCDC error"})},
        {"ERROR_FLAGS", std::nullopt, 1, 1,
         names({"Vin out of range", "Was not ready", "Energy reg err", "Flash error", "Overtemp",
                "Internal error", "Config error", "Overload"})},
        zedad_com_errors_group(),
        {"INT_ERRORS", std::nullopt, 2, 0, names({"Memory error", "Execution error"})},
        {"CONFIG_ERRORS", std::nullopt, 2, 1,
         names({"Identity error", "Hard. param. error", "Op. param. error", "Settings error",
                "IOs settings error", "Flash seq. error", "Sync seq error", "Ftime table error",
                "Energy table error", "Config CRC error"})},
    };
    // clang-format on

    c.top_menu_list.insert(c.top_menu_list.end(), {
                                                      {"CURRENT_TABLE", "Current table"},
                                                      {"ACCESS", "Access rights"},
                                                      {"NVM_VIEW", "NVM viewer"},
                                                  });

    // make_factory runs last, after every list above is set, so it works on the factory lists and
    // the extended menu, and whatever it changes is what the returned configuration holds.
    make_factory(c);
    return c;
}

}  // namespace

// make() runs only on the first call, through a function-local static with thread-safe
// initialisation. Every call returns a reference to that same object, valid until program exit. A
// throw from make() leaves it unbuilt, so the next call tries again.
const Configuration& zedad_factory_config() {
    static const Configuration config = make();
    return config;
}

}  // namespace configs
