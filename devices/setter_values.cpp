/*
 * Turns the names a driver's setter accepts into the numbers it writes. Each table is an ordered
 * list of name-number pairs, and lookup scans one for an exact match.
 */
#include "devices/setter_values.h"

#include "core/errors.h"

namespace devices {

// Scans in table order, so with a duplicate name the first pair wins. Matching is exact and
// case-sensitive: "High" fails against polarity_values and throws core::ValueError carrying the
// caller's message.
int lookup(const SetterValues& table, const std::string& key, const std::string& message) {
    for (const auto& [name, value] : table)
        if (name == key) return value;
    throw core::ValueError(message);
}

const SetterValues polarity_values = {{"low", 0}, {"high", 1}};
const SetterValues buffer_values = {{"schmitt", 0}, {"TTL", 1}};
const SetterValues input_mode_values = {{"not_used", 0}, {"flash_trigger", 1}, {"alt_energy_selector", 2}};
const SetterValues output_mode_values = {{"not_used", 0}, {"flash_trigger", 1}, {"alt_energy_selector", 2},
                                         {"low", 8},      {"high", 9},          {"sync_output", 10}};
const SetterValues io7_mode_values = {{"not_used", 0}, {"open", 8}, {"closed", 9}, {"sync_output", 10}};
const SetterValues flash_mode_values = {{"ftime", 0}, {"bursts", 1}, {"energy_reg", 2}};
const SetterValues boost_mode_values = {{"OFF", 0}, {"ON", 1}, {"with_relax", 2}};
const SetterValues simmer_mode_values = {{"OFF", 0}, {"pulsed", 1}, {"with_relax", 2}};
const SetterValues fan_mode_values = {{"fixed_level", 0}, {"temp_regulated", 1}, {"power_regulated", 2}};

}  // namespace devices
