// What a program of this build says about itself with --version, and the
// facts about the build that decide what flashsvc offers: its keys and its
// release (never the keys themselves).
#pragma once
#include "configs/configuration.h"

#include <string>

namespace configs {

// Release keys or development keys; a customer or a factory configuration.
// A customer build with release keys is what customers receive: it checks
// settings files but does not sign them, and it runs customer configurations
// only. Development-key builds and factory builds offer everything (tests,
// simulators and the examples rely on it).
struct BuildFacts {
    bool development_keys = true;
    bool factory = false;

    bool delivered_to_customers() const { return !development_keys && !factory; }
    // Signing makes a file loadable: the maker's job.
    bool signs() const { return !delivered_to_customers(); }
    // Whether --config may choose `config` in this build.
    bool offers(const Configuration& config) const;
};

// This build's own: its keys and the release of its configuration.
BuildFacts this_build();

// Four lines, the first "<program> <version>" as manual-page tools expect:
//   service_software 0.1
//   configuration: zedad_customer_config (Ze-DAD customer build: Ze-DAD Service software v2.0)
//   keys: development keys, not for delivery
//   release: customer
std::string version_text(const std::string& program, const Configuration& config, const BuildFacts& build);

// The same for this build's own configuration and facts.
std::string version_text(const std::string& program);

}  // namespace configs
