/*
 * Builds the multi-line text for --version from the compiled-in version, the active configuration
 * and the build's key flag.
 */
#include "build_info.h"

#include "build_keys.h"
#include "configs/build_config.h"

namespace flashsvc {

std::string build_info() {
    const configs::Configuration& config = configs::active();
    // SW_REV is optional: when unset, the device name is followed directly by the comma and the
    // release.
    return std::string("flashsvc ") + FLASHSVC_VERSION + "\n" + "configuration: " + config.module + " (" +
           config.DEVICE + (config.SW_REV ? " " + *config.SW_REV : std::string()) + ", " + config.RELEASE +
           " release)\n" +
           (build_keys::development ? "keys: development keys, not for delivery"
                                    : "keys: set for this build");
}

}  // namespace flashsvc
