/*
 * Builds one KindProfile per built-in device kind from a static table of rows and keeps them in a
 * registry built on first use, which tests can extend. The rows hold generated factory tables,
 * default settings, rights, identity strings and counter history. profile_from turns a row into a
 * profile: table regions come from the kind's map layout, software ids and identity objects from
 * the revision, and record registers from whether the map has two processors. Lookups go by kind
 * id, and a deque holds the profiles so references handed out stay valid as add_profile appends.
 */
#include "sim/kind_profile.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <span>

#include "core/errors.h"
#include "devices/device.h"
#include "devices/kinds.h"
#include "devices/mv_map.h"
#include "devices/rize1_map.h"
#include "devices/rize_map.h"
#include "devices/zedad_map.h"
#include "sim/tube_firmware.h"
#include "sim/tube_model.h"
#include "sim/zedad_model.h"

namespace sim {

namespace {

// Lets each KindRow name its model class through one ModelFactory pointer; the memory is moved
// into the model.
template <typename Model>
std::unique_ptr<SimulatedDevice> make(const KindProfile& profile, const ModelConfig& config,
                                      std::optional<NonVolatile> memory) {
    return std::make_unique<Model>(profile, config, std::move(memory));
}

// Current, frequency and flash time of each of the twelve levels.
std::vector<std::uint16_t> zedad_current_table() {
    std::vector<std::uint16_t> table;
    // 36 words, three per level; e.g. level 0 is 1000 mA, 200 Hz, 2000 µs, and level 11 is 12000
    // mA, 90 Hz, 2000 µs.
    for (int j = 0; j < 12; ++j) {
        table.push_back(static_cast<std::uint16_t>(1000 * (j + 1)));  // mA
        table.push_back(static_cast<std::uint16_t>(200 - 10 * j));    // Hz
        table.push_back(2000);                                        // µs
    }
    return table;
}

// The Ri-ZE's bank, as its factory settings give it.
constexpr double rize_capacitance = 6600;    // µF
constexpr double rize_voltage = 250;         // V
constexpr double rize_longest_flash = 2000;  // µs, MAX_FLASH_TIME

// Energy (J/100), start, shortest and longest flash time (µs) of the 16
// levels: 5 J to 80 J, timed for the factory bank.
std::vector<std::uint16_t> rize_energy_table() {
    std::vector<std::uint16_t> table;
    // 64 words, four per level, with energy stored ×100, so 5 J is 500 and 80 J is 8000. The
    // shortest time is 0.8 of the start time and the longest is 1.5 of it, capped at
    // MAX_FLASH_TIME, so a start of 1500 µs gives 1200 and 2000.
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
    // Entries run e-major: the time for energy e at voltage u sits at index e × 32 + u, 512 words
    // in all.
    for (int e = 0; e < 16; ++e)
        for (int u = 0; u < 32; ++u) {
            // Voltage steps evenly from 155 V at u = 0 to 288 V at u = 31, about 4.29 V apart;
            // dividing by 31.0 keeps the fraction, where integer division would put u = 1 at 159 V
            // instead of about 159.29 V.
            const double volts = 155 + u * (288 - 155) / 31.0;
            const double t = ftime_for_energy(rize_capacitance, volts, 5.0 * (e + 1), rize_longest_flash);
            table.push_back(static_cast<std::uint16_t>(std::lround(t)));
        }
    return table;
}

// A table the device keeps, and what a device fresh from the factory holds in it.
struct TableRow {
    const char* name;  // "current", "ftime", "energy"
    // Called once per profile to fill factory_tables.
    std::vector<std::uint16_t> (*factory)();
};

struct SettingRow {
    const char* name;
    std::uint16_t value;
};

// Everything that sets one kind apart; `profile_from` derives the rest.
struct KindRow {
    const devices::DeviceKind& (*map)();  // the kind: its id and name, its map
    ModelFactory make;
    std::span<const TableRow> tables;
    std::span<const SettingRow> default_settings;
    std::span<const char* const> default_rights;
    int revision;              // 202 for 2.02: application and bootloader alike, on each processor
    const char* app_name;      // the application's software id text ("ZeDAD", "RiZE")
    const char* product_code;  // identification object 1
    const char* description;   // identification object 4
    std::uint16_t cpu_id;
    // Counter backup n of a factory-fresh device: n starts, n × these minutes
    // and flashes, and these temperatures.
    std::uint32_t history_minutes;
    std::uint32_t history_flashes;
    std::int8_t history_min_temp;
    std::int8_t history_max_temp;
};

// clang-format off
const TableRow zedad_tables[] = {{"current", zedad_current_table}};
// Both Ri-ZE kinds share these generators; the Morvane gets the energy table only.
const TableRow rize_tables[] = {{"ftime", rize_ftime_table}, {"energy", rize_energy_table}};
const TableRow morvane_tables[] = {{"energy", rize_energy_table}};

// Entries written a << 8 | b pack two bytes into one register word, with a in the high byte.
const SettingRow zedad_settings[] = {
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
// The last row holds command names, the rows above it settings.
const char* const zedad_rights[] = {
    "CONTINUOUS_MODE", "TRIGGER_MODE", "FLASH_DELAY", "FTIME[0]", "FTIME[1]", "FTIME[2]", "FTIME[3]",
    "LED_CURRENT[0]", "LED_CURRENT[1]", "LED_CURRENT[2]", "LED_CURRENT[3]", "ALT_FTIME[0]",
    "ALT_FTIME[1]", "ALT_FTIME[2]", "ALT_FTIME[3]", "ALT_LED_CURRENT[0]", "ALT_LED_CURRENT[1]",
    "ALT_LED_CURRENT[2]", "ALT_LED_CURRENT[3]", "RESET_ON_FAIL", "GLITCH_FILTER", "MODBUS ADD PRESET",
    "FLASH_PERIOD", "SYNC_DELAY", "SYNC_PULSE_WIDTH", "NEG_OFFSET", "INPUTS_CONF", "OUTPUTS_CONF",
    "TRIGGERS_INPUT_SEL", "MISC_INPUT_SEL",
    "RESET", "INIT_DONE", "CLEAR", "FLASH", "SAVE_SETTINGS", "FORCE_READY", "RELEASE_READY",
};

const SettingRow rize2_settings[] = {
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
// Unlike the ZeDAD list, the Ri-ZE lists also let START_HT and STOP_HT through.
const char* const rize2_rights[] = {
    "MODE", "TARGET_VOLT.", "FLASH_CURRENT", "TRIGGER_SETTINGS", "RECOVERY_DELAYS", "FAN_SETTINGS",
    "GLITCH_FILTER", "RESET_ON_FAIL", "MODBUS ADD PRESET", "ENERGY_LV_PRESET_1", "ENERGY_LV_PRESET_2",
    "ENERGY_LV_PRESET_3", "ENERGY_LV_PRESET_4", "FTIME_PRESET", "FLASH_DELAY", "SYNC_DELAY",
    "SYNC_PULSE_WIDTH", "FLASH_PERIOD", "BURST_SETTINGS", "NEG_OFFSET", "INPUTS_CONF", "OUTPUTS_CONF",
    "TRIGGERS_INPUT_SEL", "MISC_INPUT_SEL",
    "RESET", "INIT_DONE", "CLEAR", "FLASH", "SAVE_SETTINGS", "START_HT", "STOP_HT", "FORCE_READY",
    "RELEASE_READY",
};

// The rize1 row has IO5_CONF to IO7_CONF where the ZeDAD and rize2 rows have INPUTS_CONF and
// OUTPUTS_CONF.
const SettingRow rize1_settings[] = {
    {"SERIAL", 1502},          {"DATE_CODE", 21 << 8 | 22},  {"HW_REV", 2 << 8 | 2},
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
const char* const rize1_rights[] = {
    "MODE", "TARGET_VOLT.", "RECOVERY_DELAYS", "FAN_SETTINGS", "RESET_ON_FAIL", "MODBUS ADD PRESET",
    "ENERGY_LV_PRESET", "FTIME_PRESET", "TRIG_DELAY", "SYNC_SHIFT", "SYNC_PULSE_WIDTH", "FLASH_PERIOD",
    "IO5_CONF", "IO6_CONF", "IO7_CONF",
    "RESET", "INIT_DONE", "CLEAR", "FLASH", "SAVE_SETTINGS", "START_HT", "STOP_HT", "FORCE_READY",
    "RELEASE_READY",
};

const SettingRow morvane_settings[] = {
    {"SERIAL", 4012},          {"DATE_CODE", 26 << 8 | 3},   {"HW_REV", 1 << 8 | 0},
    {"PRODUCT_ID", 3},         {"STORE_CAPACITY", 6600},     {"POWER_LIMITS", 150 << 8 | 70},
    {"MODE", 144},             {"MODBUS ADD PRESET", 1},     {"TARGET_VOLT.", 2500},
    {"FTIME_PRESET", 300},     {"IGBT_DELAY", 2},            {"MAX_FLASH_TIME", 2000},
    {"TRIGGER_SETTINGS", 10},  {"RECOVERY_DELAYS", 50 << 8 | 20}, {"FLASH_CURRENT", 25},
    {"GLITCH_FILTER", 10},     {"ENERGY_PASS_CRIT", 20 << 8 | 2}, {"MAX_ENERGY", 90},
    {"MISS_FLASH_W", 10},      {"FLASH_HEALTH_TH", 100},     {"RESET_ON_FAIL", 50},
    {"FLASH_PERIOD", 1000},    {"BURST_SETTINGS", 3 << 8 | 50},
};
// The Morvane has one processor, so its commands stop short of START_HT and STOP_HT.
const char* const morvane_rights[] = {
    "MODE", "TARGET_VOLT.", "FTIME_PRESET", "TRIGGER_SETTINGS", "RECOVERY_DELAYS", "FLASH_CURRENT",
    "GLITCH_FILTER", "RESET_ON_FAIL", "MODBUS ADD PRESET", "FLASH_PERIOD", "BURST_SETTINGS",
    "RESET", "INIT_DONE", "CLEAR", "FLASH", "SAVE_SETTINGS", "FORCE_READY", "RELEASE_READY",
};

// Every kind, in the order usage texts list them. The Morvane has one
// processor, an energy table only, energies in joules.
const KindRow kind_rows[] = {
    {devices::zedad_kind, make<ZeDadModel>, zedad_tables, zedad_settings, zedad_rights,
     200, "ZeDAD", "ZE-DAD", "Ze-DAD LED flash controller", 0x4D21, 90, 250, 18, 34},
    {devices::rize2_kind, make<TubeFirmware>, rize_tables, rize2_settings, rize2_rights,
     202, "RiZE", "RI-ZE", "Ri-ZE flash tube controller", 0x5A17, 75, 400, 18, 36},
    {devices::rize1_kind, make<TubeFirmware>, rize_tables, rize1_settings, rize1_rights,
     200, "RiZE", "RI-ZE", "Ri-ZE flash tube controller", 0x5A11, 60, 300, 17, 35},
    {devices::mv_kind, make<TubeFirmware>, morvane_tables, morvane_settings,
     morvane_rights, 200, "RiZE", "MORVANE", "Morvane flash controller", 0x3C05, 50, 500, 19, 33},
};
// clang-format on

TableRegion region_of(const devices::Layout& layout, const std::string& name) {
    // Any name other than "current" or "ftime" maps to the energy region.
    if (name == "current") return {name, layout.current_base_addr, layout.current_size};
    if (name == "ftime") return {name, layout.ftime_base_addr, layout.ftime_size};
    return {name, layout.energy_base_addr, layout.energy_size};
}

// "2.02" for 202.
std::string revision_text(int revision) {
    // The minor part is padded to two digits: 202 gives "2.02" and 215 gives "2.15".
    const int minor = revision % 100;
    return std::to_string(revision / 100) + (minor < 10 ? ".0" : ".") + std::to_string(minor);
}

// Software ids: kind 1 is an application, 2 a bootloader; the revision in the low bits.
constexpr std::uint16_t app_id(int revision) { return static_cast<std::uint16_t>(1 << 10 | revision); }
// Revision 202 gives an application id of 1226 and a bootloader id of 2250; a revision must stay
// below 1024 to keep out of the kind bits.
constexpr std::uint16_t boot_id(int revision) { return static_cast<std::uint16_t>(2 << 10 | revision); }

KindProfile profile_from(const KindRow& row) {
    KindProfile p;
    // The kind and display name are copied from the map, so the registry key is the map's id.
    p.map = &row.map();
    p.kind = p.map->id;
    p.display_name = p.map->name;
    p.make = row.make;
    for (const TableRow& table : row.tables) {
        // Each table's base and size come from the map's layout; its factory content is generated
        // here, once per profile.
        p.tables.push_back(region_of(p.map->layout, table.name));
        p.factory_tables[table.name] = table.factory();
    }
    // default_settings keeps the row's order.
    for (const SettingRow& s : row.default_settings) p.default_settings.emplace_back(s.name, s.value);
    p.default_rights.assign(row.default_rights.begin(), row.default_rights.end());
    const std::string revision = revision_text(row.revision);
    p.app_sw_id = app_id(row.revision);
    p.boot_sw_id = boot_id(row.revision);
    // A second (HT) processor with a bootloader of its own.
    if (p.map->two_processors()) {
        // Replaces the default single BT record register; processors() then reports BT, then HT.
        p.record_registers = {{Processor::bt, devices::BT_HEX_LINE_ADDR}, {Processor::ht, devices::HT_HEX_LINE_ADDR}};
        p.bootloader_commands = {"START_HT", "STOP_HT", "HT_BOOTLOADER", "HT_APP", "HT_ERASE_NVPM"};
        // The HT reports the same revision as the main processor.
        p.ht_app_sw_id = app_id(row.revision);
        p.ht_boot_sw_id = boot_id(row.revision);
    }
    p.cpu_id = row.cpu_id;
    // clang-format off
    p.identity = {
        {0, "TROVIK"}, {1, row.product_code}, {2, revision}, {4, row.description}, {5, p.display_name},
        {6, row.app_name},
    };
    // clang-format on
    p.server_id = std::string(row.app_name) + " " + revision;
    // E.g. revision 202 gives the server ids "RiZE 2.02" and "Boot 2.02".
    p.boot_server_id = "Boot " + revision;
    // E.g. for the rize2 row (75 minutes, 400 flashes), backup 3 holds 225 minutes and 1200
    // flashes.
    for (std::uint32_t n = 1; n <= 6; ++n)
        p.factory_history.push_back(
            {n, row.history_minutes * n, row.history_flashes * n, row.history_min_temp, row.history_max_temp});
    return p;
}

// The registry, keyed by kind id: the built-in profiles, built on first
// use, then those added at run time. A deque keeps every profile in place.
std::deque<KindProfile>& profiles() {
    // As a function-local static, the built-in list is built once, on the first call, and
    // concurrent first calls wait for that one initialisation.
    static std::deque<KindProfile> all = [] {
        // Every kind is checked before the simulator takes its map.
        (void)devices::all_kinds();
        std::deque<KindProfile> list;
        // Built-ins follow kind_rows order, which kind_names reports.
        for (const KindRow& row : kind_rows) list.push_back(profile_from(row));
        return list;
    }();
    return all;
}

}  // namespace

// Each goes through profile_of, so each throws core::ValueError if the registry has no such id.
const KindProfile& zedad_profile() { return profile_of("zedad"); }
const KindProfile& rize2_profile() { return profile_of("rize2"); }
const KindProfile& rize1_profile() { return profile_of("rize1"); }
const KindProfile& morvane_profile() { return profile_of("morvane"); }

const TableRegion* KindProfile::table(const std::string& name) const {
    // A linear search; the pointer is into this profile's tables and is null for a name the kind
    // lacks.
    auto it = std::find_if(tables.begin(), tables.end(), [&](const TableRegion& t) { return t.name == name; });
    return it == tables.end() ? nullptr : &*it;
}

std::vector<Processor> KindProfile::processors() const {
    std::vector<Processor> list;
    // Order follows record_registers: BT alone for one-processor kinds, BT then HT for two.
    for (const auto& r : record_registers) list.push_back(r.processor);
    return list;
}

std::vector<std::string> kind_names() {
    std::vector<std::string> names;
    // Built-in kinds come first in kind_rows order, then added ones in the order they were added.
    for (const KindProfile& profile : profiles()) names.push_back(profile.kind);
    return names;
}

const KindProfile& profile_of(const std::string& kind) {
    for (const KindProfile& profile : profiles())
        if (profile.kind == kind) return profile;
    std::string known;
    // Joins every known id with ", " for the message.
    for (const auto& name : kind_names()) known += (known.empty() ? "" : ", ") + name;
    throw core::ValueError("unknown device kind \"" + kind + "\" (known: " + known + ")");
}

const KindProfile& add_profile(KindProfile profile) {
    // Both are needed: kind comes from the map, and make builds every device of the kind.
    if (!profile.map || !profile.make) throw core::ValueError("a simulator profile needs its kind and its model");
    profile.kind = profile.map->id;
    if (profile.display_name.empty()) profile.display_name = profile.map->name;
    // profiles() builds the built-ins first, so an added profile cannot shadow one of them either.
    for (const KindProfile& known : profiles())
        if (known.kind == profile.kind)
            throw core::ValueError("device kind \"" + profile.kind + "\" already has a simulator profile");
    // push_back on a deque leaves existing elements in place, so references returned earlier stay
    // valid; the returned reference is to the new element.
    profiles().push_back(std::move(profile));
    return profiles().back();
}

}  // namespace sim
