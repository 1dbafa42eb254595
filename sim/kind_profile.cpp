#include "sim/kind_profile.h"

#include "core/errors.h"
#include "devices/zedad_map.h"

namespace sim {

namespace {

KindProfile make_zedad() {
    KindProfile p;
    p.kind = "zedad";
    p.display_name = "Ze-DAD";
    p.map = &devices::zedad_kind();
    p.default_settings = {
        {"SERIAL", 2301},         {"DATE_CODE", 26 << 8 | 14}, {"HW_REV", 0x0500},
        {"PRODUCT_ID", 4},        {"STORE_CAPACITY", 6600},    {"VIN_MIN", 9500},
        {"VIN_MAX", 31000},       {"POWER_LIMITS", 120 << 8 | 70},
        {"TARGET_VOLT.", 48000},  {"CONTINUOUS_MODE", 0},      {"TRIGGER_MODE", 0},
        {"FLASH_DELAY", 10},      {"FTIME[0]", 1000},          {"FTIME[1]", 500},
        {"FTIME[2]", 200},        {"FTIME[3]", 100},           {"LED_CURRENT[0]", 10000},
        {"LED_CURRENT[1]", 8000}, {"LED_CURRENT[2]", 5000},    {"LED_CURRENT[3]", 2000},
        {"ALT_FTIME[0]", 800},    {"ALT_FTIME[1]", 400},       {"ALT_FTIME[2]", 150},
        {"ALT_FTIME[3]", 80},     {"ALT_LED_CURRENT[0]", 9000}, {"ALT_LED_CURRENT[1]", 7000},
        {"ALT_LED_CURRENT[2]", 4000}, {"ALT_LED_CURRENT[3]", 1500},
        {"RESET_ON_FAIL", 50},    {"ENERGY_MONI", 1},          {"GLITCH_FILTER", 2},
        {"MODBUS ADD PRESET", 1}, {"FLASH_PERIOD", 100},       {"SYNC_DELAY", 0},
        {"SYNC_PULSE_WIDTH", 100}, {"NEG_OFFSET", 0},          {"INPUTS_CONF", 0x0001},
        {"OUTPUTS_CONF", 5 << 1}, {"ENERGY_HARD_SEL", 0},      {"ADDR_HARD_SEL0", 0},
        {"ADDR_HARD_SEL1", 0},    {"TRIGGERS_INPUT_SEL", 0x0001}, {"MISC_INPUT_SEL", 0},
    };
    p.default_rights = {
        "CONTINUOUS_MODE", "TRIGGER_MODE", "FLASH_DELAY", "FTIME[0]", "FTIME[1]", "FTIME[2]", "FTIME[3]",
        "LED_CURRENT[0]", "LED_CURRENT[1]", "LED_CURRENT[2]", "LED_CURRENT[3]", "ALT_FTIME[0]",
        "ALT_FTIME[1]", "ALT_FTIME[2]", "ALT_FTIME[3]", "ALT_LED_CURRENT[0]", "ALT_LED_CURRENT[1]",
        "ALT_LED_CURRENT[2]", "ALT_LED_CURRENT[3]", "RESET_ON_FAIL", "GLITCH_FILTER", "MODBUS ADD PRESET",
        "FLASH_PERIOD", "SYNC_DELAY", "SYNC_PULSE_WIDTH", "NEG_OFFSET", "INPUTS_CONF", "OUTPUTS_CONF",
        "TRIGGERS_INPUT_SEL", "MISC_INPUT_SEL",
        "RESET", "INIT_DONE", "CLEAR", "FLASH", "SAVE_SETTINGS", "FORCE_READY", "RELEASE_READY",
    };
    p.app_sw_id = 1 << 10 | 200;   // ZeDAD 2.00
    p.boot_sw_id = 2 << 10 | 200;  // Boot 2.00
    p.cpu_id = 0x4D21;
    p.identity = {
        {0, "TROVIK"}, {1, "ZE-DAD"}, {2, "2.00"}, {4, "Ze-DAD LED flash controller"}, {5, "Ze-DAD"},
        {6, "ZeDAD"},
    };
    p.server_id = "ZeDAD 2.00";
    p.boot_server_id = "Boot 2.00";
    for (std::uint32_t n = 1; n <= 6; ++n)
        p.factory_history.push_back({n, 90 * n, 250 * n, static_cast<std::int8_t>(18), static_cast<std::int8_t>(34)});
    return p;
}

}  // namespace

const KindProfile& zedad_profile() {
    static const KindProfile profile = make_zedad();
    return profile;
}

const KindProfile& profile_of(const std::string& kind) {
    if (kind == "zedad") return zedad_profile();
    throw core::ValueError("unknown device kind \"" + kind + "\" (known: zedad)");
}

}  // namespace sim
