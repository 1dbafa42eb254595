// Factory release for the Morvane: the customer build's lists, plus the
// identity and hardware registers in their own frame, every supervision
// register and flag, the factory and fault-test commands, and the
// diagnostics. One processor: no HT group.
#include "configs/configurations.h"
#include "configs/shared_lists.h"

namespace configs {

namespace {

Configuration make() {
    // Starts from a copy of the customer build, so kind, DEVICE, SW_REV, basic_cmd_list and
    // top_menu_list carry over unless they are changed below.
    Configuration c = morvane_customer_config();
    c.module = "morvane_factory_config";
    // Without this line the copied customer title would remain.
    c.title = "Morvane Factory software v2.0";

    // SERIAL, DATE_CODE and HW_REV move here; the settings list below no longer holds them.
    c.factory_reg_list = std::vector<std::string>{
        "SERIAL", "DATE_CODE", "HW_REV", "PRODUCT_ID", "STORE_CAPACITY", "POWER_LIMITS", "MAX_FLASH_TIME", "MAX_ENERGY",
    };
    // clang-format off
    c.setting_reg_list = {
        "MODE",          "MODBUS ADD PRESET", "TARGET_VOLT.",  "FTIME_PRESET",  "IGBT_DELAY",
        "TRIGGER_SETTINGS", "RECOVERY_DELAYS", "FLASH_CURRENT", "GLITCH_FILTER", "ENERGY_PASS_CRIT",
        "MISS_FLASH_W",  "FLASH_HEALTH_TH",   "RESET_ON_FAIL", "FLASH_PERIOD",  "BURST_SETTINGS",
    };
    // Replaces the customer list whole. It adds CONFIG_ERRORS, MID1_VOLTAGE, MID2_VOLTAGE, CPU_ID,
    // RST_SRC, the time counters, the NVM counters and the spare registers.
    c.supervision_reg_list = {
        "STATUS",        "ERROR_FLAGS",    "FAILURE_FLAGS", "COM_ERRORS",     "CONFIG_ERRORS",
        "IO_STATE",      "HT1_VOLTAGE",    "MID1_VOLTAGE",  "HT2_VOLTAGE",    "MID2_VOLTAGE",
        "CPU_ID",        "SW_ID",          "RST_SRC",       "MODBUS_ADDRESS", "TEMPERATURE",
        "FTIME",         "ENERGY",         "PRE_VOLTAGE",   "POST_VOLTAGE",   "FLASH_ENERGY",
        "MIN_MAX_TEMP",  "START_COUNT",    "TIME_COUNT",    "TOT_TIME_CNT",   "FLASH_COUNT",
        "TOT_FLASH_CNT", "TUBE_REPLACE",   "TUBE_COUNT",    "NVM_CORR_COUNT", "NVM_RESET_COUNT",
        "GLITCH_COUNT",  "SPARE[0:3]",
    };
    // clang-format on

    c.flags_groups = {
        {"STATUS", std::nullopt, 0, 0,
         names({"Configured", "Initialized", "Ready", "Com error", "Error", "Failure", "Fully charged", "Force ready",
                "Bootloader", "Factory access"})},
        {"IO_STATE", std::nullopt, 0, 1,
         names({"Input 1", "Input 2", "Input 3", "Sel bit 0", "Sel bit 1", "Sel bit 2", "Sel bit 3", "Balance 1 L",
                "Balance 1 H", "Balance 2 L", "Balance 2 H", "Output 1", "DCDC_EN", "DCDC_GOOD"})},
        {"FAILURE_FLAGS", std::nullopt, 1, 0,
         names({"Flash failure", "Fan failure", "DCDC error", "Idle current err"})},
        {"ERROR_FLAGS", std::nullopt, 1, 1,
         names({"Was not ready", "Energy reg err", "Flash error", "Overtemp", "Memory error", "Config error",
                "Overload", "Execution error"})},
        com_errors_group(),
        {"CONFIG_ERRORS", std::nullopt, 2, 0,
         names({"Identity error", "Hard. param error", "Op. param error", "Settings error", "IOs settings error",
                "Flash seq error", "Sync seq error", "Energy table error", "Config CRC error"})},
    };

    // Appended to the customer menu, which is empty for this kind, so these four entries make up
    // the whole top menu before make_factory runs.
    c.top_menu_list.insert(c.top_menu_list.end(), {
                                                      {"ENERGY_TABLE", "Energy table"},
                                                      {"ACCESS", "Access rights"},
                                                      {"SEQUENCIES", "Sequencies"},
                                                      {"NVM_VIEW", "NVM viewer"},
                                                  });

    // Added after the basic commands inherited from the customer build.
    c.basic_cmd_list.push_back({"CLR_TUBE_COUNT", "Clear tube count"});
    // Called after every list above is set, so whatever it adds or changes works on the final
    // lists.
    make_factory(c);
    return c;
}

}  // namespace

// Built once, on the first call, and then shared. make reads morvane_customer_config, so that
// configuration is built first.
const Configuration& morvane_factory_config() {
    static const Configuration config = make();
    return config;
}

}  // namespace configs
