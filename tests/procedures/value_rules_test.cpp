#include "procedures/value_rules.h"

#include "configs/json_file.h"
#include "configs/json_text.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* reg;
    std::uint64_t value;
    const char* device;
    std::optional<std::string> sw_rev;
    bool expected;
};

TEST(CheckValue, RulesApplyByRegisterAndBuild) {
    const Case cases[] = {
        {"TEMPERATURE", 59, "Ze-DAD", std::nullopt, true},
        {"TEMPERATURE", 60, "Ze-DAD", std::nullopt, false},
        {"TEMPERATURE", 9, "Morvane", std::nullopt, false},
        {"STORE_CAPACITY", 4700, "Ze-DAD", std::nullopt, false},
        {"STORE_CAPACITY", 6600, "Ze-DAD", std::nullopt, true},
        {"SRV_NO RESP", 1, "Ze-DAD", std::nullopt, false},
        {"VIN_MIN", 9000, "Ze-DAD", std::nullopt, false},
        {"VIN_MIN", 9000, "Morvane", std::nullopt, true},  // no rule for this kind
        {"HW_REV", 1281, "Ze-DAD", std::nullopt, true},
        {"HW_REV", 773, "Ze-DAD", std::nullopt, false},
        {"HW_REV", 773, "Ri-ZE", "2.x", true},
        {"HW_REV", 773, "Ri-ZE", "1.x", false},
        {"BT_SW_ID", 1224, "Ri-ZE", "1.x", true},
        {"BT_SW_ID", 1224, "Ri-ZE", "2.x", false},
        {"SW_ID", 1224, "Ze-DAD", std::nullopt, true},  // only Morvane builds check it
        {"SW_ID", 1225, "Morvane", std::nullopt, false},
        {"SERIAL", 0, "Ze-DAD", std::nullopt, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(procedures::check_value(c.reg, c.value, c.device, c.sw_rev), c.expected)
            << c.reg << " = " << c.value << " on " << c.device;
}

// A technician who writes the example settings into a Ze-DAD must see every
// value as acceptable, not in darkorange.
TEST(CheckValue, TheExampleSettingsPassEveryRule) {
    const auto doc = configs::parse_json(configs::read_text_file(EXAMPLES_DIR "/zedad/Ze-DAD Settings - example.json"));
    for (const auto& [name, value] : doc.items()) {
        if (name == "CHECKSUM") continue;
        EXPECT_TRUE(procedures::check_value(name, value.get<std::uint64_t>(), "Ze-DAD", std::nullopt)) << name;
    }
}

}  // namespace
