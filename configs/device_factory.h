// Start-up's device driver: the kind the configuration selects, bound to the
// link and holding the factory key.
#pragma once
#include "configs/configuration.h"
#include "configs/factory.h"

#include "devices/device.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace configs {

// The driver its kind makes (devices::DeviceKind::make_driver); "Bad device
// name" / "Bad release name" (ConfigurationError) for a bad configuration.
std::unique_ptr<devices::Device> create_device(const Configuration& config, trov_modbus::Modbus* link,
                                               std::optional<long> f_key = FACTORY_KEY);

// Labels of flags_groups that no register of the device defines, in group
// order ("Flag {flag} not found in registers' definition" at start-up).
std::vector<std::string> missing_flag_labels(const Configuration& config, const devices::Device& device);

}  // namespace configs
