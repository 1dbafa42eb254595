// Factory release for the Ri-ZE 2.x: the customer build's lists, plus the
// identity and hardware registers in their own frame, every supervision
// register and flag of both processors, the factory, HT, link-fault and
// fault-test commands, and the diagnostics.
#include "configs/configurations.h"
#include "configs/shared_lists.h"

namespace configs {

namespace {

// Starts from the customer configuration and keeps its kind and device names, so select_device
// resolves both builds to the same device kind. What differs is the register lists, the flag
// groups and the commands, plus the release and layout that make_factory sets.
Configuration make() {
    // A separate object, so the edits below do not reach the customer configuration.
    Configuration c = rize2_customer_config();
    c.module = "rize2_factory_config";
    // Only module and title change among the names. DEVICE "Ri-ZE" and SW_REV "2.x" come from the
    // customer build unchanged.
    c.title = "Ri-ZE Factory software v2.0";

    // clang-format off
    c.factory_reg_list = std::vector<std::string>{
        "SERIAL",         "DATE_CODE",    "HW_REV",     "PRODUCT_ID",     "STORE_CAPACITY", "VIN_MIN",
        "VIN_MAX",        "POWER_LIMITS", "MAX_CURRENT", "SIMMER_CURRENT", "MAX_FLASH_TIME", "MAX_ENERGY",
    };
    // Replaces the customer list, which began with SERIAL, DATE_CODE and HW_REV. In this build
    // those three appear only in the factory list above, next to the hardware limits.
    c.setting_reg_list = {
        "MODE",               "HT_START_TIMEOUT",   "TARGET_VOLT.",       "IGBT_DELAY",
        "FLASH_CURRENT",      "TRIGGER_SETTINGS",   "RECOVERY_DELAYS",    "FAN_SETTINGS",
        "FAN_FAULT_TH",       "GLITCH_FILTER",      "ENERGY_PASS_CRIT",   "MISS_FLASH_W",
        "FLASH_HEALTH_TH",    "RESET_ON_FAIL",      "ALT_HOLDING_TIME",   "MODBUS ADD PRESET",
        "ENERGY_LV_PRESET_1", "ENERGY_LV_PRESET_2", "ENERGY_LV_PRESET_3", "ENERGY_LV_PRESET_4",
        "FTIME_PRESET",       "FLASH_DELAY",        "SYNC_DELAY",         "SYNC_PULSE_WIDTH",
        "FLASH_PERIOD",       "BURST_SETTINGS",     "NEG_OFFSET",         "INPUTS_CONF",
        "OUTPUTS_CONF",       "ENERGY_HARD_SEL",    "ADDR_HARD_SEL0",     "ADDR_HARD_SEL1",
        "TRIGGERS_INPUT_SEL", "MISC_INPUT_SEL",
    };
    // Contains all 22 registers of the customer list plus the internal, configuration and HT-side
    // ones and the array registers. The list is written whole, not appended, so the order is
    // exactly as given.
    c.supervision_reg_list = {
        "STATUS",          "ERROR_FLAGS",    "FAILURE_FLAGS",   "COM_ERRORS",      "INT_ERRORS",
        "CONFIG_ERRORS",   "INT_COM_ERRORS", "IO_STATE",        "HT_STATUS",       "HT_COM_ERRORS",
        "BT_VCC_VOLTAGE",  "HT_SW_ID",       "HT_RST_SRC",      "CPU_ID",          "BT_SW_ID",
        "BT_RST_SRC",      "MODBUS_ADDRESS", "ENERGY_LEVELS",   "INPUT_VOLTAGE",   "TEMPERATURE",
        "HT_VCC_VOLTAGE",  "HT_VOLTAGE",     "FLASH_VOLTAGES",  "FLASH_ENERGY",    "FLASH_POWER",
        "NOT_READY_COUNT", "FLASH_ERR_COUNT", "HEALTH",         "FAN_MOD",         "FIRST_EMPTY_AREA",
        "FAN_SPEED",       "MIN_INPUT_VOLT", "TARGET_ENERGY",   "MIN_MAX_TEMP",    "START_COUNT",
        "TIME_COUNT",      "TOT_TIME_CNT",   "FLASH_COUNT",     "TOT_FLASH_CNT",   "TUBE_REPLACE",
        "TUBE_COUNT",      "NVM_CORR_COUNT", "NVM_RESET_COUNT", "GLITCH_COUNT",    "FTIME[0:3]",
        "HARD_SELECT",     "ENERGY[0:3]",    "BT_HW_REV",       "HT_HW_REV",       "SYNC_PERIOD",
        "SPARE[0:3]",
    };
    // clang-format on

    // clang-format off
    c.flags_groups = {
        {"STATUS", std::nullopt, 0, 0,
         names({"Configured", "Initialized", "Ready", "Com error", "Error", "Failure", "HT started",
                "Alt. energy level", "Fully charged", "Force ready", "Bootloader", "Factory access"})},
        {"IO_STATE", std::nullopt, 0, 1,
         names({"Input 1", "Input 2", "Input 3", "Input 4", "Input 5", "Input 6", "Sel bit 0", "Sel bit 1",
                "Sel bit 2", "Sel bit 3", "Output 1", "Output 5", "Output 7", "Output 8"})},
        {"HT_STATUS", std::nullopt, 0, 2,
         names({"Initialized", "Bootloader", "Idle current err", "Simmer lost", "COM error", "Clock ref error",
                "Flash request err"})},
        {"FAILURE_FLAGS", std::nullopt, 1, 0,
         names({"HT start failure", "HT lost", "HT ID error", "HT SW conf. err", "HT link failure",
                "Flash failure", "Fan failure", "DCDC error", "Idle current err"})},
        {"ERROR_FLAGS", std::nullopt, 1, 1,
         names({"Vin out of range", "HT out of reg", "Was not ready", "Simmer lost", "Energy reg err",
                "Flash error", "Fan error", "Overtemp", "Internal error", "Config error", "Overload"})},
        com_errors_group(),
        {"HT_COM_ERRORS", std::nullopt, 1, 3,
         names({"Framing error", "Fifo overflow", "Buffer overflow", "Frame length err", "CRC error"})},
        {"INT_ERRORS", std::nullopt, 2, 0,
         names({"Vcc error", "Memory error", "Internal com error", "Execution error", "Internal 12V error"})},
        {"CONFIG_ERRORS", std::nullopt, 2, 1,
         names({"Identity error", "Hard. param error", "Op. param error", "Settings error", "IOs settings error",
                "Flash seq error", "Sync seq error", "Ftime table error", "Energy table error",
                "Config CRC error"})},
        {"INT_COM_ERRORS", std::nullopt, 2, 2,
         names({"BT Framing error", "BT Fifo ovflow", "BT Buffer overflow", "BT Timeout", "BT CRC error",
                "BT content error", "Exception", "HT Framing error", "HT Fifo overflow", "HT Buffer ovflow",
                "HT Frame length", "HT CRC error"})},
    };
    // clang-format on

    // The factory tools, after the customer build's own menu items.
    const std::vector<item> tools = rize_factory_tools();
    // The six factory tools go after BOOTLOADER and SETTINGS_LOADER from the customer menu, giving
    // eight menu entries.
    c.top_menu_list.insert(c.top_menu_list.end(), tools.begin(), tools.end());

    // Added before make_factory, which builds the "Basics" group from basic_cmd_list, so that
    // group then holds six commands.
    c.basic_cmd_list.push_back({"CLR_TUBE_COUNT", "Clear tube count"});
    // The "HT" group. The factory command list that make_factory installs has no START_HT or
    // STOP_HT, so in this build they are reached only here.
    const std::vector<item> ht_cmd_list = {
        {"START_HT", "Start HT"},
        {"STOP_HT", "Stop HT"},
        {"HT_RESET", "HT reset"},
        {"HT_INIT_DONE", "HT init done"},
        {"HT_CLEAR", "HT clear"},
        {"HT_BOOTLOADER", "HT go to Bootldr"},
        {"HT_APP", "HT go to App"},
        {"HT_ERASE_NVPM", "HT Erase NVPM"},
        {"HT_WDG_TEST", "HT WDG test"},
        {"HT_STACK_OV", "HT stack ov test"},
        {"HT_STACK_UD", "HT stack ud test"},
        {"HT_ADD_ONE_BYTE", "HT Add one byte"},
        {"HT_MISS_ONE_BYTE", "HT Miss one byte"},
        {"HT_CORRUPT_CRC", "HT Corrupt CRC"},
        {"HT_NO_ACK", "HT Do not ack"},
    };
    // Commands without an access right: an unlocked device runs them.
    // clang-format off
    const std::vector<item> link_cmd_list = {
        {"LINK_CORRUPT_CRC", "Link Corrupt CRC"},
        {"LINK_ADD_ONE_BYTE", "Link Add one byte"},
        {"LINK_MISS_ONE_BYTE", "Link Miss one byte"},
        {"LINK_NINE_BITS", "Link Nine bits"},
        {"LINK_OVERFLOW", "Link Overflow"},
        {"FORCE_FLASH_N", "Force FLASH_N"},
        {"RELEASE_FLASH_N", "Release FLASH_N"},
    };
    // clang-format on
    make_factory(c, {{"LINK", "Link faults", 0, 2, link_cmd_list}, {"HT", "HT", 1, 1, ht_cmd_list}});
    // make_factory has set RELEASE to "factory", so tool_modules now adds the kind's factory
    // tools. It has also sorted the five command groups by column then row. Taking the third
    // number as the column, as shared_lists.h describes it, the order is Basics (0,0), Fault tests
    // (0,1), Link faults (0,2), Factory (1,0), HT (1,1).
    return c;
}

}  // namespace

const Configuration& rize2_factory_config() {
    // Built on the first call, after the customer configuration it copies. Later calls return the
    // same object.
    static const Configuration config = make();
    return config;
}

}  // namespace configs
