/*
 * Reports the build's facts and its --version text. this_build pairs the development-keys flag
 * with whether the active configuration is a factory one, and the one-argument version_text passes
 * both, with active(), to the four-line formatter.
 */
#include "configs/build_info.h"

#include "build_keys.h"
#include "build_version.h"
#include "configs/build_config.h"
#include "configs/selection.h"

namespace configs {

// Only a customer build with release keys turns away factory configurations.
bool BuildFacts::offers(const Configuration& config) const { return !delivered_to_customers() || !is_factory(config); }

BuildFacts this_build() { return {build_keys::development, is_factory(active())}; }

std::string version_text(const std::string& program, const Configuration& config, const BuildFacts& build) {
    std::string device = config.DEVICE;
    // For example, "Ri-ZE" with SW_REV "2.x" becomes "Ri-ZE 2.x".
    if (config.SW_REV) device += " " + *config.SW_REV;
    return program + " " + build_version::version + "\n" + "configuration: " + config.module + " (" + device + " " +
           config.RELEASE + " build: " + config.title + ")\n" +
           "keys: " + (build.development_keys ? "development keys, not for delivery" : "release keys") + "\n" +
           "release: " + (build.factory ? "factory" : "customer") + "\n";
}

std::string version_text(const std::string& program) { return version_text(program, active(), this_build()); }

}  // namespace configs
