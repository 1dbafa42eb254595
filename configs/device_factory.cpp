#include "configs/device_factory.h"

#include "configs/selection.h"

#include "devices/mv_device.h"
#include "devices/rize_device.h"
#include "devices/rize_device_1x.h"
#include "devices/zedad_device.h"

namespace configs {

std::unique_ptr<devices::Device> create_device(const Configuration& config, trov_modbus::Modbus* link,
                                               std::optional<long> f_key) {
    const DeviceChoice& choice = select_device(config);
    switch (choice.kind) {
        case DriverKind::ZeDAD: return std::make_unique<devices::ZeDAD>(link, 1, f_key);
        case DriverKind::RiZE_2x: return std::make_unique<devices::rize_device::RiZE>(link, 1, f_key);
        case DriverKind::RiZE_1x: return std::make_unique<devices::rize_device_1x::RiZE>(link, 1, f_key);
        case DriverKind::MV: return std::make_unique<devices::MV>(link, 1, f_key);
    }
    throw ConfigurationError("No " + std::string(choice.driver_class) + " driver (" +
                             std::string(choice.driver_module) + ") in this program for " + config.DEVICE +
                             (config.SW_REV ? " " + *config.SW_REV : std::string()));
}

std::vector<std::string> missing_flag_labels(const Configuration& config, const devices::Device& device) {
    auto defined = [&](const std::string& label) {
        for (const auto& reg : device.reg_list)
            for (const auto& bit : reg.bitfield)
                if (bit.label == label) return true;
        return false;
    };
    std::vector<std::string> missing;
    for (const auto& group : config.flags_groups)
        for (const auto& flag : group.list)
            if (!defined(flag.name)) missing.push_back(flag.name);
    return missing;
}

}  // namespace configs
