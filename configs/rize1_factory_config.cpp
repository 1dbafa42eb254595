// Factory release for the Ri-ZE 1.x: the customer build's lists, plus the
// identity and hardware registers in their own frame, every supervision
// register and flag of both processors, the factory, HT and fault-test
// commands, and the diagnostics.
#include "configs/configurations.h"
#include "configs/shared_lists.h"

namespace configs {

namespace {

// Builds the factory configuration by taking the customer build and overwriting or extending its
// lists. The anonymous namespace gives this make() internal linkage, so every configuration file
// can define its own function of that name.
Configuration make() {
    // c is a separate object, so the edits below leave the customer configuration as it was.
    // Everything this file does not set, including the kind and names that select_device checks,
    // comes from the customer build.
    Configuration c = rize1_customer_config();
    c.module = "rize1_factory_config";
    // Only the module name and the title change, so select_device sees the same kind, DEVICE and
    // SW_REV as it does for the customer build.
    c.title = "Ri-ZE Factory software v1.0";

    // clang-format off
    c.factory_reg_list = std::vector<std::string>{
        "SERIAL",         "DATE_CODE",  "HW_REV",     "PRODUCT_ID",    "STORE_CAPACITY", "FS_VOLTAGE", "VIN_MIN",
        "VIN_MAX",        "SIMMER_CURRENT", "SIMMER_TIME", "SIM_SUP_DELAY", "MAX_FLASH_TIME", "MIN_ENERGY",
        "MAX_ENERGY",
    };
    // Replaces the customer's setting list instead of extending it. The identity and hardware
    // registers sit in the factory list above, which is written as an explicit vector because the
    // skeleton left that member as std::nullopt.
    c.setting_reg_list = {
        "MODE",            "KICK_OFF_TIME",    "TARGET_VOLT.",     "TRIGGER_TIME",    "RECOVERY_DELAYS",
        "FAN_SETTINGS",    "FAN_FAULT_TH",     "OVERTEMP_TH",      "MISS_FLASH_W",    "FLASH_HEALTH_TH",
        "RESET_ON_FAIL",   "MODBUS ADD PRESET", "ENERGY_LV_PRESET", "FTIME_PRESET",   "TRIG_DELAY",
        "SYNC_SHIFT",      "SYNC_PULSE_WIDTH", "FLASH_PERIOD",     "IO5_CONF",        "IO6_CONF",
        "IO7_CONF",
    };
    // Also a full replacement. It includes the HT and internal error registers whose flag groups
    // follow.
    c.supervision_reg_list = {
        "STATUS",          "ERROR_FLAGS",    "FAILURE_FLAGS",   "COM_ERRORS",      "INT_ERRORS",
        "INT_COM_ERRORS",  "IO_STATE",       "HT_STATUS",       "HT_COM_ERRORS",   "HT_SW_ID",
        "HT_RST_SRC",      "CPU_ID",         "BT_SW_ID",        "BT_RST_SRC",      "MODBUS_ADDRESS",
        "ENERGY_LEVEL",    "FTIME",          "INPUT_VOLTAGE",   "TEMPERATURE",     "HT_VCC_VOLTAGE",
        "HT_VOLTAGE",      "PRE_VOLTAGE",    "POST_VOLTAGE",    "FLASH_ENERGY",    "FLASH_POWER",
        "SIM_LOST_TIME",   "FLASH_ERR_COUNT", "HEALTH",         "FAN_MOD",         "FIRST_EMPTY_AREA",
        "FAN_SPEED",       "MIN_INPUT_VOLT", "DEBUG",           "MIN_MAX_TEMP",    "START_COUNT",
        "TIME_COUNT",      "TOT_TIME_CNT",   "FLASH_COUNT",     "TOT_FLASH_CNT",   "TUBE_REPLACE",
        "TUBE_COUNT",      "NVM_CORR_COUNT", "NVM_RESET_COUNT",
    };
    // clang-format on

    c.flags_groups = {
        {"STATUS", std::nullopt, 0, 0,
         names({"Configured", "Initialized", "Ready", "Com error", "Error", "Failure", "DCDC kick off", "HT started",
                "Alt. energy level", "Force ready", "Bootloader", "Factory access"})},
        {"IO_STATE", std::nullopt, 0, 1,
         names({"Input 1", "Input 2", "Input 3", "Input 4", "Input 5", "IO6", "Output 7", "ALIVE", "REQ_PWR", "SYNC",
                "CHARGE"})},
        {"HT_STATUS", std::nullopt, 0, 2,
         names({"Initialized", "Ready", "Full charged", "Vcc error", "Was not ready", "Simmer lost", "Flash error",
                "Simmer error", "WNR at ftime", "NRJ reg. error", "Overtemp", "Sequence error", "COM error",
                "Energy error", "Execution error", "Bootloader"})},
        {"FAILURE_FLAGS", std::nullopt, 1, 0,
         names({"HT start failure", "HT lost", "HT ID error", "HT SW conf. err", "HT link failure", "Flash failure",
                "Fan failure"})},
        {"ERROR_FLAGS", std::nullopt, 1, 1,
         names({"Vin out of range", "HT unreached", "Was not ready", "Simmer lost", "Energy reg. err", "Flash error",
                "Fan error", "Overtemp", "Internal error", "Config error", "Sequence error"})},
        rize1_com_errors_group(),
        {"HT_COM_ERRORS", std::nullopt, 1, 3,
         names({"Frame error", "FIFO overflow", "Buffer overflow", "RX timeout", "CRC error"})},
        {"INT_ERRORS", std::nullopt, 2, 0,
         names({"VCC error", "Memory error", "Internal com error", "Execution error"})},
        {"INT_COM_ERRORS", std::nullopt, 2, 1,
         names({"BT Framing error", "BT FIFO overflow", "BT Buffer ovflow", "BT Timeout", "BT CRC error",
                "HT Framing error", "HT FIFO overflow", "HT Buffer ovflow", "HT Timeout", "HT CRC error",
                "Exception error"})},
    };

    // The factory tools, after the customer build's own menu items.
    const std::vector<item> tools = rize_factory_tools();
    // Inserted at the end, so the factory tools follow the customer build's menu items instead of
    // replacing them.
    c.top_menu_list.insert(c.top_menu_list.end(), tools.begin(), tools.end());

    // Added before make_factory, which builds the "Basics" command group from basic_cmd_list.
    c.basic_cmd_list.push_back({"CLR_TUBE_COUNT", "Clr tube count"});
    // Commands for the HT processor, shown as a group of their own. The factory list that
    // make_factory installs has no START_HT or STOP_HT, so in this build they appear only here.
    const std::vector<item> ht_cmd_list = {
        {"START_HT", "Start HT"},
        {"STOP_HT", "Stop HT"},
        {"HT_RESET", "HT reset"},
        {"HT_INIT_DONE", "HT init done"},
        {"HT_CLEAR", "HT clear"},
        {"HT_FLASH", "HT Flash"},
        {"HT_CLR_FSH_CNT", "HT Clr flsh cnt"},
        {"HT_BOOTLOADER", "HT go to Bootldr"},
        {"HT_APP", "HT go to App"},
        {"HT_ERASE_NVPM", "HT Erase NVPM"},
        {"HT_WDG_TEST", "HT WDG test"},
        {"HT_STACK_OV", "HT stack ov test"},
        {"HT_STACK UD", "HT stack ud test"},
        {"HT_ADD_ONE_BYTE", "HT Add one byte"},
        {"HT_MISS_ONE_BYTE", "HT Miss one byte"},
        {"HT_CORRUPT_CRC", "HT Corrupt CRC"},
        {"HT_NO_ACK", "HT Do not ack"},
        {"HT_FORCE_READY", "HT Force ready"},
        {"HT_RELEASE_READY", "HT Release ready"},
    };
    // Sets RELEASE to "factory", which is_factory checks before adding the kind's factory tools.
    // It also rebuilds the command groups, with "HT" at 1, 1 sorted after the shared "Factory"
    // group at 1, 0.
    make_factory(c, {{"HT", "HT", 1, 1, ht_cmd_list}});
    return c;
}

}  // namespace

const Configuration& rize1_factory_config() {
    // A function-local static, built once on the first call; C++11 makes that initialisation
    // thread-safe. make() calls rize1_customer_config() first, so the customer configuration is
    // built before this one.
    static const Configuration config = make();
    return config;
}

}  // namespace configs
