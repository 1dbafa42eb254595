/*
 * Returns the configuration that FLASH_CONFIG_FUNCTION names; compiling without that macro stops
 * with an error.
 */
#include "configs/build_config.h"

#include "configs/configurations.h"

#ifndef FLASH_CONFIG_FUNCTION
#error "FLASH_CONFIG_FUNCTION names the configuration of the build"
#endif

namespace configs {

const Configuration& active() { return FLASH_CONFIG_FUNCTION(); }

}  // namespace configs
