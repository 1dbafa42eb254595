#include "configs/selection.h"

#include "core/errors.h"

#include <algorithm>

namespace configs {

namespace {

const std::vector<DeviceChoice>& device_choices() {
    static const std::vector<DeviceChoice> choices = {
        {DriverKind::ZeDAD, "ZeDAD", "zedad_device",
         {"current_widget", "settings_loader_widget_LED", "boot_widget_LED"}},
        {DriverKind::RiZE_1x, "RiZE", "rize_device_1x",
         {"ftime_widget", "energy_widget", "settings_loader_widget", "boot_widget"}},
        {DriverKind::RiZE_2x, "RiZE", "rize_device",
         {"ftime_widget", "energy_widget", "settings_loader_widget", "boot_widget"}},
        {DriverKind::MV, "MV", "mv_device", {"energy_widget"}},
    };
    return choices;
}

const DeviceChoice& choice(DriverKind kind) {
    for (const auto& c : device_choices())
        if (c.kind == kind) return c;
    throw core::ValueError("unknown driver kind");
}

const std::vector<std::string_view>& factory_tools() {
    static const std::vector<std::string_view> tools = {"nvm_widget", "access_view", "seq_view",
                                                        "loader_widget"};
    return tools;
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
    std::vector<std::string_view> tools = select_device(config).tool_modules;
    if (is_factory(config)) tools.insert(tools.end(), factory_tools().begin(), factory_tools().end());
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
