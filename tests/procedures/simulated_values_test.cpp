// Every supervision value of every simulated kind, as the main window reads
// it after a refresh and after a flash: inside the window's expected values
// (no darkorange on a healthy device) and plausible for its unit.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "configs/configurations.h"
#include "procedures/value_rules.h"
#include "sim/kind_profile.h"
#include "sim/simulated_device.h"

namespace {

// The physical value of each number the format shows.
std::vector<double> shown_values(const devices::RegisterDef& r, std::uint64_t v) {
    // word(n) takes the nth 16-bit word, low word first: for v = 0x00020001, word(0) is 1 and
    // word(1) is 2.
    const auto word = [&](int n) { return static_cast<double>((v >> (16 * n)) & 0xFFFF); };
    const std::string& f = r.pformat;
    // The low 16 bits are read as signed, so 0xFFF6 shows -1.0.
    if (f == "/10") return {static_cast<double>(static_cast<std::int16_t>(v)) / 10};
    if (f == "/100") return {v / 100.0};
    if (f == "/1000") return {v / 1000.0};
    if (f == "2xdec16/10") return {word(0) / 10, word(1) / 10};
    if (f == "2x/100") return {word(0) / 100, word(1) / 100};
    if (f == "2xdec16") return {word(0), word(1)};
    if (f == "4xdec16_rev") return {word(0), word(1), word(2), word(3)};
    if (f == "4x/100_rev") return {word(0) / 100, word(1) / 100, word(2) / 100, word(3) / 100};
    // The low byte is read as signed, so 0xFE shows -2.
    if (f == "dec8s") return {static_cast<double>(static_cast<std::int8_t>(v & 0xFF))};
    // The high byte comes first, then the low byte: 0x0A14 shows 10 and 20.
    if (f == "2xdec8") return {static_cast<double>(v >> 8 & 0xFF), static_cast<double>(v & 0xFF)};
    // Any other format shows the raw value as one number.
    return {static_cast<double>(v)};
}

// What a healthy device of this family can show in each unit.
const std::map<std::string, std::pair<double, double>>& plausible() {
    // clang-format off
    static const std::map<std::string, std::pair<double, double>> ranges = {
        {"V", {0, 400}},   {"°C", {-40, 100}}, {"J", {0, 300}},     {"W", {0, 500}},
        {"%", {0, 100}},   {"rpm", {0, 10000}}, {"µs", {0, 10000}}, {"min", {0, 1e7}},
    };
    // clang-format on
    return ranges;
}

struct Kind {
    const sim::KindProfile& profile;
    const configs::Configuration& config;
};

void expect_plausible(const Kind& kind, sim::SimulatedDevice& device, const char* when) {
    SCOPED_TRACE(when);
    const auto& map = *kind.profile.map;
    const int base = map.layout.ro_reg_base_addr;
    // The span runs from the read-only base to one past the furthest read-only word. For example,
    // base 256 with a 2-word register at 270 gives end 272 and a read of 16 words.
    int end = base;
    for (const auto& r : map.registers)
        if (r.type == "ro") end = std::max(end, r.address + r.word_count());
    // A single read covers every read-only register, which are then sliced out by address.
    const auto words = device.read_holding(static_cast<std::uint16_t>(base), static_cast<std::uint16_t>(end - base));
    for (const auto& r : map.registers) {
        if (r.type != "ro") continue;
        SCOPED_TRACE(r.name);
        // The offset assumes that every read-only register sits at or above the base.
        const auto at = words.begin() + (r.address - base);
        const std::uint64_t value = r.assemble(std::vector<std::uint16_t>(at, at + r.word_count()));
        // check_value applies the map's expected values; a false result is the case the window
        // marks darkorange.
        EXPECT_TRUE(procedures::check_value(r.name, value, map)) << r.to_str(value) << " would show darkorange";
        const auto range = plausible().find(r.unit);
        // Units missing from the plausible table skip the range check and keep only the
        // expected-value check.
        if (range == plausible().end()) continue;
        // Every number the format shows must be in range; for example, 2xdec16 yields two numbers.
        for (double shown : shown_values(r, value)) {
            EXPECT_GE(shown, range->second.first) << r.to_str(value);
            EXPECT_LE(shown, range->second.second) << r.to_str(value);
        }
    }
}

TEST(SimulatedValues, EveryKindShowsPlausibleExpectedValues) {
    const Kind kinds[] = {
        {sim::zedad_profile(), configs::zedad_factory_config()},
        {sim::rize2_profile(), configs::rize2_factory_config()},
        {sim::rize1_profile(), configs::rize1_factory_config()},
        {sim::morvane_profile(), configs::morvane_factory_config()},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.profile.kind);
        sim::ModelConfig config;
        // Both timings are zero for the model built below.
        config.ht_start_time = config.ht_switch_time = std::chrono::milliseconds(0);
        auto device = sim::make_device(kind.profile, config, std::nullopt);
        expect_plausible(kind, *device, "after a refresh");
        sim::Outcome outcome;
        // The FLASH coil is set ON (0xFF00); a kind without a FLASH command is checked twice
        // without flashing.
        for (const auto& c : kind.profile.map->commands)
            if (c.name == "FLASH") device->write_coil(static_cast<std::uint16_t>(c.address), 0xFF00, outcome);
        expect_plausible(kind, *device, "after FLASH");
    }
}

}  // namespace
