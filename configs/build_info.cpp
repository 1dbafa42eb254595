#include "configs/build_info.h"

#include "build_keys.h"
#include "build_version.h"
#include "configs/build_config.h"

namespace configs {

std::string version_text(const std::string& program, const Configuration& config, bool development_keys) {
    std::string device = config.DEVICE;
    if (config.SW_REV) device += " " + *config.SW_REV;
    return program + " " + build_version::version + "\n" + "configuration: " + config.module + " (" + device + " " +
           config.RELEASE + " build: " + config.title + ")\n" +
           "keys: " + (development_keys ? "development keys, not for delivery" : "release keys") + "\n";
}

std::string version_text(const std::string& program) {
    return version_text(program, active(), build_keys::development);
}

}  // namespace configs
