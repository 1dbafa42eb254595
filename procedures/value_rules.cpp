#include "procedures/value_rules.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace procedures {

namespace {

// Which builds a rule applies to; empty fields apply to every build.
struct Scope {
    const char* device = nullptr;
    const char* sw_rev = nullptr;
};

struct Rule {
    std::vector<const char*> registers;
    Scope scope;
    // Either an inclusive range or a set of accepted values.
    std::uint64_t lo = 0, hi = 0;
    std::vector<std::uint64_t> accepted;
};

Rule range(std::initializer_list<const char*> regs, std::uint64_t lo, std::uint64_t hi, Scope scope = {}) {
    return {regs, scope, lo, hi, {}};
}
Rule one_of(std::initializer_list<const char*> regs, std::initializer_list<std::uint64_t> values, Scope scope = {}) {
    return {regs, scope, 0, 0, values};
}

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
        one_of({"VIN_MIN"}, {9500}, {"Ri-ZE"}),
        one_of({"VIN_MIN"}, {9500}, {"Ze-DAD"}),
        one_of({"VIN_MAX"}, {31000}, {"Ri-ZE"}),
        one_of({"VIN_MAX"}, {31000}, {"Ze-DAD"}),
        one_of({"BT_SW_ID", "HT_SW_ID"}, {1226}, {"Ri-ZE", "2.x"}),
        one_of({"HW_REV"}, {773, 1026}, {"Ri-ZE", "2.x"}),
        one_of({"BT_SW_ID", "HT_SW_ID"}, {1224}, {"Ri-ZE", "1.x"}),
        one_of({"HW_REV"}, {514, 768}, {"Ri-ZE", "1.x"}),
        one_of({"HW_REV"}, {1280, 1281}, {"Ze-DAD"}),
        one_of({"SW_ID"}, {1224}, {"Morvane"}),
    };
    // clang-format on
    return table;
}

bool in_scope(const Scope& s, const std::string& device, const std::optional<std::string>& sw_rev) {
    if (s.device && device != s.device) return false;
    if (s.sw_rev && sw_rev != std::optional<std::string>(s.sw_rev)) return false;
    return true;
}

bool names(const Rule& r, const std::string& name) {
    return std::any_of(r.registers.begin(), r.registers.end(), [&](const char* n) { return name == n; });
}

bool accepts(const Rule& r, std::uint64_t value) {
    if (r.accepted.empty()) return value >= r.lo && value <= r.hi;
    return std::find(r.accepted.begin(), r.accepted.end(), value) != r.accepted.end();
}

}  // namespace

bool check_value(const std::string& register_name, std::uint64_t value, const std::string& device,
                 const std::optional<std::string>& sw_rev) {
    for (const Rule& r : rules())
        if (names(r, register_name) && in_scope(r.scope, device, sw_rev) && !accepts(r, value)) return false;
    return true;
}

}  // namespace procedures
