#include "configs/selection.h"

#include "core/errors.h"

#include <algorithm>

namespace configs {

namespace {

const std::vector<DeviceChoice>& device_choices() {
    // A factory build offers the counter viewer and the access editor on
    // every kind; the sequence where the map has MODE, FTIME_PRESET and
    // FLASH_ENERGY; the device loader for the Ri-ZE, whose two processors
    // and four files it prepares in one pass.
    // clang-format off
    static const std::vector<DeviceChoice> choices = {
        {DriverKind::ZeDAD, "ZeDAD", "zedad_device",
         {"current_widget", "settings_loader_widget_LED", "boot_widget_LED"},
         {"nvm_widget", "access_view"}},
        {DriverKind::RiZE_1x, "RiZE", "rize_device_1x",
         {"ftime_widget", "energy_widget", "settings_loader_widget", "boot_widget"},
         {"nvm_widget", "access_view", "seq_view", "loader_widget"}},
        {DriverKind::RiZE_2x, "RiZE", "rize_device",
         {"ftime_widget", "energy_widget", "settings_loader_widget", "boot_widget"},
         {"nvm_widget", "access_view", "seq_view", "loader_widget"}},
        {DriverKind::MV, "MV", "mv_device", {"energy_widget"}, {"nvm_widget", "access_view", "seq_view"}},
    };
    // clang-format on
    return choices;
}

const DeviceChoice& choice(DriverKind kind) {
    for (const auto& c : device_choices())
        if (c.kind == kind) return c;
    throw core::ValueError("unknown driver kind");
}

}  // namespace

const DeviceChoice& select_device(const Configuration& config) {
    if (config.DEVICE == "Ze-DAD") return choice(DriverKind::ZeDAD);
    if (config.DEVICE == "Morvane") return choice(DriverKind::MV);
    if (config.DEVICE != "Ri-ZE") throw ConfigurationError("Bad device name");
    if (config.SW_REV == "1.x") return choice(DriverKind::RiZE_1x);
    if (config.SW_REV == "2.x") return choice(DriverKind::RiZE_2x);
    throw ConfigurationError("Bad release name");
}

bool is_factory(const Configuration& config) { return config.RELEASE == "factory"; }

std::vector<std::string_view> tool_modules(const Configuration& config) {
    const DeviceChoice& device = select_device(config);
    std::vector<std::string_view> tools = device.tool_modules;
    if (is_factory(config))
        tools.insert(tools.end(), device.factory_tool_modules.begin(), device.factory_tool_modules.end());
    return tools;
}

bool has_tool(const Configuration& config, std::string_view module) {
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
    return group && group->lists(label);
}

}  // namespace configs
