// What a program of this build says about itself with --version: its
// version, the build configuration and whether the build uses development
// keys (never the keys themselves).
#pragma once
#include "configs/configuration.h"

#include <string>

namespace configs {

// Three lines, the first "<program> <version>" as manual-page tools expect:
//   service_software 0.1
//   configuration: zedad_customer_config (Ze-DAD customer build: Ze-DAD Service software v2.0)
//   keys: development keys, not for delivery
std::string version_text(const std::string& program, const Configuration& config, bool development_keys);

// The same for this build's own configuration and keys.
std::string version_text(const std::string& program);

}  // namespace configs
