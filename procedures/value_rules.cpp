/*
 * Checks a raw register value against a fixed table of common rules, then against the kind's
 * expected values. A register must satisfy every rule that names it, from either source. A
 * register that no rule names always passes.
 */
#include "procedures/value_rules.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace procedures {

namespace {

struct Rule {
    std::vector<const char*> registers;
    // Either an inclusive range or a set of accepted values.
    std::uint64_t lo = 0, hi = 0;
    std::vector<std::uint64_t> accepted;
};

// A range leaves accepted empty, and that empty set is how accepts tells it apart from a one_of
// rule.
Rule range(std::initializer_list<const char*> regs, std::uint64_t lo, std::uint64_t hi) { return {regs, lo, hi, {}}; }
// A one_of with an empty value list would act as the range 0..0, because accepted stays empty.
Rule one_of(std::initializer_list<const char*> regs, std::initializer_list<std::uint64_t> values) {
    return {regs, 0, 0, values};
}

// Rules of every kind; a kind's own are in its record.
const std::vector<Rule>& rules() {
    // clang-format off
    static const std::vector<Rule> table = {
        one_of({"NVM_CORR_COUNT", "NVM_RESET_COUNT", "GLITCH_COUNT", "NOT_READY_COUNT", "FLASH_ERR_COUNT",
                "HEALTH"},
               {0}),
        range({"TEMPERATURE"}, 10, 59),
        range({"MAX_TEMP"}, 20, 69),
        range({"MIN_TEMP"}, 1, 24),
        one_of({"BT_RST_SRC"}, {1, 5}),
        one_of({"BUS_COM_ERR", "SRV_EXCEPTION", "SRV_NO RESP", "SRV_NAK", "SRV_BUSY", "SRV_OVER"}, {0}),
        one_of({"STORE_CAPACITY"}, {3300, 6600, 9900}),
        one_of({"SIMMER_CURRENT"}, {100}),
        one_of({"SIMMER_TIME"}, {0}),
    };
    // clang-format on
    return table;
}

bool contains(const std::vector<std::uint64_t>& values, std::uint64_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool accepts(const Rule& r, std::uint64_t value) {
    // Both ends are inclusive: for TEMPERATURE 10..59, 59 passes and 60 fails.
    if (r.accepted.empty()) return value >= r.lo && value <= r.hi;
    return contains(r.accepted, value);
}

}  // namespace

bool check_value(const std::string& register_name, std::uint64_t value, const devices::DeviceKind& kind) {
    // Every rule is scanned, not just the first that names the register, so a register listed in
    // several rules must meet all of them.
    for (const Rule& r : rules()) {
        const bool named =
            std::any_of(r.registers.begin(), r.registers.end(), [&](const char* n) { return register_name == n; });
        if (named && !accepts(r, value)) return false;
    }
    for (const devices::ExpectedValues& expected : kind.expected_values) {
        const bool named =
            std::find(expected.registers.begin(), expected.registers.end(), register_name) != expected.registers.end();
        // The kind's expected values are sets only; they carry no ranges.
        if (named && !contains(expected.accepted, value)) return false;
    }
    return true;
}

}  // namespace procedures
