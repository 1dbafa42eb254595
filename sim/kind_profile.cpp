#include "sim/kind_profile.h"

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "devices/device.h"
#include "devices/mv_map.h"
#include "devices/rize1_map.h"
#include "devices/rize_map.h"
#include "devices/zedad_map.h"
#include "sim/tube_firmware.h"
#include "sim/tube_model.h"
#include "sim/zedad_model.h"

namespace sim {

namespace {

template <typename Model>
std::unique_ptr<SimulatedDevice> make(const KindProfile& profile, const ModelConfig& config,
                                      std::optional<NonVolatile> memory) {
    return std::make_unique<Model>(profile, config, std::move(memory));
}

// Current, frequency and flash time of each of the twelve levels.
std::vector<std::uint16_t> zedad_current_table() {
    std::vector<std::uint16_t> table;
    for (int j = 0; j < 12; ++j) {
        table.push_back(static_cast<std::uint16_t>(1000 * (j + 1)));  // mA
        table.push_back(static_cast<std::uint16_t>(200 - 10 * j));    // Hz
        table.push_back(2000);                                        // µs
    }
    return table;
}

KindProfile make_zedad() {
    KindProfile p;
    p.kind = "zedad";
    p.display_name = "Ze-DAD";
    p.map = &devices::zedad_kind();
    p.make = make<ZeDadModel>;
    const auto& layout = p.map->layout;
    p.tables = {{"current", layout.current_base_addr, layout.current_size}};
    p.factory_tables["current"] = zedad_current_table();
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

// The Ri-ZE's bank, as its factory settings give it.
constexpr double rize_capacitance = 6600;  // µF
constexpr double rize_voltage = 250;       // V
constexpr double rize_longest_flash = 2000;  // µs, MAX_FLASH_TIME

// Energy (J/100), start, shortest and longest flash time (µs) of the 16
// levels: 5 J to 80 J, timed for the factory bank.
std::vector<std::uint16_t> rize_energy_table() {
    std::vector<std::uint16_t> table;
    for (int level = 0; level < 16; ++level) {
        const double joules = 5.0 * (level + 1);
        const double start = ftime_for_energy(rize_capacitance, rize_voltage, joules, rize_longest_flash);
        table.push_back(static_cast<std::uint16_t>(100 * joules));
        table.push_back(static_cast<std::uint16_t>(std::lround(start)));
        table.push_back(static_cast<std::uint16_t>(std::lround(0.8 * start)));
        table.push_back(static_cast<std::uint16_t>(std::lround(std::min(1.5 * start, rize_longest_flash))));
    }
    return table;
}

// Flash time of each energy level e (major) at each of the 32 voltage
// levels u, 155 V to 288 V.
std::vector<std::uint16_t> rize_ftime_table() {
    std::vector<std::uint16_t> table;
    for (int e = 0; e < 16; ++e)
        for (int u = 0; u < 32; ++u) {
            const double volts = 155 + u * (288 - 155) / 31.0;
            const double t = ftime_for_energy(rize_capacitance, volts, 5.0 * (e + 1), rize_longest_flash);
            table.push_back(static_cast<std::uint16_t>(std::lround(t)));
        }
    return table;
}

KindProfile make_rize2() {
    KindProfile p;
    p.kind = "rize2";
    p.display_name = "Ri-ZE 2.x";
    p.map = &devices::rize2_kind();
    p.make = make<TubeFirmware>;
    const auto& layout = p.map->layout;
    p.tables = {{"ftime", layout.ftime_base_addr, layout.ftime_size},
                {"energy", layout.energy_base_addr, layout.energy_size}};
    p.factory_tables["ftime"] = rize_ftime_table();
    p.factory_tables["energy"] = rize_energy_table();
    p.default_settings = {
        {"SERIAL", 3107},          {"DATE_CODE", 26 << 8 | 9},   {"HW_REV", 4 << 8 | 2},
        {"PRODUCT_ID", 2},         {"STORE_CAPACITY", 6600},     {"VIN_MIN", 9500},
        {"VIN_MAX", 31000},        {"POWER_LIMITS", 150 << 8 | 70}, {"MAX_CURRENT", 300},
        {"MODE", 144},             {"HT_START_TIMEOUT", 2000},   {"TARGET_VOLT.", 2500},
        {"SIMMER_CURRENT", 100},   {"IGBT_DELAY", 2},            {"FLASH_CURRENT", 20 << 8 | 25},
        {"MAX_FLASH_TIME", 2000},  {"TRIGGER_SETTINGS", 10},     {"RECOVERY_DELAYS", 50 << 8 | 20},
        {"FAN_SETTINGS", 1 << 8 | 40}, {"FAN_FAULT_TH", 500},    {"GLITCH_FILTER", 10},
        {"ENERGY_PASS_CRIT", 10 << 8 | 20}, {"MAX_ENERGY", 9000}, {"MISS_FLASH_W", 10},
        {"FLASH_HEALTH_TH", 100},  {"RESET_ON_FAIL", 50},        {"ALT_HOLDING_TIME", 100},
        {"MODBUS ADD PRESET", 1},  {"ENERGY_LV_PRESET_1", 1 << 8 | 7}, {"ENERGY_LV_PRESET_2", 3 << 8 | 9},
        {"ENERGY_LV_PRESET_3", 5 << 8 | 11}, {"ENERGY_LV_PRESET_4", 7 << 8 | 15}, {"FTIME_PRESET", 300},
        {"FLASH_DELAY", 0},        {"SYNC_DELAY", 0},            {"SYNC_PULSE_WIDTH", 100},
        {"FLASH_PERIOD", 1000},    {"BURST_SETTINGS", 3 << 8 | 50}, {"NEG_OFFSET", 0},
        {"INPUTS_CONF", 0},        {"OUTPUTS_CONF", 5 << 1},     {"ENERGY_HARD_SEL", 0},
        {"ADDR_HARD_SEL0", 0},     {"ADDR_HARD_SEL1", 0},        {"TRIGGERS_INPUT_SEL", 0x0001},
        {"MISC_INPUT_SEL", 0},
    };
    p.default_rights = {
        "MODE", "TARGET_VOLT.", "FLASH_CURRENT", "TRIGGER_SETTINGS", "RECOVERY_DELAYS", "FAN_SETTINGS",
        "GLITCH_FILTER", "RESET_ON_FAIL", "MODBUS ADD PRESET", "ENERGY_LV_PRESET_1", "ENERGY_LV_PRESET_2",
        "ENERGY_LV_PRESET_3", "ENERGY_LV_PRESET_4", "FTIME_PRESET", "FLASH_DELAY", "SYNC_DELAY",
        "SYNC_PULSE_WIDTH", "FLASH_PERIOD", "BURST_SETTINGS", "NEG_OFFSET", "INPUTS_CONF", "OUTPUTS_CONF",
        "TRIGGERS_INPUT_SEL", "MISC_INPUT_SEL",
        "RESET", "INIT_DONE", "CLEAR", "FLASH", "SAVE_SETTINGS", "START_HT", "STOP_HT", "FORCE_READY",
        "RELEASE_READY",
    };
    p.record_registers = {{Processor::bt, devices::BT_HEX_LINE_ADDR}, {Processor::ht, devices::HT_HEX_LINE_ADDR}};
    p.bootloader_commands = {"START_HT", "STOP_HT", "HT_BOOTLOADER", "HT_APP", "HT_ERASE_NVPM"};
    p.app_sw_id = 1 << 10 | 202;      // RiZE 2.02
    p.boot_sw_id = 2 << 10 | 202;     // Boot 2.02
    p.ht_app_sw_id = 1 << 10 | 202;   // ReVA_ZE 2.02
    p.ht_boot_sw_id = 2 << 10 | 202;  // Boot_HT 2.02
    p.cpu_id = 0x5A17;
    p.identity = {
        {0, "TROVIK"}, {1, "RI-ZE"}, {2, "2.02"}, {4, "Ri-ZE flash tube controller"}, {5, "Ri-ZE 2.x"},
        {6, "RiZE"},
    };
    p.server_id = "RiZE 2.02";
    p.boot_server_id = "Boot 2.02";
    for (std::uint32_t n = 1; n <= 6; ++n)
        p.factory_history.push_back({n, 75 * n, 400 * n, static_cast<std::int8_t>(18), static_cast<std::int8_t>(36)});
    return p;
}

KindProfile make_rize1() {
    KindProfile p;
    p.kind = "rize1";
    p.display_name = "Ri-ZE 1.x";
    p.map = &devices::rize1_kind();
    p.make = make<TubeFirmware>;
    const auto& layout = p.map->layout;
    p.tables = {{"ftime", layout.ftime_base_addr, layout.ftime_size},
                {"energy", layout.energy_base_addr, layout.energy_size}};
    p.factory_tables["ftime"] = rize_ftime_table();
    p.factory_tables["energy"] = rize_energy_table();
    p.default_settings = {
        {"SERIAL", 1502},          {"DATE_CODE", 19 << 8 | 22},  {"HW_REV", 2 << 8 | 2},
        {"PRODUCT_ID", 1},         {"STORE_CAPACITY", 6600},     {"FS_VOLTAGE", 3000},
        {"VIN_MIN", 9500},         {"VIN_MAX", 31000},           {"MODE", 0},
        {"KICK_OFF_TIME", 500},    {"TARGET_VOLT.", 2500},       {"SIMMER_CURRENT", 100},
        {"SIMMER_TIME", 0},        {"SIM_SUP_DELAY", 100},       {"MAX_FLASH_TIME", 2000},
        {"TRIGGER_TIME", 10},      {"RECOVERY_DELAYS", 20 << 8 | 50}, {"FAN_SETTINGS", 1 << 8 | 40},
        {"FAN_FAULT_TH", 500},     {"OVERTEMP_TH", 70},          {"MIN_ENERGY", 100},
        {"MAX_ENERGY", 9000},      {"MISS_FLASH_W", 10},         {"FLASH_HEALTH_TH", 100},
        {"RESET_ON_FAIL", 50},     {"MODBUS ADD PRESET", 1},     {"ENERGY_LV_PRESET", 1 << 8 | 7},
        {"FTIME_PRESET", 300},     {"TRIG_DELAY", 0},            {"SYNC_SHIFT", 0},
        {"SYNC_PULSE_WIDTH", 100}, {"FLASH_PERIOD", 1000},       {"IO5_CONF", 1 << 1},
        {"IO6_CONF", 0},           {"IO7_CONF", 0},
    };
    p.default_rights = {
        "MODE", "TARGET_VOLT.", "RECOVERY_DELAYS", "FAN_SETTINGS", "RESET_ON_FAIL", "MODBUS ADD PRESET",
        "ENERGY_LV_PRESET", "FTIME_PRESET", "TRIG_DELAY", "SYNC_SHIFT", "SYNC_PULSE_WIDTH", "FLASH_PERIOD",
        "IO5_CONF", "IO6_CONF", "IO7_CONF",
        "RESET", "INIT_DONE", "CLEAR", "FLASH", "SAVE_SETTINGS", "START_HT", "STOP_HT", "FORCE_READY",
        "RELEASE_READY",
    };
    p.record_registers = {{Processor::bt, devices::BT_HEX_LINE_ADDR}, {Processor::ht, devices::HT_HEX_LINE_ADDR}};
    p.bootloader_commands = {"START_HT", "STOP_HT", "HT_BOOTLOADER", "HT_APP", "HT_ERASE_NVPM"};
    p.app_sw_id = 1 << 10 | 200;      // RiZE 2.00
    p.boot_sw_id = 2 << 10 | 200;     // Boot 2.00
    p.ht_app_sw_id = 1 << 10 | 200;   // ReVA_ZE 2.00
    p.ht_boot_sw_id = 2 << 10 | 200;  // Boot_HT 2.00
    p.cpu_id = 0x5A11;
    p.identity = {
        {0, "TROVIK"}, {1, "RI-ZE"}, {2, "2.00"}, {4, "Ri-ZE flash tube controller"}, {5, "Ri-ZE 1.x"},
        {6, "RiZE"},
    };
    p.server_id = "RiZE 2.00";
    p.boot_server_id = "Boot 2.00";
    for (std::uint32_t n = 1; n <= 6; ++n)
        p.factory_history.push_back({n, 60 * n, 300 * n, static_cast<std::int8_t>(17), static_cast<std::int8_t>(35)});
    return p;
}

// One processor, an energy table only, energies in joules.
KindProfile make_morvane() {
    KindProfile p;
    p.kind = "morvane";
    p.display_name = "Morvane";
    p.map = &devices::mv_kind();
    p.make = make<TubeFirmware>;
    const auto& layout = p.map->layout;
    p.tables = {{"energy", layout.energy_base_addr, layout.energy_size}};
    p.factory_tables["energy"] = rize_energy_table();
    p.default_settings = {
        {"SERIAL", 4012},          {"DATE_CODE", 26 << 8 | 3},   {"HW_REV", 1 << 8 | 0},
        {"PRODUCT_ID", 3},         {"STORE_CAPACITY", 6600},     {"POWER_LIMITS", 150 << 8 | 70},
        {"MODE", 144},             {"MODBUS ADD PRESET", 1},     {"TARGET_VOLT.", 2500},
        {"FTIME_PRESET", 300},     {"IGBT_DELAY", 2},            {"MAX_FLASH_TIME", 2000},
        {"TRIGGER_SETTINGS", 10},  {"RECOVERY_DELAYS", 50 << 8 | 20}, {"FLASH_CURRENT", 25},
        {"GLITCH_FILTER", 10},     {"ENERGY_PASS_CRIT", 20 << 8 | 2}, {"MAX_ENERGY", 90},
        {"MISS_FLASH_W", 10},      {"FLASH_HEALTH_TH", 100},     {"RESET_ON_FAIL", 50},
        {"FLASH_PERIOD", 1000},    {"BURST_SETTINGS", 3 << 8 | 50},
    };
    p.default_rights = {
        "MODE", "TARGET_VOLT.", "FTIME_PRESET", "TRIGGER_SETTINGS", "RECOVERY_DELAYS", "FLASH_CURRENT",
        "GLITCH_FILTER", "RESET_ON_FAIL", "MODBUS ADD PRESET", "FLASH_PERIOD", "BURST_SETTINGS",
        "RESET", "INIT_DONE", "CLEAR", "FLASH", "SAVE_SETTINGS", "FORCE_READY", "RELEASE_READY",
    };
    p.app_sw_id = 1 << 10 | 200;   // RiZE 2.00
    p.boot_sw_id = 2 << 10 | 200;  // Boot 2.00
    p.cpu_id = 0x3C05;
    p.identity = {
        {0, "TROVIK"}, {1, "MORVANE"}, {2, "2.00"}, {4, "Morvane flash controller"}, {5, "Morvane"},
        {6, "RiZE"},
    };
    p.server_id = "RiZE 2.00";
    p.boot_server_id = "Boot 2.00";
    for (std::uint32_t n = 1; n <= 6; ++n)
        p.factory_history.push_back({n, 50 * n, 500 * n, static_cast<std::int8_t>(19), static_cast<std::int8_t>(33)});
    return p;
}

}  // namespace

const KindProfile& rize1_profile() {
    static const KindProfile profile = make_rize1();
    return profile;
}

const KindProfile& morvane_profile() {
    static const KindProfile profile = make_morvane();
    return profile;
}

const KindProfile& zedad_profile() {
    static const KindProfile profile = make_zedad();
    return profile;
}

const KindProfile& rize2_profile() {
    static const KindProfile profile = make_rize2();
    return profile;
}

const TableRegion* KindProfile::table(const std::string& name) const {
    auto it = std::find_if(tables.begin(), tables.end(), [&](const TableRegion& t) { return t.name == name; });
    return it == tables.end() ? nullptr : &*it;
}

std::vector<Processor> KindProfile::processors() const {
    std::vector<Processor> list;
    for (const auto& r : record_registers) list.push_back(r.processor);
    return list;
}

namespace {

using ProfileFn = const KindProfile& (*)();
const std::vector<std::pair<std::string, ProfileFn>>& known_kinds() {
    static const std::vector<std::pair<std::string, ProfileFn>> kinds = {
        {"zedad", zedad_profile},
        {"rize2", rize2_profile},
        {"rize1", rize1_profile},
        {"morvane", morvane_profile},
    };
    return kinds;
}

}  // namespace

std::vector<std::string> kind_names() {
    std::vector<std::string> names;
    for (const auto& [name, fn] : known_kinds()) names.push_back(name);
    return names;
}

const KindProfile& profile_of(const std::string& kind) {
    for (const auto& [name, fn] : known_kinds())
        if (name == kind) return fn();
    std::string known;
    for (const auto& name : kind_names()) known += (known.empty() ? "" : ", ") + name;
    throw core::ValueError("unknown device kind \"" + kind + "\" (known: " + known + ")");
}

}  // namespace sim
