// Every build configuration of the program. A build shows one of them
// (see build_config.h); all of them are compiled and tested.
#pragma once
#include "configs/configuration.h"

#include <string_view>
#include <vector>

namespace configs {

// The delivered build: customer release for the Ze-DAD.
const Configuration& zedad_customer_config();
// Factory release for the Ze-DAD: factory tools, factory registers, diagnostics.
const Configuration& zedad_factory_config();

// Customer release for the Ri-ZE 2.x.
const Configuration& rize2_customer_config();
// Factory release for the Ri-ZE 2.x: both processors, link faults, diagnostics.
const Configuration& rize2_factory_config();

// Customer release for the Ri-ZE 1.x.
const Configuration& rize1_customer_config();
// Factory release for the Ri-ZE 1.x: both processors, diagnostics.
const Configuration& rize1_factory_config();

// Customer release for the Morvane.
const Configuration& morvane_customer_config();
// Factory release for the Morvane: one processor, diagnostics.
const Configuration& morvane_factory_config();

// All configurations, in a fixed order: the built-in ones, then those added
// at run time.
const std::vector<const Configuration*>& all_configurations();
// Adds a configuration (of a kind defined outside the program, a test's);
// it must outlive every use. A module name already taken is a core::ValueError.
void add_configuration(const Configuration& config);

// By module name; unknown names are a core::KeyError.
const Configuration& configuration(std::string_view module);

}  // namespace configs
