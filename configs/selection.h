// What a configuration selects at start-up: the driver of its device kind,
// the tool windows that come with it, and the effects of its release.
#pragma once
#include "configs/configuration.h"
#include "devices/device_kind.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace configs {

// A configuration the program cannot start with ("Bad device name",
// "Bad release name"). Raised before any window exists; the program ends.
class ConfigurationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The kind the configuration names by its id. ConfigurationError when no
// kind has that id, or when DEVICE ("Bad device name") or, where the kind
// reads it, SW_REV ("Bad release name") is not the kind's own name for it.
const devices::DeviceKind& select_device(const Configuration& config);

// Tool windows of the build: the device kind's, plus the kind's factory
// tools in a factory release. Module names: "current_widget", "boot_widget_LED", ...
std::vector<std::string> tool_modules(const Configuration& config);
bool has_tool(const Configuration& config, std::string_view module);

// Factory release: factory tools and the "Force unlock" check box.
bool is_factory(const Configuration& config);

// First entry of `list` with that name, or null.
const item* find_item(const std::vector<item>& list, std::string_view name);

// Placement of a main window area; a missing area is a core::KeyError
// (there is no default placement).
const item& area(const Configuration& config, std::string_view name);

// The flags group of a bitfield register (first of that name), or null.
const item* flags_group(const Configuration& config, std::string_view register_name);
// Whether the main window shows that flag of that register. A register
// without a group shows none.
bool shows_flag(const Configuration& config, std::string_view register_name, std::string_view label);

}  // namespace configs
