// Expected values of the registers the main window colours: a value outside
// them is shown "darkorange" instead of "greenyellow".
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace procedures {

// False when the register has a rule for this build (device kind and
// firmware generation) and the raw value breaks it; true otherwise.
bool check_value(const std::string& register_name, std::uint64_t value, const std::string& device,
                 const std::optional<std::string>& sw_rev);

}  // namespace procedures
