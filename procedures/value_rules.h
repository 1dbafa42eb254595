// Expected values of the registers the main window colours: a value outside
// them is shown "darkorange" instead of "greenyellow". Rules for every kind
// live here; those that depend on the kind are its record's expected values.
#pragma once
#include <cstdint>
#include <string>

#include "devices/device_kind.h"

namespace procedures {

// False when the register has a rule (common, or of `kind`) and the raw
// value breaks it; true otherwise.
bool check_value(const std::string& register_name, std::uint64_t value, const devices::DeviceKind& kind);

}  // namespace procedures
