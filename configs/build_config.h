// The configuration this program was built with: CMake cache variable
// FLASH_CONFIG (default zedad_customer_config), target build_config.
#pragma once
#include "configs/configuration.h"

namespace configs {

const Configuration& active();

}  // namespace configs
