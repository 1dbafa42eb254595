// Name -> number tables of the drivers' setter arguments, shared by every
// kind, and the lookup that turns a bad name into the setter's message.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace devices {

using SetterValues = std::vector<std::pair<std::string, int>>;

// The number of `key`, or core::ValueError with `message`.
int lookup(const SetterValues& table, const std::string& key, const std::string& message);

extern const SetterValues polarity_values;     // "low", "high"
extern const SetterValues buffer_values;       // "schmitt", "TTL"
extern const SetterValues input_mode_values;   // "not_used", "flash_trigger", "alt_energy_selector"
extern const SetterValues output_mode_values;  // set_output's modes (the input modes, then low, high, sync_output)
extern const SetterValues io7_mode_values;     // set_io7's modes
extern const SetterValues flash_mode_values;   // "ftime", "bursts", "energy_reg"
extern const SetterValues boost_mode_values;   // "OFF", "ON", "with_relax"
extern const SetterValues simmer_mode_values;  // "OFF", "pulsed", "with_relax"
extern const SetterValues fan_mode_values;     // "fixed_level", "temp_regulated", "power_regulated"

}  // namespace devices
