/*
 * Builds the driver a configuration selects and checks its flag labels. create_device asks
 * select_device for the kind, which makes a driver bound to the link and factory key, and
 * missing_flag_labels compares flags_groups labels with every register's bitfield labels.
 */
#include "configs/device_factory.h"

#include "configs/selection.h"

namespace configs {

std::unique_ptr<devices::Device> create_device(const Configuration& config, trov_modbus::Modbus* link,
                                               std::optional<long> f_key) {
    return select_device(config).make_driver(link, 1, f_key);
}

std::vector<std::string> missing_flag_labels(const Configuration& config, const devices::Device& device) {
    auto defined = [&](const std::string& label) {
        for (const auto& reg : device.reg_list)
            for (const auto& bit : reg.bitfield)
                if (bit.label == label) return true;
        return false;
    };
    std::vector<std::string> missing;
    // A label is reported once per appearance, so a label repeated in two groups is listed twice.
    for (const auto& group : config.flags_groups)
        for (const auto& flag : group.list)
            if (!defined(flag.name)) missing.push_back(flag.name);
    return missing;
}

}  // namespace configs
