/*
 * Tests procedures::check_value, which accepts or refuses a raw register value according to the
 * register's name and the device kind. One table of cases shows the same value passing on one kind
 * and failing on another, and a register with no rule for a kind passing. A second test runs every
 * setting of the Ze-DAD example file through the Ze-DAD rules.
 */
#include "procedures/value_rules.h"

#include "configs/json_file.h"
#include "configs/json_text.h"
#include "devices/kinds.h"

#include <gtest/gtest.h>

namespace {

// One check: a register name, a raw value, a kind id resolved through kind_by_id, and the verdict
// expected.
struct Case {
    const char* reg;
    std::uint64_t value;
    const char* kind;
    bool expected;
};

// Neighbouring pairs mark a limit: on zedad, TEMPERATURE 59 passes and 60 does not. HW_REV 773
// passes on rize2 but is refused on zedad and rize1.
TEST(CheckValue, RulesApplyByRegisterAndKind) {
    const Case cases[] = {
        {"TEMPERATURE", 59, "zedad", true},      {"TEMPERATURE", 60, "zedad", false},
        {"TEMPERATURE", 9, "morvane", false},    {"STORE_CAPACITY", 4700, "zedad", false},
        {"STORE_CAPACITY", 6600, "zedad", true}, {"SRV_NO RESP", 1, "zedad", false},
        {"VIN_MIN", 9000, "zedad", false},       {"VIN_MIN", 9000, "rize1", false},
        {"VIN_MIN", 9000, "morvane", true},  // no rule for this kind
        {"HW_REV", 1281, "zedad", true},         {"HW_REV", 773, "zedad", false},
        {"HW_REV", 773, "rize2", true},          {"HW_REV", 773, "rize1", false},
        {"BT_SW_ID", 1224, "rize1", true},       {"HT_SW_ID", 1224, "rize2", false},
        {"SW_ID", 1224, "zedad", true},  // only the Morvane's is checked
        {"SW_ID", 1225, "morvane", false},       {"SERIAL", 0, "zedad", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(procedures::check_value(c.reg, c.value, devices::kind_by_id(c.kind)), c.expected)
            << c.reg << " = " << c.value << " on " << c.kind;
}

// A technician who writes the example settings into a Ze-DAD must see every
// value as acceptable, not in darkorange.
TEST(CheckValue, TheExampleSettingsPassEveryRule) {
    // The CHECKSUM entry is skipped. Every other entry is read as an unsigned 64-bit value and
    // must pass as a Ze-DAD setting.
    const auto doc = configs::parse_json(configs::read_text_file(EXAMPLES_DIR "/zedad/Ze-DAD Settings - example.json"));
    for (const auto& [name, value] : doc.items()) {
        if (name == "CHECKSUM") continue;
        EXPECT_TRUE(procedures::check_value(name, value.get<std::uint64_t>(), devices::kind_by_id("zedad"))) << name;
    }
}

}  // namespace
