/*
 * Resolves a configuration to its device kind and answers lookups in its lists. select_device
 * scans devices::all_kinds() and checks the names. tool_modules and has_tool call it, so on a bad
 * configuration they throw the same ConfigurationError. find_item does the searching for area,
 * flags_group and shows_flag.
 */
#include "configs/selection.h"

#include "core/errors.h"
#include "devices/kinds.h"

#include <algorithm>

namespace configs {

const devices::DeviceKind& select_device(const Configuration& config) {
    const devices::DeviceKind* kind = nullptr;
    // There is no break, so when several kinds share an id, the last one in all_kinds() is the one
    // kept.
    for (const devices::DeviceKind* k : devices::all_kinds())
        if (k->id == config.kind) kind = k;
    if (!kind) throw ConfigurationError("Bad device name");
    if (config.DEVICE != kind->config_device) throw ConfigurationError("Bad device name");
    if (kind->config_sw_rev && config.SW_REV != kind->config_sw_rev) throw ConfigurationError("Bad release name");
    return *kind;
}

bool is_factory(const Configuration& config) { return config.RELEASE == "factory"; }

std::vector<std::string> tool_modules(const Configuration& config) {
    const devices::DeviceKind& kind = select_device(config);
    std::vector<std::string> tools = kind.tools;
    // These are appended after the kind's own tools, and only when RELEASE is "factory".
    if (is_factory(config)) tools.insert(tools.end(), kind.factory_tools.begin(), kind.factory_tools.end());
    return tools;
}

bool has_tool(const Configuration& config, std::string_view module) {
    // The whole list, including select_device's checks, is rebuilt on every call.
    const auto tools = tool_modules(config);
    return std::find(tools.begin(), tools.end(), module) != tools.end();
}

const item* find_item(const std::vector<item>& list, std::string_view name) {
    for (const auto& entry : list)
        if (entry.name == name) return &entry;
    return nullptr;
}

const item& area(const Configuration& config, std::string_view name) {
    if (const item* found = find_item(config.area_list, name)) return *found;
    throw core::KeyError("Area " + std::string(name) + " missing from area_list");
}

const item* flags_group(const Configuration& config, std::string_view register_name) {
    return find_item(config.flags_groups, register_name);
}

bool shows_flag(const Configuration& config, std::string_view register_name, std::string_view label) {
    const item* group = flags_group(config, register_name);
    // A register with no flags group gives false rather than throwing.
    return group && group->lists(label);
}

}  // namespace configs
