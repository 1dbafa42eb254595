/*
 * Keeps the registry of configurations: a static list seeded with the eight built-in ones,
 * extended by add_configuration and searched by module name in configuration.
 */
#include "configs/configurations.h"

#include "core/errors.h"

namespace configs {

namespace {

// A function-local static, built on the first call; add_configuration appends to this same vector.
std::vector<const Configuration*>& configuration_list() {
    // clang-format off
    static std::vector<const Configuration*> all = {
        &zedad_customer_config(),
        &zedad_factory_config(),
        &rize2_customer_config(),
        &rize2_factory_config(),
        &rize1_customer_config(),
        &rize1_factory_config(),
        &morvane_customer_config(),
        &morvane_factory_config(),
    };
    // clang-format on
    return all;
}

}  // namespace

const std::vector<const Configuration*>& all_configurations() { return configuration_list(); }

void add_configuration(const Configuration& config) {
    for (const Configuration* c : configuration_list())
        if (c->module == config.module) throw core::ValueError("configuration " + config.module + " already exists");
    configuration_list().push_back(&config);
}

const Configuration& configuration(std::string_view module) {
    // A linear scan by module name, where the first match wins.
    for (const Configuration* c : all_configurations())
        if (c->module == module) return *c;
    throw core::KeyError("Unknown configuration " + std::string(module));
}

}  // namespace configs
